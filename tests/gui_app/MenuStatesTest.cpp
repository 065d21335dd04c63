// The menu and button manager's rules, as one table over the transport states and the conditions
// that change them, with and without a piece.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "MenuCommands.h"
#include "MenuStates.h"

namespace {

// With a piece, input and outputs, in the middle of the piece, a performance recorded.
MenuStateInputs Base(int action) {
  // Inputs not set here keep their defaults. The tests change single fields of this state, so a
  // different result comes from the changed field.
  MenuStateInputs in;
  in.pieceOpen = true;
  in.action = action;
  in.input = in.output = true;
  // Away from both ends, so neither jump is blocked by the position.
  in.atStart = in.atEnd = false;
  in.performanceRecorded = true;
  in.canPageBack = in.canPageAhead = true;
  return in;
}

std::string TransportButtons(const MenuStates& s) {
  std::string out;
  // One digit per button, in button order, so a whole row of conditions compares as a single
  // string. This holds while conditions are single digits; 4 is the disabled one.
  for (int b = 0; b <= 6; ++b) out += static_cast<char>('0' + s.buttons[b]);
  return out;
}

struct Row {
  const char* label;
  // A function rather than a value, so a row can start from the base state and change a field or
  // two in place.
  std::function<MenuStateInputs()> inputs;
  const char* buttons;  // conditions of buttons 0-6 (Rewind ... Preview)
  bool closeEnabled;
  bool allNotesOff;
  // Each of these two is compared with both the menu item and the remote.
  bool jumpBack, jumpAhead;
};

}  // namespace

// Each row computes the states once and checks buttons, remotes and menu items against the same
// string. In the resting row "0400000" the 4 at index 1 means that the Stop button, remote 1 and
// the Stop item are all disabled, and the other six are available.
TEST(MenuStates, TransportButtonsRemotesAndItemsFollowTheTable) {
  const Row rows[] = {
      {"resting", [] { return Base(0); }, "0400000", true, true, true, true},
      {"previewing", [] { return Base(1); }, "0000004", false, false, true, true},
      {"playing and following", [] { return Base(2); }, "0040044", false, false, true, true},
      {"playing the file", [] { return Base(3); }, "0000404", false, false, true, true},
      {"playing back", [] { return Base(4); }, "0000044", false, false, true, true},
      {"fast forwarding", [] { return Base(5); }, "0004004", false, false, true, true},
      {"rewinding", [] { return Base(6); }, "4000004", false, false, true, true},
      {"resting at the start",
       [] {
         auto in = Base(0);
         // The start takes away Rewind and Jump Back, and nothing else of the resting row.
         in.atStart = true;
         return in;
       },
       "4400000", true, true, false, true},
      {"resting at the end",
       [] {
         auto in = Base(0);
         // At the end there is nothing ahead to play, so Play and Follow, Fast Forward, Play File
         // and Preview go. Playing back the performance stays, since it depends on the recording.
         in.atEnd = true;
         return in;
       },
       "0444404", true, true, true, false},
      {"at the end with a loop to play",
       [] {
         auto in = Base(0);
         in.atEnd = true;
         // Both flags are set: the loop is on and can be played. That gives Play and Follow and
         // Play File back at the end, while Fast Forward and Preview stay disabled.
         in.loopOn = in.loopable = true;
         return in;
       },
       "0404004", true, true, true, false},
      {"a loop restart pending",
       [] {
         auto in = Base(0);
         // The action is still resting here, yet Stop is available, so that the coming restart can
         // be called off.
         in.loopRestartPending = true;
         return in;
       },
       "0000000", true, true, true, true},
      {"no input",
       [] {
         auto in = Base(0);
         // Only Play and Follow needs the input; the other buttons stay as in the resting row.
         in.input = false;
         return in;
       },
       "0440000", true, true, true, true},
      {"no output",
       [] {
         auto in = Base(0);
         // Without an output only Rewind is left, as it makes no sound.
         in.output = false;
         return in;
       },
       "0444444", true, true, true, true},
      {"no performance",
       [] {
         auto in = Base(0);
         in.performanceRecorded = false;
         return in;
       },
       "0400040", true, true, true, true},
      {"no piece",
       [] {
         // Starts from the defaults instead of the base state. The devices are set to present, so
         // the disabled buttons come from the lack of a piece and not from a lack of ports.
         MenuStateInputs in;
         in.input = in.output = true;
         return in;
       },
       "4444444", false, true, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const MenuStateInputs in = row.inputs();
    const MenuStates s = ComputeMenuStates(in);
    EXPECT_EQ(TransportButtons(s), row.buttons);
    // Remotes 0-6 and the Controls items share the buttons' rule.
    const int commands[7] = {kCmdRewind,      kCmdStop,     kCmdPlayAndFollow,
                             kCmdFastForward, kCmdPlayFile, kCmdPlayBackPerformance,
                             kCmdPreview};
    for (int b = 0; b <= 6; ++b) {
      // Any condition but 4 counts as available, so a button shown in another state still leaves
      // its remote and item enabled.
      EXPECT_EQ(s.remotes[b], row.buttons[b] != '4') << "remote " << b;
      EXPECT_EQ(s.items.at(commands[b]).enabled, row.buttons[b] != '4') << "item " << commands[b];
    }
    EXPECT_EQ(s.items.at(kCmdClose).enabled, row.closeEnabled);
    EXPECT_EQ(s.items.at(kCmdAllNotesOff).enabled, row.allNotesOff);
    EXPECT_EQ(s.remotes[kRemoteAllNotesOff], row.allNotesOff);
    // MIDI Reset has no column of its own, because it follows the same rule as All Notes Off:
    // available at rest, with or without a piece.
    EXPECT_TRUE(s.items.at(kCmdMidiReset).enabled == (row.allNotesOff));
    EXPECT_EQ(s.items.at(kCmdJumpBack).enabled, row.jumpBack);
    EXPECT_EQ(s.remotes[kRemoteJumpBack], row.jumpBack);
    EXPECT_EQ(s.items.at(kCmdJumpAhead).enabled, row.jumpAhead);
    EXPECT_EQ(s.remotes[kRemoteJumpAhead], row.jumpAhead);
    // Remotes 28-30 copy Play and Follow and Stop.
    EXPECT_EQ(s.remotes[kRemoteSyncStart], s.remotes[kRemotePlayAndFollow]);
    EXPECT_EQ(s.remotes[kRemoteSyncContinue], s.remotes[kRemotePlayAndFollow]);
    EXPECT_EQ(s.remotes[kRemoteSyncStop], s.remotes[kRemoteStop]);
    // Needs just an open piece, so it stays available during playing, unlike the start and
    // continue remotes beside it.
    EXPECT_EQ(s.remotes[kRemoteSyncSongPosition], in.pieceOpen);
    EXPECT_EQ(s.buttons[18], kButtonDisabled);
  }
}

TEST(MenuStates, PreferencesLoopAndPagesWhileRestingAndPlaying) {
  // 0 is resting and 3 is playing the file; the same inputs are used for both, so the differences
  // come from the action alone.
  for (int action : {0, 3}) {
    SCOPED_TRACE(action);
    auto in = Base(action);
    in.loopOn = true;
    const MenuStates s = ComputeMenuStates(in);
    const bool resting = action == 0;
    for (int id : {kCmdFollowing, kCmdTracks, kCmdTranspose, kCmdMidiSetup, kCmdMidiKeyboard,
                   kCmdRemoteControls, kCmdLoopAndMetronome, kCmdFileList})
      EXPECT_EQ(s.items.at(id).enabled, resting) << id;
    // The display settings are the exception among the preferences and can be opened during
    // playing too.
    EXPECT_TRUE(s.items.at(kCmdPieceDisplay).enabled);
    EXPECT_TRUE(s.items.at(kCmdLoopAndMetronome).checked);
    // The Loop button shows on, also while playing.
    EXPECT_EQ(s.buttons[7], kButtonOn);
    EXPECT_EQ(s.remotes[kRemoteLoopMode], resting);
    // The base state can page both ways, so the disabled page buttons in the second pass are due
    // to playing.
    EXPECT_EQ(s.buttons[20], resting ? kButtonUp : kButtonDisabled);
    EXPECT_EQ(s.buttons[21], resting ? kButtonUp : kButtonDisabled);
    EXPECT_EQ(s.remotes[kRemotePreviousPage], resting);
  }
  auto in = Base(0);
  // Now at rest, with one direction blocked: the button and its remote must both follow.
  in.canPageBack = false;
  EXPECT_EQ(ComputeMenuStates(in).buttons[20], kButtonDisabled);
  EXPECT_FALSE(ComputeMenuStates(in).remotes[kRemotePreviousPage]);
}

TEST(MenuStates, WithoutAPieceOnlyTheDeviceCommandsStayAvailable) {
  MenuStateInputs in;
  in.input = in.output = true;
  // Mode 1 must show as button 14 on, with 13 and 15 up. The mode can be chosen before a piece is
  // open, so the three mode remotes are available as well.
  in.followingMode = 1;
  const MenuStates s = ComputeMenuStates(in);
  EXPECT_TRUE(s.items.at(kCmdFileList).enabled);
  EXPECT_FALSE(s.items.at(kCmdClose).enabled);
  for (int id : {kCmdJumpTo, kCmdJumpBack, kCmdJumpAhead, kCmdJumpAgain, kCmdFollowing, kCmdPieceDisplay,
                 kCmdTracks, kCmdTranspose, kCmdLoopAndMetronome, kCmdPreviousPage, kCmdNextPage})
    EXPECT_FALSE(s.items.at(id).enabled) << id;
  for (int id : {kCmdAllNotesOff, kCmdMidiReset, kCmdRemoteControls, kCmdMidiSetup, kCmdMidiKeyboard})
    EXPECT_TRUE(s.items.at(id).enabled) << id;
  // These buttons act on a piece or its view, so they are disabled although both devices are
  // present.
  for (int b : {7, 10, 11, 12, 20, 21}) EXPECT_EQ(s.buttons[b], kButtonDisabled) << b;
  EXPECT_EQ(s.buttons[13], kButtonUp);
  EXPECT_EQ(s.buttons[14], kButtonOn);
  EXPECT_EQ(s.buttons[15], kButtonUp);
  for (int r : {kRemoteLearnMode, kRemoteJamMode, kRemotePerformMode}) EXPECT_TRUE(s.remotes[r]);
  for (int r : {kRemoteLeftHand, kRemoteBothHands, kRemoteRightHand, kRemoteNotationView,
                kRemotePianoRollView, kRemoteMixerKeyboard, kRemoteLoopMode, kRemoteJumpAgain})
    EXPECT_FALSE(s.remotes[r]) << r;
}

TEST(MenuStates, HandButtonsNeedASecondDisplayTrackAndRest) {
  struct HandRow {
    const char* label;
    bool second;
    int followed;
    bool left, right;
    int action;
    // Buttons show the present choice, remotes only what can still be chosen. With both hands
    // followed at rest the buttons read "020" and the remotes "101": the middle button is on and
    // its remote is off, as it would change nothing. During playing the choice stays visible,
    // "424", but no remote is available.
    const char* buttons;  // 10, 11, 12
    const char* remotes;  // 16, 17, 18
  };
  const HandRow rows[] = {
      {"one display track", false, 1, false, false, 0, "444", "000"},
      {"both followed", true, 2, false, false, 0, "020", "101"},
      {"left hand followed", true, 1, true, false, 0, "200", "011"},
      {"right hand followed", true, 1, false, true, 0, "002", "110"},
      {"both followed, playing", true, 2, false, false, 3, "424", "000"},
      {"left hand, playing", true, 1, true, false, 3, "244", "000"},
  };
  for (const HandRow& row : rows) {
    SCOPED_TRACE(row.label);
    auto in = Base(row.action);
    in.secondDisplayTrack = row.second;
    in.followedTracks = row.followed;
    in.followsLeftHand = row.left;
    in.followsRightHand = row.right;
    const MenuStates s = ComputeMenuStates(in);
    std::string buttons, remotes;
    for (int b = 10; b <= 12; ++b) buttons += static_cast<char>('0' + s.buttons[b]);
    // Relies on the three hand remotes having consecutive numbers, left, both, right, in the order
    // of the buttons.
    for (int r = kRemoteLeftHand; r <= kRemoteRightHand; ++r) remotes += s.remotes[r] ? '1' : '0';
    EXPECT_EQ(buttons, row.buttons);
    EXPECT_EQ(remotes, row.remotes);
  }
}

TEST(MenuStates, AlwaysRowsFollowTheSettingsAndTheView) {
  for (int view : {0, 1}) {
    SCOPED_TRACE(view);
    auto in = Base(0);
    in.viewType = view;
    // The metronome and keyboard are on while their neighbours keep the default, so buttons 8 and
    // 16 must show on and 9 and 17 up.
    in.metronomeOn = true;
    in.showKeyboard = true;
    const MenuStates s = ComputeMenuStates(in);
    EXPECT_EQ(s.buttons[8], kButtonOn);
    EXPECT_EQ(s.buttons[9], kButtonUp);
    // In the piano roll the button is disabled even though the keyboard setting is still true; the
    // view outranks the setting.
    EXPECT_EQ(s.buttons[16], view == 0 ? kButtonOn : kButtonDisabled);
    EXPECT_EQ(s.buttons[17], view == 0 ? kButtonUp : kButtonDisabled);
    EXPECT_EQ(s.items.at(kCmdShowKeyboard).enabled, view == 0);
    EXPECT_EQ(s.items.at(kCmdShowMixer).enabled, view == 0);
    EXPECT_EQ(s.items.at(kCmdNotationView).checked, view == 0);
    EXPECT_EQ(s.items.at(kCmdPianoRollView).checked, view == 1);
    EXPECT_TRUE(s.remotes[kRemoteMetronome]);
    EXPECT_TRUE(s.remotes[kRemoteMuteAccompaniment]);
  }
  // Restore and Wait: Play and Follow in Perform mode only.
  auto in = Base(2);
  // The rule needs the action and the mode together, so each is then changed in turn: mode 1
  // during Play and Follow, and last the resting state.
  in.followingMode = 2;
  EXPECT_TRUE(ComputeMenuStates(in).remotes[kRemoteRestoreAndWait]);
  EXPECT_TRUE(ComputeMenuStates(in).followingNow);
  in.followingMode = 1;
  EXPECT_FALSE(ComputeMenuStates(in).remotes[kRemoteRestoreAndWait]);
  EXPECT_FALSE(ComputeMenuStates(Base(0)).remotes[kRemoteRestoreAndWait]);
}
