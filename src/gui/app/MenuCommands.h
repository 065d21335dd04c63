// The menu bar as data: every command id (menu number << 8 | item), its menu text, its accelerators
// and the status-bar help shown while it is highlighted. MenuBar.cpp builds the Qt menus from it;
// DoMenuCommand (Shell.cpp) dispatches the ids.
#pragma once

#include <vector>

// File (menu 1).
constexpr int kCmdFileList = 257;  // the submenu of recent files and of the MIDI folder's files
constexpr int kCmdClose = 258;
constexpr int kCmdExit = 259;
constexpr int kCmdOpen = 260;  // the Open dialog
// Edit (menu 2).
constexpr int kCmdUndo = 513;
constexpr int kCmdSetLoopRegion = 557;
// View (menu 3).
constexpr int kCmdNotationView = 769;
constexpr int kCmdPianoRollView = 770;
constexpr int kCmdShowKeyboard = 772;
constexpr int kCmdShowMixer = 773;
constexpr int kCmdPreviousPage = 775;
constexpr int kCmdNextPage = 776;
constexpr int kCmdToggleView = 867;
// Controls (menu 4, 1024 + item).
constexpr int kCmdRewind = 1025;
constexpr int kCmdStop = 1026;
constexpr int kCmdPlayAndFollow = 1027;
constexpr int kCmdFastForward = 1028;
constexpr int kCmdPlayFile = 1030;
constexpr int kCmdPlayBackPerformance = 1031;  // the submenu
constexpr int kCmdPreview = 1032;
constexpr int kCmdJumpTo = 1034;
constexpr int kCmdJumpBack = 1035;
constexpr int kCmdJumpAhead = 1036;
constexpr int kCmdJumpAgain = 1037;
constexpr int kCmdAllNotesOff = 1039;
constexpr int kCmdMidiReset = 1040;
constexpr int kCmdPlayRecentPerformance = 1045;
// Preferences (menu 5).
constexpr int kCmdFollowing = 1281;
constexpr int kCmdGeneralDisplay = 1282;
constexpr int kCmdPieceDisplay = 1283;
constexpr int kCmdPianoRollPrefs = 1284;
constexpr int kCmdTracks = 1286;
constexpr int kCmdTranspose = 1287;
constexpr int kCmdLoopAndMetronome = 1288;
constexpr int kCmdRemoteControls = 1289;
constexpr int kCmdMidiSetup = 1291;
constexpr int kCmdMidiKeyboard = 1292;
// Help (menu 6).
constexpr int kCmdHelp = 1537;
constexpr int kCmdHelpWeb = 1538;
constexpr int kCmdHelpContact = 1539;
constexpr int kCmdHelpQuickStart = 1541;
constexpr int kCmdAbout = 1544;
// The file list (menu 7) and the recorded performances (menu 9).
constexpr int kCmdRecentFileBase = 1792;  // + 1 + index
constexpr int kMaxFolderFilesInMenu = 200;
constexpr int kCmdPerformanceBase = 2324;  // + n plays performance n

struct MenuEntry {
  int id;            // 0: a separator; negative: a submenu (-id of the submenu) up to its kSubmenuEnd
  const char* text;  // the menu text with its & mnemonic and, after a tab, the keys shown
  const char* keys;  // accelerators bound, ';' between several (Qt's key names), or null
  const char* help;  // the status-bar text while the item is highlighted
};
constexpr int kSubmenuEnd = -1000;
constexpr int kPlainSubmenu = -1;  // a submenu with nothing of its own to enable

struct MenuDefinition {
  const char* title;
  std::vector<MenuEntry> entries;
};

// The six menus of the menu bar, in order: File, Edit, View, Controls, Preferences, Help.
const std::vector<MenuDefinition>& MenuBarDefinition();
// Commands bound to keys but not shown in any menu (the view toggle).
const std::vector<MenuEntry>& HiddenCommands();
// The status-bar help of a command id, or null.
const char* MenuHelpText(int id);
