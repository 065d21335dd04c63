// The program's string table: every user-visible text by its id. Header-only, so any library can
// use it. Keep the entries sorted by id.
#pragma once

#include <algorithm>
#include <iterator>

struct StringEntry {
  int id;
  const char* text;
};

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
    {6026, "There is not enough memory available for Sonaverde to keep this file open."},
    {6028,
     "Sonaverdecan only run on a computer with a screen displaying at least 640 x 480. Therefore, Sonaverde "
     "will "
     "have to quit."},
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
};

// The text of string `id`, or nullptr when the table has none.
inline const char* GetString(int id) {
  auto it = std::lower_bound(std::begin(kStringTable), std::end(kStringTable), id,
                             [](const StringEntry& entry, int key) { return entry.id < key; });
  return it != std::end(kStringTable) && it->id == id ? it->text : nullptr;
}
