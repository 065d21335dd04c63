/*
 * Builds the menu bar's content as plain tables and answers help lookups by command id. Build
 * assembles the six menus once, on the first call of MenuBarDefinition, and EditMenu supplies the
 * Edit menu, whose three staff submenus AppendStaffMarkers generates from one pattern. Entries
 * hold bare char pointers, so texts put together at run time go through Keep, whose storage lasts
 * until the program ends. Submenus lie flat in the entry list: a negative id opens one and
 * kSubmenuEnd closes the innermost, so the two must balance. MenuHelpText searches the same
 * tables, the hidden commands last.
 */
#include "MenuCommands.h"

#include <deque>
#include <string>

namespace {

// Marker submenus: the item texts of the staff groups (22-24 simple, 26-28 regions).
const char* const kDynamics[10] = {"fff", "ff", "f", "mf", "mp", "p", "pp", "ppp", "fp", "sf"};
// The position in this table picks the command id (simple + 21 + index), so reordering the texts
// would attach them to other commands.
const char* const kArticulations[4] = {"&Staccato", "&Accent", "&Tenuto", "&Fermata"};
// Position k belongs to command region + 36 + k; the order here is the order of the ids as well as
// of the menu.
const char* const kCrescendos[8] = {"crescendo...",   "cresc...",   "diminuendo...",    "dim...",
                                    "decrescendo...", "decresc...", "Crescendo Symbol", "Diminuendo Symbol"};
// Runs parallel to octaveItems in AppendStaffMarkers: position 0 goes with item 33, position 2
// with item 35.
const char* const kOctaves[3] = {"15ma (Two Octaves Up)", "8va (One Octave Up)", "8vb (One Octave Down)"};

// Texts built at start-up live here, so the entries can point at them.
std::deque<std::string>& Storage() {
  // Built on the first Keep call, which happens while the menu tables are still being built. It is
  // therefore destroyed after them at exit, and the entries' pointers never outlive their texts.
  static std::deque<std::string> storage;  // a deque never moves its elements
  return storage;
}
// Returns a pointer into the stored copy, which stays good because nothing removes or changes a
// stored string. A vector would not do here: growing it moves the strings, and a short string may
// keep its characters inside the object itself. Equal texts are stored again on each call, which
// is acceptable since the tables are built once.
const char* Keep(std::string text) {
  Storage().push_back(std::move(text));
  return Storage().back().c_str();
}

// Upper-staff (group 22/26), between-staff (23/27) or lower-staff (24/28) markers.
void AppendStaffMarkers(std::vector<MenuEntry>& e, int simpleGroup, const char* title, const char* where) {
  // An id is group * 256 + item, and the region group lies four above the simple one. For the
  // upper staff, 22 * 256 = 5632 and 26 * 256 = 6656, so its Text Comment is 5637 and its Don't
  // Follow Track is 6686.
  const int simple = simpleGroup * 256, region = (simpleGroup + 4) * 256;
  // Any group other than 23 and 24 gets the upper-staff variant.
  const bool between = simpleGroup == 23, lower = simpleGroup == 24;
  e.push_back(
      {kPlainSubmenu, title, nullptr, Keep(std::string("Markers that belong to the ") + where + ".")});
  // The between-staff variant alone binds a key here. Three items with the same accelerator would
  // be ambiguous to Qt, and none of them would fire reliably.
  e.push_back({simple + 5, between ? "&Text Comment...\tCtrl+Alt+T" : "&Text Comment...",
               between ? "Ctrl+Alt+T" : nullptr, Keep(std::string("Add a text comment ") + where + ".")});
  e.push_back({kPlainSubmenu, "&Dynamics", nullptr, "Add a dynamic marking at the current location."});
  // Both key tables run parallel to kDynamics: position 0 pairs fff with 9 and its shifted form
  // "(", position 9 pairs sf with "-" and "_". A change to one of the three tables has to be made
  // in all of them.
  static const char* const kShiftedDigits[10] = {"(", "*", "&", "^", "%", "$", "#", "@", ")", "_"};
  static const char* const kDigits[10] = {"9", "8", "7", "6", "5", "4", "3", "2", "0", "-"};
  for (int d = 0; d < 10; ++d) {
    // Stays null for the upper and lower staff, whose dynamics have no accelerator and show none.
    const char* keys = nullptr;
    std::string text = kDynamics[d];
    if (between) {
      // Qt sees Shift+9 as "(" on most layouts: bind both, so the documented keys work.
      keys = Keep(std::string("Ctrl+Alt+Shift+") + kDigits[d] + ";Ctrl+Alt+" + kShiftedDigits[d]);
      // The label spells out Minus for sf, while the bound sequence keeps the "-" character that
      // Qt's key strings use. The tab separates the item's name from the keys shown.
      text += std::string("\tCtrl+Alt+Shift+") + (d == 9 ? "Minus" : kDigits[d]);
    }
    // Dynamics take items 6 to 15. In the between-staff group (23 * 256 = 5888) fff is 5894 and sf
    // is 5903. The text needs Keep because the local string dies at the end of each pass.
    e.push_back(
        {simple + 6 + d, Keep(text), keys, Keep("Add the dynamic " + std::string(kDynamics[d]) + ".")});
  }
  e.push_back({kSubmenuEnd, nullptr, nullptr, nullptr});
  // The space between the staves gets no fingerings or articulations. Their item numbers are left
  // out rather than reused, so an offset means the same kind of marker in all three groups.
  if (!between) {
    e.push_back({kPlainSubmenu, "&Fingering", nullptr, "Add a fingering at the current location."});
    static const char* const kShiftedFingers[5] = {"!", "@", "#", "$", "%"};
    for (int f = 1; f <= 5; ++f) {
      const std::string n = std::to_string(f);
      // The lower staff uses Alt with the digit and the upper staff adds Shift, which keeps the
      // two sets of keys apart. Only the shifted set needs a second binding for the symbol Qt may
      // report: finger 1 gives "Alt+Shift+1;Alt+!". Fingers count from 1, hence the f - 1 for the
      // table.
      const char* keys = lower ? Keep("Alt+" + n) : Keep("Alt+Shift+" + n + ";Alt+" + kShiftedFingers[f - 1]);
      const std::string shown = lower ? "\tAlt+" + n : "\tAlt+Shift+" + n;
      // Fingers take items 16 to 20, directly after the last dynamic at 15; finger 3 of the upper
      // staff is 5632 + 18 = 5650. The & before the digit makes the digit the mnemonic.
      e.push_back({simple + 15 + f, Keep("Finger &" + n + shown), keys, Keep("Add finger " + n + ".")});
    }
    e.push_back({kSubmenuEnd, nullptr, nullptr, nullptr});
    e.push_back({kPlainSubmenu, "&Articulation", nullptr, "Add an articulation at the current location."});
    // Items 21 to 24. Text and help are string literals or table entries with static lifetime, so
    // they do not need Keep.
    for (int k = 0; k < 4; ++k)
      e.push_back(
          {simple + 21 + k, kArticulations[k], nullptr, "Add this articulation at the current location."});
    e.push_back({kSubmenuEnd, nullptr, nullptr, nullptr});
  }
  // The separator divides the markers set at the current location, above, from those that apply to
  // the selected region, below. From here on the ids use the region base.
  e.push_back({0, nullptr, nullptr, nullptr});
  e.push_back({region + 30, between ? "Don't Follow &Either Track" : "Don't &Follow Track", nullptr,
               "Ignore the soloist's playing of this part in the selected region."});
  // Clefs and octave shifts are offered for a single staff; the lower staff has no Bass Clef item,
  // and its item 32 stays unused.
  if (!between) {
    e.push_back({region + 31, "Tre&ble Clef", nullptr, "Show the selected region in the treble clef."});
    if (!lower)
      e.push_back({region + 32, "Ba&ss Clef", nullptr, "Show the selected region in the bass clef."});
    // For the upper staff these give 6689, 6690 and 6691, in the order of kOctaves.
    const int octaveItems[3] = {33, 34, 35};
    for (int k = 0; k < 3; ++k)
      e.push_back(
          {region + octaveItems[k], kOctaves[k], nullptr, "Show the selected region transposed by octaves."});
  }
  e.push_back(
      {kPlainSubmenu, "&Crescendo and Diminuendo", nullptr, "Mark a change of loudness over the region."});
  // Items 36 to 43: in group 27 (27 * 256 = 6912) the first is 6948 and the last, Diminuendo
  // Symbol, is 6955.
  for (int k = 0; k < 8; ++k)
    e.push_back(
        {region + 36 + k, kCrescendos[k], nullptr, "Mark a change of loudness over the selected region."});
  e.push_back({kSubmenuEnd, nullptr, nullptr, nullptr});
  // The two staves need different keys, because both items exist in the same menu bar at once.
  if (!between)
    e.push_back({region + 44, lower ? "&Quantization...\tCtrl+Alt+Q" : "&Quantization...\tCtrl+Shift+Q",
                 lower ? "Ctrl+Alt+Q" : "Ctrl+Shift+Q",
                 "Set how the notes of the selected region are written."});
  // Closes the staff submenu opened by the first push. The inner submenus have been closed by
  // then, so the next entry the caller adds lands in the Edit menu itself.
  e.push_back({kSubmenuEnd, nullptr, nullptr, nullptr});
}

// Ids written as numbers follow the same group * 256 + item scheme: 513 is item 1 of menu 2, 5377
// is item 1 of group 21 and 6448 is item 48 of group 25. An id changed here must also change where
// the command is dispatched.
std::vector<MenuEntry> EditMenu() {
  std::vector<MenuEntry> e = {
      {513, "&Undo Marker Edit\tCtrl+Z", "Ctrl+Z", "Undo the last change to the markers."},
      {514, "&Redo Marker Edit\tCtrl+Shift+Z", "Ctrl+Shift+Z", "Redo the marker change that was undone."},
      {515, "Re&peat New Marker at Current Location\tAlt+Shift+R", "Alt+Shift+R",
       "Add the marker you added last once more, at the current location."},
      {0, nullptr, nullptr, nullptr},
      {516, "Cu&t\tCtrl+X", "Ctrl+X", "Cut is not available for music."},
      {517, "&Copy\tCtrl+C", "Ctrl+C", "Copy is not available for music."},
      {518, "Pa&ste\tCtrl+V", "Ctrl+V", "Paste is not available for music."},
      {519, "Select &All", nullptr, "Select All is not available; use Select Entire Piece."},
      {0, nullptr, nullptr, nullptr},
      {520, "Select &Region...\tCtrl+Shift+R", "Ctrl+Shift+R",
       "Select a region of the piece by bars and beats."},
      {521, "Select &Entire Piece\tCtrl+A", "Ctrl+A", "Select the whole piece."},
      {522, "Select from the &Beginning of the Piece to Here\tCtrl+Alt+[", "Ctrl+Alt+[",
       "Select from the beginning of the piece to the current location."},
      {523, "Select from &Here to the End of the Piece\tCtrl+Alt+]", "Ctrl+Alt+]",
       "Select from the current location to the end of the piece."},
      {0, nullptr, nullptr, nullptr},
      {kPlainSubmenu, "&General Markers", nullptr, "Markers that belong to the whole piece."},
      {5377, "&Wait for Attack\tCtrl+K", "Ctrl+K", "Wait here until the soloist plays."},
      {5378, "Wait for &Special Signal", nullptr, "Wait here until the soloist gives the special signal."},
      {5379, "&Restore Tempo\tCtrl+T", "Ctrl+T", "Return to the piece's tempo here."},
      {5380, "Re&hearsal Point\tCtrl+Alt+R", "Ctrl+Alt+R", "Mark a place to jump to when rehearsing."},
      {0, nullptr, nullptr, nullptr},
      {6448, "&Tempo...\tCtrl+Alt+Shift+T", "Ctrl+Alt+Shift+T", "Set the tempo of the selected region."},
      {6450, "Display Notes &Enharmonically...\tCtrl+E", "Ctrl+E",
       "Choose how the notes of the selected region are spelled."},
      {kSubmenuEnd, nullptr, nullptr, nullptr},
  };
  // The call order is the order on screen. Each title has its own mnemonic letter (U, M, L), which
  // must stay distinct from the others of the Edit menu.
  AppendStaffMarkers(e, 22, "&Upper-Staff Markers", "upper staff");
  AppendStaffMarkers(e, 23, "Between-Staff &Markers", "space between the staves");
  AppendStaffMarkers(e, 24, "&Lower-Staff Markers", "lower staff");
  e.push_back({0, nullptr, nullptr, nullptr});
  e.push_back(
      {557, "Set &Loop Region\tCtrl+Alt+L", "Ctrl+Alt+L", "Make the selected region the loop region."});
  e.push_back(
      {558, "Set this Measure as \"Measure &1\"", nullptr, "Number the bars so that this one is bar 1."});
  e.push_back({559, "&Delete All Markers of Specific Types in Region...\tCtrl+Del", "Ctrl+Del",
               "Delete markers of chosen kinds in the selected region."});
  return e;
}

// Entries appear in the order written, which need not be the order of the ids. The submenu under
// -kCmdFileList has no fixed entries, just its end marker, and the one for performances starts
// with a single fixed entry. Entries that bind several keys list them with ';', and the label
// shows one of them.
std::vector<MenuDefinition> Build() {
  return {
      {"File",  // no mnemonic: Alt+F is the Following preferences' accelerator
       {
           {kCmdOpen, "&Open...\tCtrl+O", "Ctrl+O", "Open a Standard MIDI File."},
           {-kCmdFileList, "Open &Recent", nullptr,
            "Open a recently used piece or a file of your MIDI folder."},
           {kSubmenuEnd, nullptr, nullptr, nullptr},
           {kCmdClose, "&Close\tCtrl+Shift+W", "Ctrl+Shift+W", "Close the current piece."},
           {0, nullptr, nullptr, nullptr},
           {kCmdExit, "E&xit", "Ctrl+Q", "Quit Sonaverde."},
       }},
      {"&Edit", EditMenu()},
      {"&View",
       {
           {kCmdNotationView, "&Notation", nullptr, "Show the solo part as music notation."},
           {kCmdPianoRollView, "&Piano Roll", nullptr, "Show the piece as a piano roll."},
           {0, nullptr, nullptr, nullptr},
           {kCmdShowKeyboard, "Show &Keyboard\tCtrl+Shift+K", "Ctrl+Shift+K",
            "Show or hide the on-screen keyboard below the notation."},
           {kCmdShowMixer, "Show &Mixer\tCtrl+Shift+M", "Ctrl+Shift+M",
            "Show or hide the mixer below the notation."},
           {0, nullptr, nullptr, nullptr},
           {kCmdPreviousPage, "Pre&vious Page\tCtrl+[", "Ctrl+[", "Display the previous page of music."},
           {kCmdNextPage, "Ne&xt Page\tCtrl+]", "Ctrl+]", "Display the next page of music."},
       }},
      {"&Controls",
       {
           {kCmdRewind, "&Rewind\tCtrl+R", "Ctrl+R", "Rewind to the beginning."},
           {kCmdStop, "&Stop\tCtrl+Alt+S", "Ctrl+Alt+S", "Stop playback."},
           {kCmdPlayAndFollow, "&Play and Follow\tCtrl+P", "Ctrl+P",
            "You play the music on the screen and Sonaverde follows."},
           {kCmdFastForward, "&Fast Forward\tCtrl+F", "Ctrl+F", "Fast forward to the end."},
           {0, nullptr, nullptr, nullptr},
           {kCmdPlayFile, "Play Fi&le\tCtrl+L", "Ctrl+L",
            "Sonaverde plays all tracks and does not follow your playing."},
           {-kCmdPlayBackPerformance, "Play &Back Performance", nullptr, "Replay a recorded performance."},
           {kCmdPlayRecentPerformance, "Play Recent Performance", nullptr, "Replay the last performance."},
           {kSubmenuEnd, nullptr, nullptr, nullptr},
           {kCmdPreview, "Pr&eview", nullptr, "Hear the MIDI file played at the current location."},
           {0, nullptr, nullptr, nullptr},
           {kCmdJumpTo, "&Jump To...\tCtrl+J", "Ctrl+J", "Go to a bar and beat."},
           {kCmdJumpBack, "Jump &Back\tCtrl+Shift+J", "Ctrl+Shift+J",
            "Go back to the previous rehearsal point."},
           {kCmdJumpAhead, "Jump &Ahead\tCtrl+Alt+J", "Ctrl+Alt+J", "Go ahead to the next rehearsal point."},
           {kCmdJumpAgain, "Jump A&gain\tCtrl+G", "Ctrl+G", "Go back to where you last started playing."},
           {0, nullptr, nullptr, nullptr},
           {kCmdAllNotesOff, "All Notes &Off\tAlt+Esc", "Alt+Esc;Ctrl+Alt+Esc",
            "Silence every note on the MIDI outputs."},
           {kCmdMidiReset, "&MIDI Reset\tCtrl+Alt+Shift+M", "Ctrl+Alt+Shift+M",
            "Reset the instruments on the MIDI outputs."},
       }},
      {"&Preferences",
       {
           // The label shows Alt+W; the key bound is Alt+F.
           {kCmdFollowing, "&Following...\tAlt+W", "Alt+F", "Set how Sonaverde follows your playing."},
           {kCmdGeneralDisplay, "&General Display...\tAlt+G", "Alt+G", "Set how the notation is displayed."},
           {kCmdPieceDisplay, "Piece &Display...\tAlt+D", "Alt+D",
            "Set the title and tracks shown for this piece."},
           {kCmdPianoRollPrefs, "P&iano Roll...\tAlt+L", "Alt+L", "Set how the piano roll is displayed."},
           {0, nullptr, nullptr, nullptr},
           {kCmdTracks, "&Tracks...\tAlt+T", "Alt+T", "Set each track's channel, volume and playing."},
           {kCmdTranspose, "T&ranspose...\tAlt+Shift+T", "Alt+Shift+T",
            "Transpose the keyboard and the accompaniment."},
           {kCmdLoopAndMetronome, "&Loop and Metronome...\tAlt+Shift+L", "Alt+Shift+L",
            "Set the loop region and the metronome."},
           {kCmdRemoteControls, "Re&mote Controls...\tAlt+R", "Alt+R",
            "Assign MIDI keys and controllers to Sonaverde's commands."},
           {0, nullptr, nullptr, nullptr},
           {kCmdMidiSetup, "MIDI &Setup...\tAlt+M", "Alt+M", "Choose the MIDI input and outputs."},
           {kCmdMidiKeyboard, "MIDI &Keyboard...\tAlt+K", "Alt+K", "Set the range of your MIDI keyboard."},
       }},
      {"&Help",
       {
           // Qt sees Ctrl+Shift+/ as Ctrl+? on most layouts: both are bound, and the Help key.
           {kCmdHelp, "Sonaverde &Help\tCtrl+Shift+/", "Ctrl+Shift+/;Ctrl+?;Help;F1",
            "Open the help page for what you are doing."},
           {kCmdHelpQuickStart, "&Quick Start", nullptr, "Open the quick start page of the help."},
           {0, nullptr, nullptr, nullptr},
           {kCmdHelpWeb, "Sonaverde on the &Web", nullptr, "Open the page about Sonaverde."},
           {kCmdHelpContact, "&Contact", nullptr, "Open the page on how to reach the Sonaverde team."},
           {0, nullptr, nullptr, nullptr},
           {kCmdAbout, "&About Sonaverde...", nullptr, "Show the version of Sonaverde."},
       }},
  };
}

}  // namespace

// The tables are built on the first call and shared from then on, so callers may keep the
// reference or pointers to entries until the program ends.
const std::vector<MenuDefinition>& MenuBarDefinition() {
  static const std::vector<MenuDefinition> menus = Build();
  return menus;
}

// Uses the same entry type as the menus, so a hidden command can carry keys and a help text in the
// same way.
const std::vector<MenuEntry>& HiddenCommands() {
  static const std::vector<MenuEntry> hidden = {
      {kCmdToggleView, "Toggle View", "Ctrl+Alt+N", "Switch between the notation and the piano roll."},
  };
  return hidden;
}

// A linear search in which the first match wins. A submenu is found by its positive id as well:
// 257 matches the entry stored as -257. Id 0 meets a separator first, whose help is null, so it
// gives the same result as an unknown id.
const char* MenuHelpText(int id) {
  for (const MenuDefinition& menu : MenuBarDefinition())
    for (const MenuEntry& e : menu.entries)
      if (e.id == id || (e.id < 0 && -e.id == id)) return e.help;
  for (const MenuEntry& e : HiddenCommands())
    if (e.id == id) return e.help;
  return nullptr;
}
