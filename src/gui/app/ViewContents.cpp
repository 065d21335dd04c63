#include "ViewContents.h"

#ifdef SONAVERDE_HAVE_VIEWS
#include "MainWindow.h"
#include "PianoRollContent.h"
#include "Shell.h"
#include "StripGeometry.h"

void InstallViewContents() {
  // Made once and kept for the whole run: the windows hold a plain pointer to it.
  static PianoRollContent* pianoRoll = nullptr;
  if (!pianoRoll) {
    pianoRoll = new PianoRollContent;
    pianoRoll->SetAreaTop(kStripHeight);
    PianoRollContent::Hooks hooks;
    hooks.invalidate = [](const QRect& rect) {
      if (gWindow[1]) gWindow[1]->viewArea()->update(rect);
    };
    // The roll's pixels move and only the uncovered band is painted again.
    hooks.scroll = [](int dy, const QRect& rect) {
      if (gWindow[1]) gWindow[1]->viewArea()->scroll(0, dy, rect);
    };
    hooks.openPreferences = [](bool onKeyboard) { DoSettingsMenu(onKeyboard ? 12 : 4); };
    pianoRoll->SetHooks(std::move(hooks));
  }
  SetViewContent(1, pianoRoll);
  pianoRoll->Setup();
}
#else
void InstallViewContents() {}
#endif
