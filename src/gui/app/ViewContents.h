// The views' contents in the two main windows: the piano roll in the piano-roll window, under the
// control strip. User-interface thread.
#pragma once

// After CreateMainWindows: makes the contents (once per run) and hands them to the windows.
// Without the views library (a build without src/gui/views) the windows stay empty.
void InstallViewContents();
