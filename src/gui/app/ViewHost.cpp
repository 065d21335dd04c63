/*
 * Creates and owns the notation, piano roll and keyboard contents and connects them to the two
 * main windows. Creation gives each content hooks for repaints, settings or messages and places it
 * in its view area; later calls choose by view number, 0 for notation and 1 for the piano roll.
 * The pointers are null before creation and after destruction, and the functions that use them
 * test for that. Without the views library everything here does nothing or returns false.
 */
#include "ViewHost.h"

#include <QKeyEvent>
#include <QTimer>

#include "MainWindow.h"
#include "Messages.h"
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
  // The content counts y from above the strip, the area from below it, so a rectangle at
  // kStripHeight belongs at 0 in the area.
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
  // A hidden keyboard counts as height 0, which leaves its space to the notation. The hook keeps
  // the window pointer, so the window must exist whenever it is called.
  notationHooks.keyboardHeight = [notation] {
    return gGlobalSettings.showKeyboard ? notation->keyboardArea()->height() : 0;
  };
  // Messages and the switch to the piano roll wait for the event loop: the layout runs inside
  // resize and paint handling.
  notationHooks.showMessage = [](int id) { QTimer::singleShot(0, [id] { DisplayMessageBox(id); }); };
  notationHooks.cannotShow = [] {
    QTimer::singleShot(0, [] {
      // Checked when the timer fires and not when it is set, since the view may have changed in
      // between.
      if (gGlobalSettings.viewType == 0) DoViewsMenu(2);
    });
  };
  sgNotation->SetHooks(notationHooks);
  music->setContent(sgNotation);

  sgKeyboard = new KeyboardContent();
  ViewArea* keys = notation->keyboardArea();
  KeyboardContent::Hooks keyHooks;
  // No shift here: the keyboard has an area of its own and uses that area's coordinates.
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
  // Each pointer is cleared after its delete, so later calls skip the content and a second destroy
  // is harmless.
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
  // The height is set even when the keyboard is hidden, so it is right as soon as it is shown.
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
  // The keyboard is a separate content beside the notation and gets no work while hidden.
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

bool PageView(int view, bool forward, bool halfPage) {
#ifdef SONAVERDE_HAVE_VIEWS
  if (view == 1 && sgPianoRoll) {
    // The piano roll pages by its own geometry and has no half pages, so halfPage is ignored here.
    return forward ? PianoRollPageAhead(sgPianoRoll->Geometry()) : PianoRollPageBack(sgPianoRoll->Geometry());
  }
  // The View menu's Next and Previous Page: the page moves, the position stays.
  if (view == 0 && sgNotation)
    return forward ? sgNotation->PageAhead(false, halfPage) : sgNotation->PageBack(false, halfPage);
#else
  (void)view, (void)forward, (void)halfPage;
#endif
  return false;
}

bool NotationViewKey(int key, bool shift, bool ctrl) {
#ifdef SONAVERDE_HAVE_VIEWS
  return sgNotation && sgNotation->NotationKey(key, shift, ctrl);
#else
  (void)key, (void)shift, (void)ctrl;
  return false;
#endif
}
