// The desktop program's shell: the two main windows (notation and piano roll, only the current one
// shown), the menu bar, the dispatch of menu and key commands, the menu and button manager and the
// idle housekeeping. Everything here runs on the user-interface thread.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "MenuCommands.h"
#include "MenuStates.h"
#include "app/Settings.h"
#include "playback/Session.h"
#include "playback/UiSeam.h"

class MainWindow;
struct PerformanceMenuItem;

// The two main windows: 0 notation, 1 piano roll. Null before start-up and after shutdown.
extern MainWindow* gWindow[2];
// The help topic of the open dialog (0 = none).
extern int gDialogForHelp;

struct ShellOptions {
  bool splash = true;
  bool singleInstance = true;
  std::string soloistPath;  // --soloist: a recorded performance played into the soloist's input
};

// The shell's side of the one seam between the core and the user interface, for StartProgram.
const UserInterfaceHooks& ShellUserInterfaceHooks();
// While set, messages for the user wait (start-up before the window is shown); clearing it shows
// the ones that waited.
void HoldMessages(bool hold);
// Creates the windows and menus and starts the 1 ms housekeeping timer.
void CreateMainWindows();
// Shows the current view's window (maximized when the settings say so).
void ShowCurrentWindow();
// Closes both windows and releases the shell's state (the piece stays for the caller to close).
void DestroyMainWindows();
MainWindow* CurrentWindow();

void DoMenuCommand(int id);
void DoFileMenu(int item);
void DoViewsMenu(int item);
void DoSettingsMenu(int item);
void DoHelpMenu(int item);
// Returns true when a piece is open and Play and Follow runs.
bool ManageMenusAndButtons();
// The inputs ManageMenusAndButtons works from, as it gathers them now.
MenuStateInputs CurrentMenuStateInputs();
// Returns true when the key was used.
bool HandleKeyDown(int key, Qt::KeyboardModifiers modifiers, bool isRepeat);
void MeasureAhead(bool extend);
void MeasureBack(bool extend);
void DoPageBack(bool partial);
void DoPageForward(bool partial);

// One pass of the idle housekeeping (the 1 ms timer calls it). While a modal dialog is open the
// remote commands wait.
void ShellHouseCleaning();
// Adjusts the copy of the settings that is written (a run's temporary overrides taken out).
void SetSettingsForSaving(std::function<void(GlobalSettings&)> adjust);

// Opening pieces, with their messages and the recent-files list. OpenTheFile returns 0 on success,
// the reader's code on a load failure, 9 when the follower refuses the piece, or the non-zero
// answer of WritePieceIfAppropriate. File > Close is the session's ClosePiece (playback/Session.h).
int OpenTheFile(const std::string& path);
int OpenRecentFile(int index);
// 0 when the caller may go on (nothing to save, or the user chose not to); non-zero to cancel.
int WritePieceIfAppropriate();
void SetRecentFileMenuItems();
// The command line's file: true when a file was opened.
bool ProcessCommandLine(const std::string& commandLine);
// File > Exit and the windows' close box: false when the user cancelled the save question.
bool QuitProgram();

// Sets up the current view for the piece (after opening, after switching views).
void SetUpCurrentView();
void SetPerformanceMenuItems(const std::vector<PerformanceMenuItem>& items);

void InvalidateWindow(int view);
void UpdateScreen();
// A plain message that a command of a later version is not built yet.
void ShowNotBuiltYet(const char* what);
