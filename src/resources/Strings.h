// The program's string table: every user-visible text by its id. Header-only, so any library can
// use it. Keep the entries sorted by id.
#pragma once

#include <algorithm>
#include <iterator>

// Pairs a text with the number the program asks for it by. An entry is just an int and a pointer,
// so the whole table can be a compile-time constant, and copying an entry copies the pointer and
// not the characters.
struct StringEntry {
  // The search key of GetString. It has to be unique: with two entries of one id the search stops
  // at the first, and the second can never be reached.
  int id;
  // Points at a string literal, which lives as long as the program, so callers may keep the
  // pointer and must not free it. Literals written side by side join into one text with nothing
  // between them, so the space at a break has to be part of one of them.
  const char* text;
};

// GetString searches this by halving, so an entry placed out of order can hide itself or its
// neighbours, and the one sign is a nullptr for an id that is plainly listed. Some texts carry
// meaning beyond display: GetTitle in shared/Names.cpp compares a piece's title with 2035 and
// falls back to the file name on a match, so changing that text changes which titles count as
// missing. The track-name texts 2001 to 2003 are constants in that same file and have no entry
// here, so asking for 2001 gives nullptr.
inline constexpr StringEntry kStringTable[] = {
    {2000, "Sonaverde"},
    {2035, "untitled"},
    {6000, "Sonaverde has encountered a serious problem and will have to quit."},
    // 6004-6013: the file reader's result codes 1-9 (6003 + code); code 5 (the user said No) has none.
    {6004, "The requested file could not be opened."},
    {6005, "There was a problem in trying to read the requested file."},
    {6006, "The requested file ended at an unexpected place."},
    {6007, "The requested file does not appear to be a properly-formatted Standard MIDI File."},
    {6009,
     "Sonaverde can only open Type 0 or Type 1 Standard MIDI Files. The requested file appears to be in "
     "another "
     "format."},
    {6010,
     "The file could not be opened.\n\nIt needs to have at least one MIDI track with notes to work with "
     "Sonaverde."},
    {6011,
     "The requested file contains a very unusual meter (time signature) which Sonaverde is unable to "
     "handle."},
    {6012,
     "There is not enough memory, or there was a problem allocating memory, to open the requested file."},
    {6013,
     "There is not enough memory, or there was a problem allocating memory, to open the requested file. You "
     "might "
     "want to try closing the file that's open before opening the new file."},
    {6014, "Sonaverde has run out of memory, or is having trouble allocating memory, and will have to quit."},
    {6021,
     "The Special Signal is not defined.\n\nYou may define it in the Remote-Controls Preference Panel. Until "
     "you do "
     "so, Special-Signal markers will have no effect."},
    {6023, "There was an error as Sonaverde was setting up the notation display for this file."},
    {6026, "There is not enough memory available for Sonaverde to keep this file open."},
    {6028,
     "Sonaverde can only run on a computer with a screen displaying at least 640 x 480. Therefore, Sonaverde "
     "will "
     "have to quit."},
    // 6029-6033: the notation does not fit the screen (notation layout fall-backs).
    {6029,
     "Your monitor is not large enough for Sonaverde to display the Notation View for this piece, at least "
     "not "
     "with your selected Follow Track(s). Therefore, Piano Roll View will be used."},
    {6030,
     "Your monitor is not large enough for Sonaverde to display this piece with Medium Notation. Therefore, "
     "Small Notation will be used."},
    {6031,
     "Your monitor is not large enough for Sonaverde to display this piece with Large Notation. Therefore, "
     "Medium Notation will be used."},
    {6032,
     "Your monitor is not tall enough for Sonaverde to display this piece with Medium Notation while the "
     "keyboard is shown. Therefore, Small Notation will be used."},
    {6033,
     "Your monitor is not tall enough for Sonaverde to display this piece with Large Notation while the "
     "keyboard is shown. Therefore, Medium Notation will be used."},
    {6034,
     "Sonaverde needs to be able to display 256 colors, but that is not possible with the current settings. "
     "Therefore, it will have to quit."},
    {6035,
     "This computer does not have sufficient timing capabilities to run Sonaverde. Therefore it will have to "
     "quit."},
    {6041,
     "The requested help file could not be found. You must keep the folder 'Sonaverde Help', complete with "
     "its "
     "original files, in the same folder as the Sonaverde application file."},
    {6043,
     "There has been an error in trying to load the help system, so it will not be available at this time."},
    // 6045-6047: the device message, "<6045 or 6046><device name><6047>".
    {6045, "The MIDI Input Device '"},
    {6046, "The MIDI Output Device '"},
    {6047,
     "' is apparently in use by another program, or is otherwise unavailable. You will need to select "
     "another device to use."},
    {6060,
     "MIDI Input is currently set to None.\n\nPlay & Follow is disabled when MIDI Input is set to None.\n\n"
     "If you wish to have Sonaverde follow your playing, be sure to connect a MIDI instrument to your "
     "computer and use the MIDI Setup Preferences in this program to define your MIDI Input device.\n\n"
     "NOTE: If you set both MIDI Outputs to None, the Play & Follow, Fast Forward, Play File, Play Back "
     "Performance, and Preview functions will be disabled."},
    {6061,
     "Both MIDI Outputs are currently set to None.\n\nThe Play & Follow, Fast Forward, Play File, Play "
     "Back Performance, and Preview functions are disabled when both MIDI Outputs are set to None.\n\n"
     "If you wish to use these features, access the MIDI Setup Preferences in this program and define at "
     "least one of your MIDI Output devices.\n\nNOTE: If you set MIDI Input to None, Play & Follow will "
     "be disabled."},
    {6062,
     "MIDI Input is currently set to None and both MIDI Outputs are currently set to None.\n\nPlay & "
     "Follow is disabled when MIDI Input is set to None. The Play & Follow, Fast Forward, Play File, Play "
     "Back Performance, and Preview functions are disabled when both MIDI Outputs are set to None.\n\nIf "
     "you wish to use these features, access the MIDI Setup Preferences in this program and choose the "
     "appropriate MIDI Input and MIDI Output devices."},
};

// The text of string `id`, or nullptr when the table has none.
inline const char* GetString(int id) {
  // Finds the first entry whose id is not below the wanted one, which is the entry itself or the
  // place where it would stand. For 6012 it stops at 6012. For 6008, which has no entry, it stops
  // at 6009, so the position alone does not prove a match. The comparison takes an entry on the
  // left and a plain int on the right, as lower_bound calls it, so no dummy StringEntry is needed
  // for the key.
  auto it = std::lower_bound(std::begin(kStringTable), std::end(kStringTable), id,
                             [](const StringEntry& entry, int key) { return entry.id < key; });
  // The end test has to come first: an id above the last entry, such as 7000, leaves the iterator
  // past the table, where reading its id would be undefined. An id below the first entry, such as
  // 100, lands on 2000 and fails the id test. Callers must be ready for nullptr, as GetTitle is.
  return it != std::end(kStringTable) && it->id == id ? it->text : nullptr;
}
