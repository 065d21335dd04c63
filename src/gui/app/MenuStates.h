// Which menu items, control-strip buttons and remote commands are enabled, checked or shown on, as
// a plain function of the program's state, so the rules can be read and tested in one table. The
// menu and button manager (Shell.cpp) gathers the inputs and applies the result to the windows.
#pragma once

#include <array>
#include <map>

#include "shared/RemoteCommands.h"

constexpr int kNumberOfStripButtons = 22;

// Button conditions shared by the control strip and the mixer.
enum ButtonCondition : int {
  kButtonUp = 0,
  kButtonPressed = 1,
  kButtonOn = 2,
  kButtonPressedWhileOn = 3,
  kButtonDisabled = 4,
};

struct MenuStateInputs {
  bool pieceOpen = false;
  int action = 0;         // gAction
  bool input = false;     // a soloist input is usable
  bool output = false;    // output A or B is usable
  bool atStart = true;    // the position is 0
  bool atEnd = false;     // the position is the piece's end
  bool loopOn = false;    // the setting
  bool loopable = false;  // loopOn and a loop region is set
  bool loopRestartPending = false;
  bool performanceRecorded = false;
  bool canPageBack = false;  // the current view can show an earlier page
  bool canPageAhead = false;
  bool secondDisplayTrack = false;
  int followedTracks = 1;         // 1 or 2
  bool followsLeftHand = false;   // one track is followed and it is gLeftHandTrack
  bool followsRightHand = false;  // one track is followed and it is gRightHandTrack
  int followingMode = 2;
  bool metronomeOn = false;
  bool muteAccompaniment = false;
  bool showKeyboard = false;
  bool showMixer = false;
  int viewType = 0;  // 0 notation, 1 piano roll
};

struct MenuItemState {
  bool enabled = true;
  bool checked = false;
  bool operator==(const MenuItemState&) const = default;
};

struct MenuStates {
  std::map<int, MenuItemState> items;  // by command id; items not listed keep their state
  std::array<int, kNumberOfStripButtons> buttons{};
  std::array<bool, kMaxRemoteCommands> remotes{};
  // True when a piece is open and Play and Follow runs (the manager's answer).
  bool followingNow = false;
};

MenuStates ComputeMenuStates(const MenuStateInputs& in);
