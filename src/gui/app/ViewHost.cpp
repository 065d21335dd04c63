#include "ViewHost.h"

#include <QKeyEvent>

#include "MainWindow.h"
#include "Shell.h"
#include "StripGeometry.h"
#include "app/Settings.h"

#ifdef SONAVERDE_HAVE_VIEWS
#include "KeyboardContent.h"
#include "NotationContent.h"
#include "PianoRollContent.h"
#include "pianoroll/PianoRoll.h"
#endif

namespace {
#ifdef SONAVERDE_HAVE_VIEWS
PianoRollContent* sgPianoRoll = nullptr;
KeyboardContent* sgKeyboard = nullptr;
NotationContent* sgNotation = nullptr;
#endif
}  // namespace

void CreateViewContents(MainWindow* notation, MainWindow* pianoRoll) {
#ifdef SONAVERDE_HAVE_VIEWS
  sgPianoRoll = new PianoRollContent();
  // The piano roll draws in client coordinates: the strip above it, the status bar below.
  ViewArea* area = pianoRoll->viewArea();
  area->setClientFrame(kStripHeight, MainWindow::kStatusBarHeight);
  PianoRollContent::Hooks hooks;
  hooks.invalidate = [area](const QRect& r) { area->update(r.translated(0, -kStripHeight)); };
  hooks.scroll = [area](int dy, const QRect& r) { area->scroll(0, dy, r.translated(0, -kStripHeight)); };
  hooks.openPreferences = [](bool onKeyboard) { DoSettingsMenu(onKeyboard ? 12 : 4); };
  sgPianoRoll->SetHooks(hooks);
  area->setContent(sgPianoRoll);

  // The notation draws in client coordinates too, its keyboard in an area of its own below it.
  sgNotation = new NotationContent();
  ViewArea* music = notation->viewArea();
  music->setClientFrame(kStripHeight, MainWindow::kStatusBarHeight);
  NotationContent::Hooks notationHooks;
  notationHooks.invalidate = [music](const QRect& r) { music->update(r.translated(0, -kStripHeight)); };
  notationHooks.openDisplayPreferences = [] { DoSettingsMenu(2); };
  notationHooks.keyboardHeight = [notation] {
    return gGlobalSettings.showKeyboard ? notation->keyboardArea()->height() : 0;
  };
  sgNotation->SetHooks(notationHooks);
  music->setContent(sgNotation);

  sgKeyboard = new KeyboardContent();
  ViewArea* keys = notation->keyboardArea();
  KeyboardContent::Hooks keyHooks;
  keyHooks.invalidate = [keys](const QRect& r) { keys->update(r); };
  sgKeyboard->SetHooks(keyHooks);
  keys->setContent(sgKeyboard);
  ArrangeNotationKeyboard(notation);
#else
  (void)notation, (void)pianoRoll;
#endif
}

void DestroyViewContents() {
#ifdef SONAVERDE_HAVE_VIEWS
  delete sgPianoRoll;
  sgPianoRoll = nullptr;
  delete sgKeyboard;
  sgKeyboard = nullptr;
  delete sgNotation;
  sgNotation = nullptr;
#endif
}

void ArrangeNotationKeyboard(MainWindow* notation) {
#ifdef SONAVERDE_HAVE_VIEWS
  if (!notation) return;
  ViewArea* keys = notation->keyboardArea();
  keys->setFixedHeight(KeyboardContent::PreferredHeight());
  keys->setVisible(gGlobalSettings.showKeyboard);
#else
  (void)notation;
#endif
}

void SetUpView(int view) {
#ifdef SONAVERDE_HAVE_VIEWS
  if (view == 1 && sgPianoRoll) sgPianoRoll->Setup();
  if (view == 0 && sgNotation) sgNotation->Setup();
#else
  (void)view;
#endif
}

void MonitorView(int view) {
#ifdef SONAVERDE_HAVE_VIEWS
  if (view == 1 && sgPianoRoll) sgPianoRoll->Monitor();
  if (view == 0 && sgNotation) sgNotation->Monitor();
  if (view == 0 && sgKeyboard && gGlobalSettings.showKeyboard) sgKeyboard->Monitor();
#else
  (void)view;
#endif
}

void UpdateKeyboardOfView(int view) {
#ifdef SONAVERDE_HAVE_VIEWS
  if (view == 1 && sgPianoRoll) sgPianoRoll->UpdatePianoRollKeyboard();
  if (view == 0 && sgKeyboard && gGlobalSettings.showKeyboard) sgKeyboard->UpdateNotationKeyboard();
#else
  (void)view;
#endif
}

bool PageView(int view, bool forward) {
#ifdef SONAVERDE_HAVE_VIEWS
  if (view == 1 && sgPianoRoll) {
    return forward ? PianoRollPageAhead(sgPianoRoll->Geometry()) : PianoRollPageBack(sgPianoRoll->Geometry());
  }
  // The View menu's Next and Previous Page: the page moves, the position stays.
  if (view == 0 && sgNotation) return forward ? sgNotation->PageAhead(false) : sgNotation->PageBack(false);
#else
  (void)view, (void)forward;
#endif
  return false;
}
