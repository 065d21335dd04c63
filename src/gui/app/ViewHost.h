// The views the windows host: the piano roll (window 1, with its keyboard) and, below the notation,
// the on-screen keyboard when Show Keyboard is on. Until the notation view lands its area stays an
// empty, correctly sized white area. User-interface thread.
#pragma once

#include <vector>

struct PerformanceMenuItem;
class MainWindow;

// Makes the contents and gives them to the windows (after CreateMainWindows made the windows).
void CreateViewContents(MainWindow* notation, MainWindow* pianoRoll);
void DestroyViewContents();

// The view was entered or the piece changed.
void SetUpView(int view);
// Called on every housekeeping pass and after moves: let the current view follow the music.
void MonitorView(int view);
// gUpdateKeyboard: repaint the keyboard of the current view.
void UpdateKeyboardOfView(int view);
// Page turns of the current view; false when it cannot turn.
// halfPage: the notation's partial turn (the next page's lines above the old page's last line).
bool PageView(int view, bool forward, bool halfPage = false);
// A key of the notation view (page, line and file moves); false when it is not the notation's.
bool NotationViewKey(int key, bool shift, bool ctrl);
// Shows or hides the notation window's keyboard from the settings.
void ArrangeNotationKeyboard(MainWindow* notation);
