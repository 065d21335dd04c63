/*
 * Holds the two view windows and connects them to the playback session. Menu commands and keys
 * arrive here, change the settings, the position or the piece, and then have ManageMenusAndButtons
 * work out afresh what is available in both windows. In the other direction the session reaches
 * the windows through the hooks built here, while a timer drives the housekeeping and the saving
 * of changed settings. Opening a piece and quitting first pass the save question, and a nonzero
 * answer stops them. CreateMainWindows comes before any use of the windows, and DestroyMainWindows
 * undoes it.
 */
#include "Shell.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "FileDialogs.h"
#include "GuiStrings.h"
#include "Help.h"
#include "MainWindow.h"
#include "Messages.h"
#include "ModalDialog.h"
#include "PieceNames.h"
#include "StripWidget.h"
#include "ViewHost.h"
#include "app/Logging.h"
#include "app/Settings.h"
#include "piece/PieceGlobals.h"
#include "platform/midi/MidiPorts.h"
#include "playback/ControlsMenu.h"
#include "playback/HouseCleaning.h"
#include "playback/Performance.h"
#include "playback/PlayGlobals.h"
#include "playback/Position.h"
#include "playback/Session.h"
#include "playback/StripActions.h"
#include "playback/TransportCommands.h"
#include "playback/UiSeam.h"
#include "shared/MarkerGlobals.h"
#include "shared/Markers.h"
#include "shared/RemoteCommands.h"

// Indexed by view type: 0 is notation, 1 is the piano roll. Both entries are null before
// CreateMainWindows and after DestroyMainWindows.
MainWindow* gWindow[2] = {nullptr, nullptr};
int gDialogForHelp = 0;

namespace {

// Both windows register their actions here under the same ids, so enabling or checking an id
// reaches both menu bars.
WinMenuCommands sgCommands;
QTimer* sgHouseTimer = nullptr;
int sgRecentFilesInMenu = 0;
std::vector<std::string> sgFolderFiles;  // the MIDI folder's files in the file list, in menu order
bool sgSpecialSignalMessageOff = false;  // the 6021 message's "don't show again"

// The clamp keeps a stray value in the settings from indexing past the two windows: 7 becomes 1
// and -1 becomes 0.
int ViewType() { return std::clamp(gGlobalSettings.viewType, 0, 1); }

// Runs on both strips, so the hidden window is right when it is shown.
template <typename F>
void ForEachStrip(F f) {
  for (MainWindow* w : gWindow)
    if (w) f(*w->strip());
}

// Messages that arrive before the window is up (a missing MIDI port) wait until it is shown.
bool sgHoldMessages = false;
std::vector<std::string> sgHeldMessages;

// The hooks look the view up when they are called, not when they are built, so one set stays right
// after a switch between notation and piano roll.
UserInterfaceHooks MakeHooks() {
  UserInterfaceHooks h;
  h.updateLocation = [] { ForEachStrip([](StripWidget& s) { s.updateLocation(); }); };
  h.updateTempo = [] { ForEachStrip([](StripWidget& s) { s.updateTempo(); }); };
  h.updateKeyboard = [] { UpdateKeyboardOfView(ViewType()); };
  h.monitorView = [] { MonitorView(ViewType()); };
  h.resyncPlayPoint = [] { InvalidateWindow(ViewType()); };
  h.invalidateView = [] { InvalidateWindow(ViewType()); };
  h.repaint = [] { UpdateScreen(); };
  h.manageMenusAndButtons = [] { ManageMenusAndButtons(); };
  h.setButtonCondition = [](int button, int condition) {
    ForEachStrip([&](StripWidget& s) { s.setButtonCondition(button, condition); });
  };
  // Qt stacks override cursors, so each call with true needs its own call with false before the
  // normal cursor returns.
  h.setWaitCursor = [](bool on) {
    if (on)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  };
  h.performanceMenu = [](const std::vector<PerformanceMenuItem>& items) { SetPerformanceMenuItems(items); };
  h.showMessage = [](const char* text) {
    if (sgHoldMessages)
      sgHeldMessages.emplace_back(text);
    else
      DisplayErrorText(text);
  };
  h.askYesNo = [](const char* question) { return winOKCancelDialogText(question) == 1; };
  h.askProceed = [](const char* question) { return winOKCancelDialogText(question) == 1; };
  h.fatalMemoryError = [] {
    DisplayError(6014);
    // With the flag cleared SaveSettingsNow writes nothing, so the quit that follows leaves the
    // settings file as it was.
    gGlobalSettingsGood = false;
    QuitProgram();
  };
  h.pressButton = [](int button) { ButtonSuccessfullyPressed(button, false); };
  h.doViewsMenu = [](int item) { DoViewsMenu(item); };
  h.pageBack = [](bool partial) { DoPageBack(partial); };
  h.pageForward = [](bool partial) { DoPageForward(partial); };
  h.jumpTo = [] { ShowNotBuiltYet("The Jump To dialog"); };
  h.openPreferences = [](int item) { DoSettingsMenu(item); };
  h.rebuildView = [] { InvalidateWindow(ViewType()); };
  h.writePieceIfAppropriate = [] { return WritePieceIfAppropriate(); };
  h.pieceChanged = [] {
    ForEachStrip([](StripWidget& s) { s.updateTitle(); });
    InvalidateWindow(ViewType());
  };
  return h;
}

// Item numbers without a dialog, such as 5 and 10, give null, which DoSettingsMenu takes as
// nothing to do.
const char* SettingsDialogName(int item) {
  switch (item) {
    case 1:
      return "The Following preferences";
    case 2:
      return "The General Display preferences";
    case 3:
      return "The Piece Display dialog";
    case 4:
      return "The Piano Roll preferences";
    case 6:
      return "The Tracks preferences";
    case 7:
      return "The Transpose preferences";
    case 8:
      return "The Loop and Metronome preferences";
    case 9:
      return "The Remote Controls preferences";
    case 11:
      return "MIDI Setup";
    case 12:
      return "The MIDI Keyboard preferences";
    default:
      return nullptr;
  }
}

// Adjusts a copy of the settings just before it is written; when empty, the settings are written
// as they stand.
std::function<void(GlobalSettings&)> sgSettingsForSaving;
GlobalSettings sgLastSaved;
int sgPassesSinceSettingsCheck = 0;

// Writes the settings as they should be kept: a run's temporary overrides are taken out first.
void SaveSettingsNow() {
  if (!gGlobalSettingsGood) return;
  GlobalSettings kept = gGlobalSettings;
  if (sgSettingsForSaving) sgSettingsForSaving(kept);
  // The live settings are remembered, not the adjusted copy. Otherwise a temporary override would
  // make the two differ at each check and the file would be written again and again. After a
  // failed write the old value stays, so the next check tries again.
  if (WriteGlobalSettings(kept, SettingsDirectory())) sgLastSaved = gGlobalSettings;
}

bool SameFileNoCase(const RecentFile::Spec& a, const FileSpec& b) {
  return QString::fromStdString(a.name).compare(QString::fromStdString(b.name), Qt::CaseInsensitive) == 0 &&
         QString::fromStdString(a.path).compare(QString::fromStdString(b.path), Qt::CaseInsensitive) == 0;
}

void RememberRecentFile(const Piece& piece) {
  auto& list = gGlobalSettings.recentFiles;
  // A file not yet in the list takes the last slot, which pushes the oldest entry out.
  int found = kNumberOfRecentFiles - 1;
  for (int i = 0; i < kNumberOfRecentFiles; ++i)
    if (SameFileNoCase(list[i].fileSpec, piece.fileSpec)) {
      found = i;
      break;
    }
  // Only the entries ahead of the found one move down. With the file found at 2, entry 1 goes to 2
  // and 0 to 1, the entries from 3 on stay, and slot 0 is free for the file. Counting down keeps
  // an entry from being overwritten before it is copied.
  for (int i = found; i > 0; --i) list[i] = list[i - 1];
  list[0].fileSpec = {piece.fileSpec.path, piece.fileSpec.name};
  list[0].title = PieceFileTitle(piece.fileSpec);
  SetRecentFileMenuItems();
}

// The beat-grid entry after (or before) a time that starts a bar, among all but the last entry.
int32_t NextBarStart(const Piece& piece, int32_t after) {
  const auto& clicks = piece.clickTrackHandle;
  for (size_t i = 0; i + 1 < clicks.size(); ++i)
    if (clicks[i].beat == 1 && clicks[i].time > after) return clicks[i].time;
  // No later bar starts, so the move goes to the end of the piece.
  return piece.endTime;
}
// Keeps the last match, which relies on the entries being in time order. With bars at 0, 2000 and
// 4000, a time of 2500 gives 2000, but 2000 itself gives 0, since the comparison is strict.
// Without an earlier bar the result is 0.
int32_t PreviousBarStart(const Piece& piece, int32_t before) {
  const auto& clicks = piece.clickTrackHandle;
  int32_t found = 0;
  for (size_t i = 0; i + 1 < clicks.size(); ++i)
    if (clicks[i].beat == 1 && clicks[i].time < before) found = clicks[i].time;
  return found;
}

// The view is marked for painting first, so the repaint at the end shows the new position at once
// instead of waiting for the event loop.
void AfterMeasureMove() {
  InvalidateWindow(ViewType());
  KeepThingsMoving();
  UpdateScreen();
}

}  // namespace

MainWindow* CurrentWindow() { return gWindow[ViewType()]; }

// Builds both windows at once, whichever is to be shown, because the view contents are made for
// the pair and switching views only shows one and hides the other. A stored rectangle without
// width or height is passed over and the window keeps its own default geometry. Nothing is shown
// until ShowCurrentWindow.
void CreateMainWindows() {
  for (int view = 0; view < 2; ++view) {
    gWindow[view] = new MainWindow(view, sgCommands);
    const WinRect& r = gGlobalSettings.windowRect[view];
    if (r.right > r.left && r.bottom > r.top)
      gWindow[view]->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
  }
  CreateViewContents(gWindow[0], gWindow[1]);
  // The owner is looked up for each dialog, so it follows a change of view.
  SetDialogOwnerProc([] { return static_cast<QWidget*>(CurrentWindow()); });
  SetRecentFileMenuItems();
  sgHouseTimer = new QTimer();
  sgHouseTimer->setTimerType(Qt::PreciseTimer);
  sgHouseTimer->setInterval(1);
  QObject::connect(sgHouseTimer, &QTimer::timeout, [] { ShellHouseCleaning(); });
  sgHouseTimer->start();
  ManageMenusAndButtons();
}

void ShowCurrentWindow() {
  MainWindow* w = CurrentWindow();
  if (!w) return;
  if (gGlobalSettings.windowMaximized[ViewType()])
    w->showMaximized();
  else
    w->show();
  w->raise();
  w->activateWindow();
}

// The timer goes first, so no housekeeping pass can meet a window that is half gone. The contents
// are taken out of both areas before the windows are deleted, as DestroyViewContents deals with
// them afterwards. The command table is cleared last because its actions belonged to the windows'
// menus.
void DestroyMainWindows() {
  delete sgHouseTimer;
  sgHouseTimer = nullptr;
  SetDialogOwnerProc(nullptr);
  for (MainWindow*& w : gWindow) {
    if (w) w->viewArea()->setContent(nullptr), w->keyboardArea()->setContent(nullptr);
    delete w;
    w = nullptr;
  }
  DestroyViewContents();
  sgCommands.clear();
}

// Built on the first call and kept for the rest of the run, so a pointer to the result stays valid
// after this returns.
const UserInterfaceHooks& ShellUserInterfaceHooks() {
  static const UserInterfaceHooks hooks = MakeHooks();
  return hooks;
}

void HoldMessages(bool hold) {
  sgHoldMessages = hold;
  if (hold) return;
  std::vector<std::string> held;
  // The list is emptied before the first message appears. A dialog runs its own event loop, and a
  // nested call from there finds nothing left to show twice.
  held.swap(sgHeldMessages);
  for (const std::string& text : held) DisplayErrorText(text);
}

void SetUpCurrentView() {
  ArrangeNotationKeyboard(gWindow[0]);
  SetUpView(ViewType());
  InvalidateWindow(ViewType());
}

void SetPerformanceMenuItems(const std::vector<PerformanceMenuItem>& items) {
  for (MainWindow* w : gWindow) {
    if (!w || !w->menus().performances) continue;
    QMenu* menu = w->menus().performances;
    // The first item, Play Recent Performance, stays; the stored performances follow it.
    const QList<QAction*> actions = menu->actions();
    // The old actions are deleted only when control is back in the event loop, because this can
    // run while one of them is still handling its own click.
    for (int i = 1; i < actions.size(); ++i) {
      menu->removeAction(actions[i]);
      actions[i]->deleteLater();
    }
    for (const PerformanceMenuItem& item : items) {
      QAction* a = menu->addAction(QString::fromStdString(item.text));
      a->setStatusTip("Replay this performance.");
      const int id = item.commandId;
      QObject::connect(a, &QAction::triggered, [id] { DoMenuCommand(id); });
    }
  }
}

void InvalidateWindow(int view) {
  if (!gWindow[view]) return;
  // These calls only ask for a paint, and Qt merges several requests into one. UpdateScreen is the
  // one that paints immediately.
  gWindow[view]->viewArea()->update();
  gWindow[view]->keyboardArea()->update();
}

void UpdateScreen() {
  if (MainWindow* w = CurrentWindow()) w->repaint();
}

void ShowNotBuiltYet(const char* what) {
  DisplayErrorText(std::string(what) + " is not built yet in this version of Sonaverde.");
}

// ---- housekeeping

void SetSettingsForSaving(std::function<void(GlobalSettings&)> adjust) {
  sgSettingsForSaving = std::move(adjust);
}

// Called by the one-millisecond timer. The settings are compared once in 250 passes, since doing
// so on each pass would be waste; when the timer is held up, the quarter second stretches
// accordingly.
void ShellHouseCleaning() {
  // A changed setting is written within a quarter of a second, so a crash loses nothing.
  if (++sgPassesSinceSettingsCheck >= 250) {
    sgPassesSinceSettingsCheck = 0;
    if (gGlobalSettingsGood && !(gGlobalSettings == sgLastSaved)) SaveSettingsNow();
  }
  if (gModalDialogDepth == 0) {
    HouseCleaning();
    return;
  }
  // A modal dialog is open: remote commands wait; the position and the displays still move.
  KeepThingsMoving();
  // Taking the flag and clearing it are one atomic step, so a request set by another thread just
  // afterwards is kept for the next pass.
  if (gUpdateTempo.exchange(false) && UiHooks().updateTempo) UiHooks().updateTempo();
  if (gUpdateLocation.exchange(false) && UiHooks().updateLocation) UiHooks().updateLocation();
  if (gUpdateKeyboard.exchange(false) && UiHooks().updateKeyboard) UiHooks().updateKeyboard();
}

// ---- menus and buttons

MenuStateInputs CurrentMenuStateInputs() {
  MenuStateInputs in;
  const Piece* piece = gPiece.get();
  in.pieceOpen = piece != nullptr;
  in.action = gAction.load();
  in.input = MidiOK(false, kSoloistInput);
  in.output = MidiOK(true, kOutputA) || MidiOK(true, kOutputB);
  in.loopOn = gGlobalSettings.loopOn;
  // INT32_MAX is the value for no restart pending.
  in.loopRestartPending = gLoopRestartTime.load() != INT32_MAX;
  in.followingMode = gGlobalSettings.followingMode;
  in.metronomeOn = gGlobalSettings.metronomeOn;
  in.muteAccompaniment = gGlobalSettings.muteAccompaniment;
  in.showKeyboard = gGlobalSettings.showKeyboard;
  in.showMixer = gGlobalSettings.showMixer;
  in.viewType = ViewType();
  if (piece) {
    const int32_t t = GetMusicTime(piece);
    in.atStart = t == 0;
    in.atEnd = t == piece->endTime;
    // Having the loop switched on is not enough: the piece also needs a start point before its end
    // point.
    in.loopable = in.loopOn && piece->loopStartPoint < piece->loopEndPoint;
    in.performanceRecorded = HavePerformance();
    in.secondDisplayTrack = piece->displayTrack[1] >= 0;
    // A negative second entry means that only one track is followed. The left-hand and right-hand
    // states can be true only in that case.
    in.followedTracks = piece->followTrack[1] >= 0 ? 2 : 1;
    in.followsLeftHand = in.followedTracks == 1 && piece->followTrack[0] == gLeftHandTrack;
    in.followsRightHand = in.followedTracks == 1 && piece->followTrack[0] == gRightHandTrack;
    // Paging comes with the views; until then a piece can always be paged while resting.
    in.canPageBack = in.canPageAhead = true;
  }
  return in;
}

// Computes all states once from a snapshot and applies them to the menus, the remote commands and
// both strips, so that these agree with one another. Returns whether following is possible now, or
// false without touching anything while the program is quitting or has no windows.
bool ManageMenusAndButtons() {
  if (gReadyToQuit || !gWindow[0]) return false;
  const MenuStates s = ComputeMenuStates(CurrentMenuStateInputs());
  for (const auto& [id, state] : s.items) {
    winEnableMenuCmd(sgCommands, id, state.enabled);
    if (id == kCmdNotationView || id == kCmdPianoRollView || id == kCmdShowKeyboard || id == kCmdShowMixer ||
        id == kCmdLoopAndMetronome)
      winCheckMenuCmd(sgCommands, id, state.checked);
  }
  for (int r = 0; r < kMaxRemoteCommands; ++r) gRemoteCommandAvailable[r] = s.remotes[r];
  ForEachStrip([&](StripWidget& strip) {
    for (int b = 0; b < kNumberOfStripButtons; ++b) strip.setButtonCondition(b, s.buttons[b]);
  });
  // The file list's entries follow its own item; the edit commands need a piece.
  const bool running = gAction.load() != Resting;
  for (int i = 1; i <= sgRecentFilesInMenu + static_cast<int>(sgFolderFiles.size()); ++i)
    winEnableMenuCmd(sgCommands, kCmdRecentFileBase + i, !running);
  // The part of an id above its low eight bits is the menu: 516 >> 8 is 2, with item 4. Menus 2
  // and 21 to 28 are enabled when a piece is open, except 516 to 519, which stay disabled. This
  // runs after the loop over the computed states and so overrides them for these ids.
  for (const MenuDefinition& menu : MenuBarDefinition())
    for (const MenuEntry& e : menu.entries)
      if ((e.id >> 8) == 2 || ((e.id >> 8) >= 21 && (e.id >> 8) <= 28))
        winEnableMenuCmd(sgCommands, e.id, gPiece && (e.id < 516 || e.id > 519));
  return s.followingNow;
}

// Rebuilds the file list in both windows. The old ids leave the command table before the menus are
// cleared, because clearing deletes the actions that the table points to.
void SetRecentFileMenuItems() {
  sgRecentFilesInMenu = 0;
  sgFolderFiles.clear();
  sgCommands.removeRange(kCmdRecentFileBase + 1, kCmdRecentFileBase + 255);
  for (MainWindow* w : gWindow) {
    if (!w || !w->menus().fileList) continue;
    QMenu* list = w->menus().fileList;
    list->clear();
  }
  std::vector<std::string> titles;
  for (const RecentFile& f : gGlobalSettings.recentFiles)
    if (!f.fileSpec.name.empty()) titles.push_back(f.title.empty() ? f.fileSpec.name : f.title);
  sgRecentFilesInMenu = static_cast<int>(titles.size());
  // Then the MIDI files of the MIDI folder, by name.
  if (!gGlobalSettings.midiFolder.empty()) {
    const QDir folder(QString::fromStdString(gGlobalSettings.midiFolder));
    for (const QFileInfo& info :
         folder.entryInfoList({"*.mid", "*.MID", "*.smf", "*.SMF"}, QDir::Files, QDir::Name)) {
      // The limit keeps a large folder from filling the menu; the files are sorted by name, so the
      // first ones are kept.
      if (static_cast<int>(sgFolderFiles.size()) >= kMaxFolderFilesInMenu) break;
      sgFolderFiles.push_back(info.absoluteFilePath().toStdString());
    }
  }
  for (MainWindow* w : gWindow) {
    if (!w || !w->menus().fileList) continue;
    QMenu* list = w->menus().fileList;
    int item = 1;
    for (const std::string& title : titles) {
      // The digit after the ampersand is the keyboard shortcut; the remainder turns a tenth entry
      // into 0.
      QAction* a = list->addAction(QString("&%1 %2").arg(item % 10).arg(QString::fromStdString(title)));
      a->setStatusTip("Open this recently used piece.");
      // The id counts the titles shown, while OpenRecentFile takes an index into the settings'
      // array. The two agree as long as the filled entries stand together at the front, which is
      // where RememberRecentFile inserts.
      const int id = kCmdRecentFileBase + item++;
      QObject::connect(a, &QAction::triggered, [id] { DoMenuCommand(id); });
      sgCommands.add(id, a);
    }
    if (!titles.empty() && !sgFolderFiles.empty()) list->addSeparator();
    // Folder files are numbered from just past the highest possible recent entry, however few
    // recent ones there are, so DoMenuCommand can tell the two kinds apart by the item alone.
    item = kNumberOfRecentFiles + 1;
    for (const std::string& path : sgFolderFiles) {
      QAction* a = list->addAction(QFileInfo(QString::fromStdString(path)).fileName());
      a->setStatusTip("Open this file of your MIDI folder.");
      const int id = kCmdRecentFileBase + item++;
      QObject::connect(a, &QAction::triggered, [id] { DoMenuCommand(id); });
      sgCommands.add(id, a);
    }
    if (titles.empty() && sgFolderFiles.empty()) list->addAction("(no files)")->setEnabled(false);
  }
}

// ---- dispatch

void DoMenuCommand(int id) {
  // The range covers menus 1 to 28 with all their items: 256 is menu 1, item 0, and 7423 is 28 *
  // 256 + 255.
  if (id < 256 || id > 7423) return;
  const int menu = id >> 8, item = id & 0xFF;
  switch (menu) {
    case 1:
      DoFileMenu(item);
      break;
    case 2:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
      if (id >= 516 && id <= 519) break;  // Cut, Copy, Paste and Select All have no action
      ShowNotBuiltYet("Marker editing");
      break;
    case 3:
      DoViewsMenu(item);
      break;
    case 4:
      gCountOffBeatsReceived = 0;
      if (item == kControlsJumpTo) {
        ShowNotBuiltYet("The Jump To dialog");
      } else {
        DoControlsMenu(item);
      }
      ManageMenusAndButtons();
      break;
    case 5:
      DoSettingsMenu(item);
      break;
    case 6:
      DoHelpMenu(item);
      break;
    case 7:
      if (item >= 1 && item <= kNumberOfRecentFiles) {
        OpenRecentFile(item - 1);
      } else if (item > kNumberOfRecentFiles &&
                 item - kNumberOfRecentFiles - 1 < static_cast<int>(sgFolderFiles.size())) {
        // The first folder file has item kNumberOfRecentFiles + 1 and so index 0. The test for
        // Resting is needed here because OpenTheFile would stop the playing itself; OpenRecentFile
        // has its own test.
        if (gAction.load() == Resting) OpenTheFile(sgFolderFiles[item - kNumberOfRecentFiles - 1]);
      }
      break;
    case 9:
      // Items from 21 on are stored performances, counted from 1: item 23 plays performance 3.
      if (item > 20) {
        gOldStylePlayback = false;
        ControlsPlayPerformance(item - 20);
        ManageMenusAndButtons();
      }
      break;
    default:
      break;
  }
}

void DoFileMenu(int item) {
  gCountOffBeatsReceived = 0;
  switch (item) {
    case 2:
      ClosePiece();  // the session's: it asks WritePieceIfAppropriate through the seam
      break;
    case 3:
      QuitProgram();
      break;
    case 4:
      if (gAction.load() == Resting) OpenFileDialog();
      break;
    default:
      break;
  }
}

void DoViewsMenu(int item) {
  // Item 99 switches to the other view: from notation it becomes item 2, from the piano roll item
  // 1.
  if (item == 99) item = ViewType() == 0 ? 2 : 1;
  if (item == 1 || item == 2) {
    const int next = item - 1, previous = ViewType();
    if (next != previous) {
      MainWindow* old = gWindow[previous];
      // Each view keeps its own maximized state, so the old window's is noted before viewType
      // changes and ShowCurrentWindow reads the new one's.
      gGlobalSettings.windowMaximized[previous] = old && old->isMaximized();
      gGlobalSettings.viewType = next;
      // The new window is shown before the old one is hidden, so the screen is not left empty in
      // between. Before the first showing both stay hidden and only the setting changes.
      if (old && old->isVisible()) {
        ShowCurrentWindow();
        old->hide();
      }
      SetUpCurrentView();
      SaveSettingsNow();
    }
  } else if (item == 4 || item == 5) {
    if (ViewType() != 0) return;
    // Keyboard and mixer exclude each other: switching one on switches the other off, while
    // switching one off leaves both off. Outside the notation view neither can be toggled.
    bool& toggled = item == 4 ? gGlobalSettings.showKeyboard : gGlobalSettings.showMixer;
    toggled = !toggled;
    if (toggled) (item == 4 ? gGlobalSettings.showMixer : gGlobalSettings.showKeyboard) = false;
    ArrangeNotationKeyboard(gWindow[0]);
    InvalidateWindow(0);
    SaveSettingsNow();
  } else if (item == 7) {
    // DoPageBack and DoPageForward refresh the menus themselves, hence the early return.
    DoPageBack(gGlobalSettings.previousPagePartialTurn);
    return;
  } else if (item == 8) {
    DoPageForward(gGlobalSettings.nextPagePartialTurn);
    return;
  }
  ManageMenusAndButtons();
}

void DoPageBack(bool partial) {
  PageView(ViewType(), false, partial);
  KeepThingsMoving();
  ManageMenusAndButtons();
  UpdateScreen();
}

void DoPageForward(bool partial) {
  PageView(ViewType(), true, partial);
  KeepThingsMoving();
  ManageMenusAndButtons();
  UpdateScreen();
}

void DoSettingsMenu(int item) {
  gCountOffBeatsReceived = 0;
  const char* name = SettingsDialogName(item);
  if (!name) return;
  // Items 2, 3 and 4 may also be opened while playing; the others wait until the program is
  // resting.
  const bool onlyResting = item == 1 || item >= 6;
  if (onlyResting && gAction.load() != Resting) return;
  ShowNotBuiltYet(name);
  ManageMenusAndButtons();
}

void DoHelpMenu(int item) {
  switch (item) {
    case 1:
      DoHelp(gDialogForHelp);
      break;
    case 2:
      DoHelp(18);
      break;
    case 3:
      DoHelp(19);
      break;
    case 5:
      DoHelp(21);
      break;
    case 8:
      AboutBox(false);
      break;
    default:
      break;
  }
}

// ---- keys

bool HandleKeyDown(int key, Qt::KeyboardModifiers modifiers, bool isRepeat) {
  Piece* piece = gPiece.get();
  if (!piece) return false;
  if (key == Qt::Key_Space) {
    // Space starts or stops through the remote command queue rather than directly. Key repeats are
    // swallowed but still count as used, so holding the key down does not start and stop in turn.
    if (!isRepeat) PostRemoteCommand(gAction.load() == Resting ? kRemotePlayAndFollow : kRemoteStop, 0);
    return true;
  }
  // From here on the keys move the position or page the view, which is left alone while the music
  // runs.
  if (gAction.load() != Resting) return false;
  const bool shift = modifiers & Qt::ShiftModifier, ctrl = modifiers & Qt::ControlModifier;
  const bool notation = ViewType() == 0;
  bool used = true;
  switch (key) {
    case Qt::Key_End:
    case Qt::Key_Home:
      SetMusicTime(key == Qt::Key_End ? INT32_MAX : 0, true);
      SendManualPositionChangeMessage(-1);
      break;
    case Qt::Key_Left:
    case Qt::Key_Right:
      if (notation && ctrl) {
        used = NotationViewKey(key, shift, ctrl);  // the line's beginning and end
      } else {
        // Shift extends the selection in notation only; in the piano roll it makes no difference.
        key == Qt::Key_Left ? MeasureBack(notation && shift) : MeasureAhead(notation && shift);
      }
      break;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      if (notation) {
        used = NotationViewKey(key, shift, ctrl);
      } else if (key == Qt::Key_Up || key == Qt::Key_Down) {
        key == Qt::Key_Up ? MeasureAhead(false) : MeasureBack(false);
      } else {
        // In the piano roll Page Up pages ahead (the music comes from the top) and Page Down back.
        used = PageView(1, key == Qt::Key_PageUp);
      }
      break;
    default:
      used = false;
  }
  (void)ctrl;
  // A key reported as unused changes no menus and is left for the caller to handle.
  if (used) {
    ManageMenusAndButtons();
    if (notation) {
      MonitorView(0);
      UpdateScreen();
    }
  }
  return used;
}

// Moves to the next bar, or with `extend` moves only the selection's end there. Without `extend`,
// an existing selection just collapses to its end. With bars every 2000 and a selection from 2000
// to 4000, a plain call puts the position at 4000, and an extending one selects 2000 to 6000. With
// nothing selected at 4000, the position goes to 6000.
void MeasureAhead(bool extend) {
  Piece* piece = gPiece.get();
  if (!piece) return;
  int32_t position = gMusicTime.load(), end = gSelectionEnd.load();
  if (!extend && end != position) {
    position = end;
  } else {
    const int32_t target = NextBarStart(*piece, end);
    end = target;
    if (!extend) position = target;
  }
  SetMusicTime(position, false);
  SendManualPositionChangeMessage(-1);
  // The selection is put back after the position has been set, and only when it is not empty.
  if (position < end) ExtendSelection(end);
  AfterMeasureMove();
}

// The mirror of MeasureAhead: extending moves the selection's start and keeps its end, so 4000 to
// 6000 becomes 2000 to 6000. A plain call on a selection collapses it to its start; otherwise the
// position goes back a bar, from 4500 to 4000 and from there to 2000.
void MeasureBack(bool extend) {
  Piece* piece = gPiece.get();
  if (!piece) return;
  int32_t position = gMusicTime.load(), end = gSelectionEnd.load();
  if (!extend && end != position) {
    end = position;
  } else {
    position = PreviousBarStart(*piece, position);
    if (!extend) end = position;
  }
  SetMusicTime(position, false);
  SendManualPositionChangeMessage(-1);
  if (position < end) ExtendSelection(end);
  AfterMeasureMove();
}

// ---- opening and closing pieces

int WritePieceIfAppropriate() {
  // Zero tells the caller to go on, and any other value to leave the piece open. Playing is
  // stopped before the flags are read, so it ends even when there is nothing to save.
  Piece* piece = gPiece.get();
  if (!piece) return 0;
  StopIfNecessary();
  if (!piece->markersChanged && !piece->settingsChanged) return 0;
  switch (AskToSaveChanges()) {
    case kSaveAnswerDiscard:
      return 0;
    case kSaveAnswerSave:
      // The writer of the program's settings and markers comes later: nothing is lost meanwhile.
      ShowNotBuiltYet("Saving the piece's settings and markers");
      return 1;
    default:
      return 1;
  }
}

// Returns 0 once the piece is open, otherwise the save question's answer or the session's error
// code. After either failure the recent files and the settings are left as they were.
int OpenTheFile(const std::string& path) {
  if (const int answer = WritePieceIfAppropriate(); answer != 0) return answer;
  // The session loads the piece, makes it current when the follower takes it and tells the
  // failures through the seam's showMessage.
  const int code = OpenPiece(FileSpec::ForPath(path));
  if (code != 0) {
    ManageMenusAndButtons();
    return code;
  }
  LOGf("Opened %s", path.c_str());
  // What loading derived (automatic quantization marks the settings changed) is derived again at
  // every load: only what the user changes from here on is worth the save question.
  gPiece->settingsChanged = gPiece->markersChanged = false;
  // The message concerns pieces with special signal points while the matching remote control
  // setting is negative. Its "don't show again" answer is held in a variable outside the settings,
  // so it lasts for this run only.
  if (gGlobalSettings.remoteControls[kSpecialSignalRemoteControl] < 0 &&
      !gPiece->specialSignalPointsHandle.empty())
    DoMessageDontDoAgainDialog(6021, sgSpecialSignalMessageOff);
  SetUpCurrentView();
  // Comes before the save, so the file written already holds the new list. `path` may refer to an
  // element of sgFolderFiles, which is rebuilt here, so it must not be read after this call.
  RememberRecentFile(*gPiece);
  SaveSettingsNow();
  ForEachStrip([](StripWidget& s) { s.updateTitle(); });
  if (UiHooks().updateLocation) UiHooks().updateLocation();
  ManageMenusAndButtons();
  return 0;
}

int OpenRecentFile(int index) {
  if (gAction.load() != Resting) return gAction.load();
  if (index < 0 || index >= kNumberOfRecentFiles) return 1;
  // A copy, because OpenTheFile takes the path by reference and reorders the list that it comes
  // from.
  const RecentFile entry = gGlobalSettings.recentFiles[index];
  if (entry.fileSpec.name.empty()) return 1;
  return OpenTheFile(entry.fileSpec.path);
}

bool ProcessCommandLine(const std::string& commandLine) {
  if (commandLine.empty()) return false;
  LOGf("Command line: <%s>", commandLine.c_str());
  std::string path;
  if (commandLine[0] == '"') {
    const size_t close = commandLine.find('"', 1);
    // A quoted path runs up to the closing quote, or to the end when there is none. For "a b.mid"
    // in quotes the closing one is at 8, and the 7 characters from 1 on are the path.
    path = commandLine.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  } else {
    path = commandLine.substr(0, commandLine.find(' '));
  }
  if (path.size() > kMaxSettingsPathLength) {
    LOG("Command too long");
    return false;
  }
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  // A dot counts only in the last part of the path: dir.old/song has its dot at 3 and its slash at
  // 7, and so no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    LOG("Ignoring command arg with no extension");
    return false;
  }
  const QString extension = QString::fromStdString(path.substr(dot + 1)).toLower();
  if (extension != "mid" && extension != "smf") {
    LOG("Ignoring command arg with extension not mid or smf");
    return false;
  }
  OpenTheFile(path);
  ManageMenusAndButtons();
  // True means that an open was attempted; a failure has already been reported by then.
  return true;
}

// Returns false when the save question keeps the program running, and true when quitting is under
// way.
bool QuitProgram() {
  if (gReadyToQuit) return true;
  StopIfNecessary();
  // Cancel at the save question keeps the program and the piece. Any other answer lets the piece
  // go without asking again.
  if (WritePieceIfAppropriate() != 0) return false;
  if (gPiece) gPiece->settingsChanged = gPiece->markersChanged = false;
  for (int view = 0; view < 2; ++view)
    if (gWindow[view]) gGlobalSettings.windowMaximized[view] = gWindow[view]->isMaximized();
  // An open piece that the recent list lacks is remembered for the next start.
  if (gPiece && gGlobalSettings.recentFiles[0].fileSpec.name.empty()) RememberRecentFile(*gPiece);
  // Set before the windows and the piece go, so that a second request returns at once and
  // ManageMenusAndButtons does nothing more. The maximized states were read above, while the
  // windows were still showing.
  gReadyToQuit = true;
  SaveSettingsNow();
  ClosePiece();
  for (MainWindow* w : gWindow)
    if (w) w->hide();
  QApplication::quit();
  return true;
}
