/*
 * Turns a snapshot of the program's state into the states of menu items, strip buttons and remote
 * commands, without touching any window. ComputeMenuStates takes one of two branches, piece open
 * or no piece, mostly through Applier::set, then fills in what both share. Both branches must list
 * the same menu commands, because an item left out keeps its former state. The last lines copy
 * results computed earlier, so they have to stay at the end.
 */
#include "MenuStates.h"

#include "MenuCommands.h"

namespace {

// A menu item, a strip button and a remote command that share one rule. Any of them may be absent
// (command 0, button -1, remote -1).
struct Applier {
  // Refers to the result being built, which is why the const set can still write to it.
  MenuStates& out;
  // Disabled wins over pressed for a button, while the menu item records both. With action 2, for
  // example, Play and Follow is checked and disabled in the menu, and its button shows
  // kButtonDisabled.
  void set(int command, int button, int remote, bool pressed, bool enabled) const {
    if (command) out.items[command] = MenuItemState{enabled, pressed};
    if (button >= 0) out.buttons[button] = !enabled ? kButtonDisabled : pressed ? kButtonOn : kButtonUp;
    if (remote >= 0) out.remotes[remote] = enabled;
  }
};

}  // namespace

MenuStates ComputeMenuStates(const MenuStateInputs& in) {
  MenuStates out;
  // Must come before the rules: a remote command that no rule below assigns stays accepted.
  out.remotes.fill(true);  // the count-off and the special signal are always accepted
  const Applier a{out};
  const bool running = in.action != 0;
  const int mode = in.followingMode;

  if (in.pieceOpen) {
    // While something else runs, Rewind is offered even at the start; when idle it needs a
    // position past the start.
    a.set(kCmdRewind, 0, kRemoteRewind, in.action == 6, in.action != 6 && (running || !in.atStart));
    // A pending loop restart has to be stoppable too, even when action is 0.
    a.set(kCmdStop, 1, kRemoteStop, false, running || in.loopRestartPending);
    // At the end of the piece, starting is still possible when a loop region can be played; Fast
    // Forward below has no such exception.
    a.set(kCmdPlayAndFollow, 2, kRemotePlayAndFollow, in.action == 2,
          in.input && in.output && in.action != 2 && (running || !in.atEnd || in.loopable));
    a.set(kCmdFastForward, 3, kRemoteFastForward, in.action == 5,
          in.output && in.action != 5 && (running || !in.atEnd));
    a.set(kCmdPlayFile, 4, kRemotePlayFile, in.action == 3,
          in.output && in.action != 3 && (running || !in.atEnd || in.loopable));
    a.set(kCmdPlayBackPerformance, 5, kRemotePerformancePlayback, in.action == 4,
          in.output && in.action != 4 && in.action != 2 && in.performanceRecorded);
    a.set(kCmdPreview, 6, kRemotePreview, in.action == 1, !running && in.output && !in.atEnd);
    a.set(kCmdJumpTo, -1, -1, false, true);
    a.set(kCmdJumpBack, -1, kRemoteJumpBack, false, running || !in.atStart);
    a.set(kCmdJumpAhead, -1, kRemoteJumpAhead, false, running || !in.atEnd);
    a.set(kCmdJumpAgain, -1, kRemoteJumpAgain, false, true);
    a.set(kCmdAllNotesOff, -1, kRemoteAllNotesOff, false, !running);
    a.set(kCmdMidiReset, -1, -1, false, !running);
    // The Loop button stays shown on while playing with the loop on.
    a.set(kCmdLoopAndMetronome, 7, kRemoteLoopMode, in.loopOn, !running);
    // Must follow the call above, which has just set the button to kButtonDisabled because
    // something is running. The menu item and the remote command stay disabled.
    if (running && in.loopOn) out.buttons[7] = kButtonOn;
    for (int command :
         {kCmdFollowing, kCmdTracks, kCmdTranspose, kCmdMidiSetup, kCmdMidiKeyboard, kCmdRemoteControls})
      a.set(command, -1, -1, false, !running);
    a.set(kCmdPieceDisplay, -1, -1, false, true);
    a.set(kCmdPreviousPage, 20, kRemotePreviousPage, false, !running && in.canPageBack);
    a.set(kCmdNextPage, 21, kRemoteNextPage, false, !running && in.canPageAhead);
    a.set(kCmdFileList, -1, -1, false, !running);
    a.set(kCmdClose, -1, -1, false, !running);
    // Command 0 means there is no menu item. With mode 1 and nothing running, button 14 is on and
    // 13 and 15 are up; while running all three are disabled.
    for (int i = 0; i < 3; ++i) a.set(0, 13 + i, kRemoteLearnMode + i, mode == i, !running);

    if (in.secondDisplayTrack) {
      const bool both = in.followedTracks == 2;
      // Does not use set, since the chosen hand must stay shown on during playing. The remote
      // command is accepted only when it would change the choice: with the left hand followed and
      // nothing running, left is refused, both and right are accepted.
      auto hand = [&](int button, int remote, bool pressed, bool remoteOn) {
        out.buttons[button] = pressed ? kButtonOn : running ? kButtonDisabled : kButtonUp;
        out.remotes[remote] = remoteOn;
      };
      hand(10, kRemoteLeftHand, in.followsLeftHand, !running && !in.followsLeftHand);
      hand(11, kRemoteBothHands, both, !running && in.followedTracks == 1);
      hand(12, kRemoteRightHand, in.followsRightHand, !running && !in.followsRightHand);
    } else {
      for (int b = 10; b <= 12; ++b) out.buttons[b] = kButtonDisabled;
      // Relies on the hand commands having consecutive numbers, left first and right last.
      for (int r = kRemoteLeftHand; r <= kRemoteRightHand; ++r) out.remotes[r] = false;
    }
  } else {
    a.set(kCmdFileList, -1, -1, false, true);
    a.set(kCmdClose, -1, -1, false, false);
    a.set(kCmdPreviousPage, 20, kRemotePreviousPage, false, false);
    a.set(kCmdNextPage, 21, kRemoteNextPage, false, false);
    a.set(kCmdRewind, 0, kRemoteRewind, false, false);
    a.set(kCmdStop, 1, kRemoteStop, false, false);
    a.set(kCmdPlayAndFollow, 2, kRemotePlayAndFollow, false, false);
    a.set(kCmdFastForward, 3, kRemoteFastForward, false, false);
    a.set(kCmdPlayFile, 4, kRemotePlayFile, false, false);
    a.set(kCmdPlayBackPerformance, 5, kRemotePerformancePlayback, false, false);
    a.set(kCmdPreview, 6, kRemotePreview, false, false);
    a.set(kCmdJumpTo, -1, -1, false, false);
    a.set(kCmdJumpBack, -1, kRemoteJumpBack, false, false);
    a.set(kCmdJumpAhead, -1, kRemoteJumpAhead, false, false);
    a.set(kCmdJumpAgain, -1, kRemoteJumpAgain, false, false);
    a.set(kCmdAllNotesOff, -1, kRemoteAllNotesOff, false, true);
    a.set(kCmdMidiReset, -1, -1, false, true);
    for (int command : {kCmdRemoteControls, kCmdMidiSetup, kCmdMidiKeyboard})
      a.set(command, -1, -1, false, true);
    for (int command : {kCmdFollowing, kCmdPieceDisplay, kCmdTracks, kCmdTranspose})
      a.set(command, -1, -1, false, false);
    a.set(kCmdLoopAndMetronome, 7, kRemoteLoopMode, false, false);
    for (int b = 10; b <= 12; ++b) out.buttons[b] = kButtonDisabled;
    for (int r = kRemoteLeftHand; r <= kRemoteRightHand; ++r) out.remotes[r] = false;
    // Without a piece the mode can be chosen regardless of action.
    for (int i = 0; i < 3; ++i) {
      out.buttons[13 + i] = mode == i ? kButtonOn : kButtonUp;
      out.remotes[kRemoteLearnMode + i] = true;
    }
  }

  // Always.
  for (int r : {kRemoteNotationView, kRemotePianoRollView, kRemoteMixerKeyboard, kRemoteSyncSongPosition})
    out.remotes[r] = in.pieceOpen;
  out.buttons[8] = in.metronomeOn ? kButtonOn : kButtonUp;
  out.remotes[kRemoteMetronome] = true;
  out.buttons[9] = in.muteAccompaniment ? kButtonOn : kButtonUp;
  out.remotes[kRemoteMuteAccompaniment] = true;
  const bool notation = in.viewType == 0;
  // Keyboard and mixer belong to the notation view; in the piano roll their buttons are disabled,
  // but the menu items keep their check marks.
  out.buttons[16] = !notation ? kButtonDisabled : in.showKeyboard ? kButtonOn : kButtonUp;
  out.buttons[17] = !notation ? kButtonDisabled : in.showMixer ? kButtonOn : kButtonUp;
  out.buttons[18] = kButtonDisabled;
  out.buttons[19] = kButtonUp;
  out.items[kCmdShowKeyboard] = MenuItemState{notation, in.showKeyboard};
  out.items[kCmdShowMixer] = MenuItemState{notation, in.showMixer};
  out.items[kCmdNotationView] = MenuItemState{true, notation};
  out.items[kCmdPianoRollView] = MenuItemState{true, !notation};
  out.remotes[kRemoteRestoreAndWait] = in.pieceOpen && in.action == 2 && mode == 2;
  // The sync commands follow the rules already worked out above for Play and Follow and for Stop.
  out.remotes[kRemoteSyncStart] = out.remotes[kRemotePlayAndFollow];
  out.remotes[kRemoteSyncContinue] = out.remotes[kRemotePlayAndFollow];
  out.remotes[kRemoteSyncStop] = out.remotes[kRemoteStop];
  out.followingNow = in.pieceOpen && in.action == 2;
  return out;
}
