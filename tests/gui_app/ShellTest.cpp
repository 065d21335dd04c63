// The shell: opening and closing pieces with their messages and the recent-files list, the command
// line, the keyboard commands, the menus' states, quitting, messages and help through their seams.
#include <gtest/gtest.h>

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QStatusBar>

#include "GuiFixture.h"
#include "GuiStrings.h"
#include "ModalDialog.h"
#include "WinMenus.h"
#include "playback/Session.h"
#include "playback/StripActions.h"

using ShellTest = GuiTest;

namespace {
// Finds an action by its status tip, since the help text is the one property that ties an action
// to its command id. The search covers the whole object tree below the current window, submenus
// included, and gives the first match or nullptr. Because it asks for the current window at each
// call, a result fetched before a view switch belongs to the other window and has to be fetched
// again.
QAction* MenuAction(int id) {
  for (QAction* a : CurrentWindow()->findChildren<QAction*>())
    if (a->statusTip() == QString::fromUtf8(MenuHelpText(id))) return a;
  return nullptr;
}
}  // namespace

TEST_F(ShellTest, OpeningAPieceUpdatesTheMenusTheStripAndTheRecentFiles) {
  // Checked with ASSERT because the lines below dereference the result; a changed help text would
  // otherwise crash the test instead of failing it.
  ASSERT_NE(MenuAction(kCmdClose), nullptr);
  EXPECT_FALSE(MenuAction(kCmdClose)->isEnabled());
  EXPECT_FALSE(MenuAction(kCmdPlayFile)->isEnabled());
  const std::string path = smallPiece();
  ASSERT_EQ(OpenTheFile(path), 0);
  ASSERT_TRUE(gPiece);
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(MenuAction(kCmdClose)->isEnabled());
  EXPECT_TRUE(MenuAction(kCmdPlayFile)->isEnabled());
  EXPECT_FALSE(MenuAction(kCmdPlayAndFollow)->isEnabled());  // no input connected
  EXPECT_EQ(strip().buttonCondition(4), kButtonUp);
  // The strip and the recent-files list get different titles for the same piece: "Small Piece"
  // here, but "small" in the list entry checked below.
  EXPECT_EQ(strip().readoutText(4), "Small Piece");
  EXPECT_EQ(gGlobalSettings.recentFiles[0].fileSpec.path, path);
  EXPECT_EQ(gGlobalSettings.recentFiles[0].title, "small");
  // Playing: Close and the file list wait.
  DoMenuCommand(kCmdPlayFile);
  EXPECT_EQ(gAction.load(), PlayingDumb);
  EXPECT_FALSE(MenuAction(kCmdClose)->isEnabled());
  // Playing has to end before the piece is closed, since Close is disabled as long as gAction is
  // PlayingDumb.
  DoMenuCommand(kCmdStop);
  ClosePiece();
  EXPECT_FALSE(gPiece);
  EXPECT_EQ(strip().readoutText(4), "");
  EXPECT_FALSE(MenuAction(kCmdClose)->isEnabled());
}

TEST_F(ShellTest, AFailedLoadShowsItsMessageAndKeepsTheOpenPiece) {
  ASSERT_EQ(OpenTheFile(smallPiece()), 0);
  // The raw address is kept for comparison only. If a failed load replaced the piece, even with an
  // equal one, the pointer would differ.
  Piece* before = gPiece.get();
  const std::string missing = folder.filePath("missing.mid").toStdString();
  EXPECT_EQ(OpenTheFile(missing), 1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], GuiString(6004));
  EXPECT_EQ(gPiece.get(), before);
  QFile junk(folder.filePath("junk.mid"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("this is not a MIDI file at all");
  // Closing flushes the text to disk; without it OpenTheFile could meet an empty file instead of
  // one with the wrong content.
  junk.close();
  // A missing file must give exactly 1, whereas for unreadable content just a non-zero result is
  // required, together with one more message.
  EXPECT_NE(OpenTheFile(junk.fileName().toStdString()), 0);
  EXPECT_EQ(messages.size(), 2u);
  EXPECT_EQ(gPiece.get(), before);
  // The one successful load fills entry 0. Had a failed file been put at the top, the good entry
  // would have moved down to 1, so an empty name here rules that out too.
  EXPECT_EQ(gGlobalSettings.recentFiles[1].fileSpec.name, "");  // failures never enter the list
}

TEST_F(ShellTest, RecentFilesMoveToTheTopAndTheOldestDropsOut) {
  std::vector<std::string> paths;
  for (int i = 0; i < 11; ++i) paths.push_back(smallPiece(("piece" + std::to_string(i) + ".mid").c_str(), 2));
  // The eleventh file is written but not opened yet. After ten openings the newest is first, so
  // entry i holds paths[9 - i], and paths[0] sits in the last place.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(OpenTheFile(paths[i]), 0);
  EXPECT_EQ(gGlobalSettings.recentFiles[0].fileSpec.path, paths[9]);
  EXPECT_EQ(gGlobalSettings.recentFiles[9].fileSpec.path, paths[0]);
  // Reopening the second entry moves it up; the list keeps its length.
  ASSERT_EQ(OpenRecentFile(1), 0);
  EXPECT_EQ(gGlobalSettings.recentFiles[0].fileSpec.path, paths[8]);
  EXPECT_EQ(gGlobalSettings.recentFiles[1].fileSpec.path, paths[9]);
  // Moving an entry must remove it from its old place. If reopening paths[8] added a second copy
  // instead, paths[0] would have been pushed out here.
  EXPECT_EQ(gGlobalSettings.recentFiles[9].fileSpec.path, paths[0]);
  // An eleventh file drops the oldest.
  ASSERT_EQ(OpenTheFile(paths[10]), 0);
  EXPECT_EQ(gGlobalSettings.recentFiles[0].fileSpec.path, paths[10]);
  for (const RecentFile& f : gGlobalSettings.recentFiles) EXPECT_NE(f.fileSpec.path, paths[0]);
  // The file list's entries open them.
  DoMenuCommand(kCmdRecentFileBase + 3);
  // The list now runs 10, 8, 9, 7 and so on down to 1. Offset 3 opening paths[9], the third entry,
  // shows that the command ids count from one while the array counts from zero.
  EXPECT_EQ(gPiece->fileSpec.path, paths[9]);
}

TEST_F(ShellTest, TheMidiFolderFilesAreInTheFileList) {
  QDir(folder.path()).mkdir("midi");
  const std::string path = folder.filePath("midi/folder piece.mid").toStdString();
  ASSERT_TRUE(WriteSmallPiece(path, 2));
  gGlobalSettings.midiFolder = folder.filePath("midi").toStdString();
  // The file list is rebuilt on request, so changing the folder setting alone would leave the old
  // entries. No piece has been opened in this test, hence the folder's one file is the only entry.
  SetRecentFileMenuItems();
  const QList<QAction*> entries = CurrentWindow()->menus().fileList->actions();
  ASSERT_EQ(entries.size(), 1);
  EXPECT_EQ(entries[0]->text(), "folder piece.mid");
  // Triggering the action takes the same path as a user's choice in the menu, so the connection
  // between entry and file is tested as well as its text.
  entries[0]->trigger();
  ASSERT_TRUE(gPiece);
  EXPECT_EQ(gPiece->fileSpec.path, path);
}

TEST_F(ShellTest, CommandLineCases) {
  const std::string plain = smallPiece("plain.mid");
  const std::string capitals = smallPiece("CAPITALS.MID");
  const std::string blank = smallPiece("with blank.mid");
  const std::string kar = smallPiece("song.kar");
  struct Case {
    std::string line;
    bool opens;
    std::string file;
  };
  // The extension decides in either letter case, so .MID opens and .kar does not, although
  // song.kar exists. A path with a blank needs its quotes.
  const Case cases[] = {
      {"", false, ""},
      {plain, true, "plain.mid"},
      {capitals, true, "CAPITALS.MID"},
      {kar, false, ""},
      {"\"" + blank + "\"", true, "with blank.mid"},
      {blank, false, ""},  // unquoted: only the part before the blank
      {folder.path().toStdString() + "/noextension", false, ""},
      {"/" + std::string(300, 'x') + ".mid", false, ""},  // too long
  };
  for (const Case& c : cases) {
    // The trace is cut to 80 characters so that the case with the 300-character name does not
    // flood a failure report.
    SCOPED_TRACE(c.line.substr(0, 80));
    // Each case has to start without a piece. One left over from the case before would make gPiece
    // non-null and spoil the check for the lines that must not open anything.
    if (gPiece) {
      gPiece->sendConcludingMidi = false;
      ClosePiece();
    }
    EXPECT_EQ(ProcessCommandLine(c.line), c.opens);
    EXPECT_EQ(gPiece != nullptr, c.opens);
    if (c.opens) {
      EXPECT_EQ(gPiece->fileSpec.name, c.file);
    }
  }
}

TEST_F(ShellTest, KeyboardCommands) {
  // The result tells whether the key was used. The third argument marks an automatic repeat from a
  // key held down.
  EXPECT_FALSE(HandleKeyDown(Qt::Key_Space, Qt::NoModifier, false));  // no piece: nothing
  ASSERT_EQ(OpenTheFile(smallPiece("keys.mid", 4)), 0);
  // Space posts Play and Follow when stopped and Stop when playing; a repeat does nothing.
  EXPECT_TRUE(HandleKeyDown(Qt::Key_Space, Qt::NoModifier, false));
  // Space only queues a command. The test takes it out of the queue itself, so nothing starts to
  // play, and the empty queue after the repeat proves that the repeat posted nothing.
  EXPECT_EQ(RemoteCommandCount(), 1);
  int32_t argument = 0;
  EXPECT_EQ(GetRemoteCommand(&argument), kRemotePlayAndFollow);
  EXPECT_TRUE(HandleKeyDown(Qt::Key_Space, Qt::NoModifier, true));
  EXPECT_EQ(RemoteCommandCount(), 0);
  // Bars: Right moves to the next bar start, Shift extends the selection, Left comes back.
  EXPECT_TRUE(HandleKeyDown(Qt::Key_Right, Qt::NoModifier, false));
  // Bars in this piece last 2000 ms, so the bar starts are 0, 2000, 4000 and so on.
  EXPECT_EQ(gMusicTime.load(), 2000);
  EXPECT_TRUE(HandleKeyDown(Qt::Key_Right, Qt::ShiftModifier, false));
  EXPECT_EQ(gMusicTime.load(), 2000);
  // With Shift the start of the selection stays at 2000 and only its end moves on by a bar.
  EXPECT_EQ(gSelectionEnd.load(), 4000);
  EXPECT_TRUE(HandleKeyDown(Qt::Key_Left, Qt::NoModifier, false));  // a selection collapses to its start
  EXPECT_EQ(gMusicTime.load(), 2000);
  EXPECT_EQ(gSelectionEnd.load(), 2000);
  // With the selection already collapsed, Left now really moves, from 2000 to the bar start at 0.
  EXPECT_TRUE(HandleKeyDown(Qt::Key_Left, Qt::NoModifier, false));
  EXPECT_EQ(gMusicTime.load(), 0);
  EXPECT_TRUE(HandleKeyDown(Qt::Key_End, Qt::NoModifier, false));
  EXPECT_EQ(gMusicTime.load(), gPiece->endTime);
  EXPECT_TRUE(HandleKeyDown(Qt::Key_Home, Qt::NoModifier, false));
  EXPECT_EQ(gMusicTime.load(), 0);
  // While playing only Space counts.
  DoMenuCommand(kCmdPlayFile);
  ASSERT_EQ(gAction.load(), PlayingDumb);
  // False means that the key was not used; the position must not be moved by hand while playing
  // advances it.
  EXPECT_FALSE(HandleKeyDown(Qt::Key_End, Qt::NoModifier, false));
  EXPECT_TRUE(HandleKeyDown(Qt::Key_Space, Qt::NoModifier, false));
  // The posted Stop is removed here without being carried out, so the piece is still playing until
  // the menu command below stops it.
  EXPECT_EQ(GetRemoteCommand(&argument), kRemoteStop);
  // Accelerators of the menu bar go through DoMenuCommand.
  DoMenuCommand(kCmdStop);
  EXPECT_EQ(gAction.load(), Resting);
}

TEST_F(ShellTest, CommandsOfLaterVersionsSaySoAndUnknownIdsAreIgnored) {
  ASSERT_EQ(OpenTheFile(smallPiece()), 0);
  for (int id : {kCmdJumpTo, kCmdFollowing, kCmdMidiSetup, kCmdUndo, 5377, 6700}) {
    // Cleared for each id, so that the count of one below belongs to this command alone.
    messages.clear();
    DoMenuCommand(id);
    ASSERT_EQ(messages.size(), 1u) << id;
    EXPECT_NE(messages[0].find("is not built yet"), std::string::npos) << messages[0];
  }
  messages.clear();
  // These ids must pass without a message, not even the one about commands that are not built yet.
  for (int id : {0, 255, 516, 7424, 9999}) DoMenuCommand(id);
  EXPECT_TRUE(messages.empty());
  // While playing, the preferences that change what plays are not opened; the display ones are.
  DoMenuCommand(kCmdPlayFile);
  ASSERT_EQ(gAction.load(), PlayingDumb);
  for (int id : {kCmdFollowing, kCmdTracks, kCmdTranspose, kCmdLoopAndMetronome, kCmdRemoteControls,
                 kCmdMidiSetup, kCmdMidiKeyboard})
    DoMenuCommand(id);
  // The same commands gave a message while resting, so silence here means that they were turned
  // away before reaching it.
  EXPECT_TRUE(messages.empty());
  DoMenuCommand(kCmdGeneralDisplay);
  EXPECT_EQ(messages.size(), 1u);
  // Left playing, the piece would carry its state into the fixture's clean-up.
  DoMenuCommand(kCmdStop);
}

TEST_F(ShellTest, ViewsMenuSwitchesWindowsAndKeepsKeyboardAndMixerExclusive) {
  // Both settings are written directly, so the test starts with the keyboard shown whatever the
  // defaults are. Showing the mixer must then hide the keyboard.
  gGlobalSettings.showKeyboard = true;
  gGlobalSettings.showMixer = false;
  DoMenuCommand(kCmdShowMixer);
  EXPECT_TRUE(gGlobalSettings.showMixer);
  EXPECT_FALSE(gGlobalSettings.showKeyboard);
  EXPECT_TRUE(MenuAction(kCmdShowMixer)->isChecked());
  EXPECT_FALSE(MenuAction(kCmdShowKeyboard)->isChecked());
  DoMenuCommand(kCmdToggleView);
  EXPECT_EQ(gGlobalSettings.viewType, 1);
  // The toggle has made the piano roll's window current, so MenuAction now looks in that window's
  // menus. The strip button for the keyboard has to agree with the menu entry.
  EXPECT_FALSE(MenuAction(kCmdShowKeyboard)->isEnabled());
  EXPECT_EQ(strip().buttonCondition(16), kButtonDisabled);
  DoMenuCommand(kCmdShowKeyboard);  // nothing in the piano roll
  EXPECT_FALSE(gGlobalSettings.showKeyboard);
  DoMenuCommand(kCmdNotationView);
  EXPECT_EQ(gGlobalSettings.viewType, 0);
}

TEST_F(ShellTest, QuittingWithCancelAtTheSaveQuestionKeepsTheProgramAndThePiece) {
  ASSERT_EQ(OpenTheFile(smallPiece()), 0);
  // A changed piece is what brings up the save question; the fixture takes its reply from answers,
  // which must therefore be filled before the call.
  gPiece->settingsChanged = true;
  answers = {kSaveAnswerCancel};
  // Cancel must stop the whole quitting sequence: the call returns false, gReadyToQuit stays unset
  // and the piece remains open.
  EXPECT_FALSE(QuitProgram());
  EXPECT_FALSE(gReadyToQuit);
  ASSERT_TRUE(gPiece);
  ASSERT_EQ(dialogs.back(), 2014);
  EXPECT_EQ(messages.back(), GuiString(2014));
  // Closing asks too; Don't Save closes.
  answers = {kSaveAnswerDiscard};
  ClosePiece();
  EXPECT_FALSE(gPiece);
}

TEST_F(ShellTest, MessagesThroughTheSeam) {
  EXPECT_EQ(DisplayError(6028), 1);
  EXPECT_EQ(messages.back(),
            "Sonaverde can only run on a computer with a screen displaying at least 640 x 480. Therefore, "
            "Sonaverde will have to quit.");
  // The fixture notes the id of each dialog shown: 2200 for an error, 2300 for OK and Cancel, 2400
  // for the one with the tick box, and 0 for the plain message box.
  EXPECT_EQ(dialogs.back(), 2200);
  answers = {2};
  EXPECT_EQ(winOKCancelDialog(6000), 2);
  EXPECT_EQ(dialogs.back(), 2300);
  bool dontShow = false;
  DoMessageDontDoAgainDialog(6021, dontShow);
  EXPECT_EQ(dialogs.back(), 2400);
  EXPECT_TRUE(dontShow);  // the answerer ticked the box
  const size_t shown = messages.size();
  // The flag goes in by reference and is now true, so the second call must return without showing
  // anything. The count taken before the call proves it.
  DoMessageDontDoAgainDialog(6021, dontShow);
  EXPECT_EQ(messages.size(), shown);
  // Texts are limited to 255 characters in the dialogs, 2047 in the message box.
  EXPECT_LE(MessageText(6060).size(), 255u);
  DisplayMessageBox(6060);
  EXPECT_EQ(dialogs.back(), 0);
  EXPECT_EQ(messages.back(), GuiString(6060));
}

TEST_F(ShellTest, HelpOpensItsPageFallsBackToTheIndexAndReportsAMissingInstallation) {
  QDir(folder.path()).mkpath("help/Pages/10Preferences");
  // Creates empty files, since for choosing a page only its existence matters. The ASSERT leaves
  // just this lambda on failure, which is allowed because it returns nothing.
  auto touch = [&](const char* name) {
    QFile f(folder.filePath(QString("help/") + name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  };
  touch("Index.html");
  touch("Pages/10Preferences/10aIndex.html");
  // The environment belongs to the whole test process, so the variable is removed again at the
  // end; otherwise later tests would look for help in a deleted folder.
  setenv("SONAVERDE_HELP_DIR", folder.filePath("help").toUtf8().constData(), 1);
  const QString log = folder.filePath("help.log");
  LogToFile(log.toStdString());
  DoHelp(3);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened.back().toLocalFile().endsWith("Pages/10Preferences/10aIndex.html"));
  DoHelp(7);  // Tracks: no page here, so the index
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_TRUE(opened.back().toLocalFile().endsWith("help/Index.html"));
  DoMenuCommand(kCmdHelpContact);  // topic 19: our own page, not a web address
  EXPECT_TRUE(opened.back().isLocalFile());
  // With the index gone the fallback has nothing to open either. The count of opened pages then
  // stays at 3 and a message appears instead.
  QFile::remove(folder.filePath("help/Index.html"));
  messages.clear();
  DoHelp(7);
  EXPECT_EQ(opened.size(), 3u);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(dialogs.back(), 0);
  // rfind with start position 0 can only match at the beginning, so this checks how the message
  // starts and leaves its remaining text open.
  EXPECT_EQ(messages[0].rfind("Sonaverde Help is not properly installed.", 0), 0u);
  // Log lines may still be buffered; flushing brings them into the file before it is read back.
  LogFlush();
  QFile logFile(log);
  ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
  const QString text = logFile.readAll();
  EXPECT_TRUE(text.contains("does not exist, using default help instead"));
  EXPECT_TRUE(text.contains("Generic help file"));
  unsetenv("SONAVERDE_HELP_DIR");
}

TEST_F(ShellTest, EveryCommandHasItsHelpTextAndTheStatusBarShowsIt) {
  for (const MenuDefinition& menu : MenuBarDefinition())
    for (const MenuEntry& e : menu.entries)
      if (e.id > 0) {
        // Neither a null pointer nor an empty text is accepted. MenuAction also depends on this,
        // because it finds its actions by these texts.
        EXPECT_TRUE(e.help && *e.help) << e.id;
      }
  EXPECT_STREQ(MenuHelpText(kCmdClose), "Close the current piece.");
  QAction* close = MenuAction(kCmdClose);
  ASSERT_NE(close, nullptr);
  // Sends the window the status tip that hovering over the entry would cause, so no mouse movement
  // is needed.
  close->showStatusText(CurrentWindow());
  EXPECT_EQ(CurrentWindow()->statusBar()->currentMessage(), "Close the current piece.");
  // Accelerators as the table writes them, with the working equivalents beside them.
  EXPECT_TRUE(MenuAction(kCmdHelp)->shortcuts().contains(QKeySequence("Ctrl+?")));
  EXPECT_TRUE(MenuAction(kCmdFollowing)->shortcuts().contains(QKeySequence("Alt+F")));
  // Qt shows the text after a tab in the menu's shortcut column. It is independent of shortcuts(),
  // so the two are checked separately.
  EXPECT_TRUE(MenuAction(kCmdFollowing)->text().endsWith("\tAlt+W"));
  EXPECT_EQ(MenuAction(kCmdPlayFile)->shortcut(), QKeySequence("Ctrl+L"));
}

TEST_F(ShellTest, AChangedSettingIsWrittenSoonAfterwards) {
  // This flag is global and shared with the other tests, so it is set for the length of this test
  // and put back at the end.
  gGlobalSettingsGood = true;
  const std::string file = SettingsFilePath(SettingsDirectory());
  ASSERT_EQ(OpenTheFile(smallPiece()), 0);
  // Removing the file first means that whatever is read below was written after the button press,
  // not when the piece was opened.
  QFile::remove(QString::fromStdString(file));
  ButtonSuccessfullyPressed(8);  // the metronome
  ASSERT_TRUE(gGlobalSettings.metronomeOn);
  // The press itself need not write anything; the file is written during house cleaning. The wait
  // is counted in passes, so the test does not depend on the clock.
  for (int pass = 0; pass < 260; ++pass) ShellHouseCleaning();
  // Read into a fresh object, so that the values checked can only come from the file and not from
  // the settings in memory.
  GlobalSettings read;
  ASSERT_TRUE(ReadGlobalSettings(read, SettingsEnvironment{}, SettingsDirectory()));
  EXPECT_TRUE(read.metronomeOn);
  EXPECT_EQ(read.recentFiles[0].title, "small");
  gGlobalSettingsGood = false;
}

TEST_F(ShellTest, TheOpenCommandAndADroppedFileOpenThePiece) {
  const std::string path = smallPiece("chosen.mid");
  // Stands in for the file dialog. It captures path by reference, so path must live until the Open
  // command has run.
  SetOpenFileAnswerer([&] { return path; });
  DoMenuCommand(kCmdOpen);
  ASSERT_TRUE(gPiece);
  EXPECT_EQ(gPiece->fileSpec.path, path);
  // A .mid file dropped on the window.
  const std::string dropped = smallPiece("dropped.mid");
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dropped))});
  // The event only borrows the mime data, which therefore has to outlive both the drag and the
  // drop.
  QDragEnterEvent enter(QPoint(100, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // Cleared beforehand so that isAccepted() reports the window's own decision and not the state
  // the event was created with.
  enter.setAccepted(false);
  QApplication::sendEvent(CurrentWindow(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(100, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(CurrentWindow(), &drop);
  EXPECT_EQ(gPiece->fileSpec.path, dropped);
  // Other files are refused at the door.
  QMimeData text;
  text.setUrls({QUrl::fromLocalFile(folder.filePath("notes.txt"))});
  QDragEnterEvent refused(QPoint(100, 200), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  refused.setAccepted(false);
  QApplication::sendEvent(CurrentWindow(), &refused);
  EXPECT_FALSE(refused.isAccepted());
}

TEST_F(ShellTest, AClickClosesTheAboutBoxButNotTheSplash) {
  auto clickOn = [](QWidget* w) {
    // The press alone is enough, no release follows. sendEvent delivers it before returning, so
    // the result can be checked at once.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
  };
  // The argument true asks for the splash, which stays open after a click and goes away only
  // through CloseAboutBox. The box from the menu closes on the click itself.
  AboutBox(true);
  ASSERT_NE(CurrentAboutBox(), nullptr);
  clickOn(CurrentAboutBox());
  EXPECT_NE(CurrentAboutBox(), nullptr);
  CloseAboutBox();
  EXPECT_EQ(CurrentAboutBox(), nullptr);
  DoMenuCommand(kCmdAbout);
  ASSERT_NE(CurrentAboutBox(), nullptr);
  EXPECT_EQ(CurrentAboutBox()->size(), AboutBoxWindow::pictureSize());
  clickOn(CurrentAboutBox());
  EXPECT_EQ(CurrentAboutBox(), nullptr);
  QApplication::processEvents();
}

TEST_F(ShellTest, RemoteCommandsWaitWhileAModalDialogIsOpen) {
  ASSERT_EQ(OpenTheFile(smallPiece()), 0);
  PostRemoteCommand(kRemotePlayFile, 0);
  {
    // The scope counts as an open dialog from here to its closing brace. The command must stay
    // queued through all twenty passes, neither carried out nor dropped, and one pass afterwards
    // is enough to start it.
    ModalScope dialog;
    for (int pass = 0; pass < 20; ++pass) ShellHouseCleaning();
    EXPECT_EQ(gAction.load(), Resting);
    EXPECT_EQ(RemoteCommandCount(), 1);
  }
  ShellHouseCleaning();
  EXPECT_EQ(gAction.load(), PlayingDumb);
}

TEST_F(ShellTest, AWindowIsHeldAtItsViewsSmallestClientArea) {
  for (int view : {0, 1}) {
    SCOPED_TRACE(view);
    MainWindow* w = gWindow[view];
    w->show();
    w->resize(400, 150);
    // The size limits take effect on a shown window once its pending events are handled, so the
    // measurements have to come after this.
    QApplication::processEvents();
    EXPECT_GE(w->centralWidget()->width(), 945);
    // The status bar counts as part of the client area, so its height is added to the central
    // widget's before comparing with 281 for notation or 418 for the piano roll.
    EXPECT_GE(w->centralWidget()->height() + MainWindow::kStatusBarHeight, view == 0 ? 281 : 418);
    w->hide();
  }
}
