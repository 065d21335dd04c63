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
bool PageView(int view, bool forward);
// Shows or hides the notation window's keyboard from the settings.
void ArrangeNotationKeyboard(MainWindow* notation);
