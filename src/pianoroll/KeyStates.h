// What each key of the on-screen keyboard shows: the keys the soloist holds, the solo notes the
// program expects now, the solo notes sounding while a file plays, the keys outside the user's MIDI
// keyboard. Rebuilt at every draw from a snapshot of the transport, the live input and the piece.
//
// ComputeKeyStates is a pure function of its snapshot; TakeKeyboardSnapshot reads the program's
// globals and runs on the user-interface thread, like the drawing.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

#include "piece/Piece.h"

enum KeyState : int8_t {
  kKeyHidden = -1,       // no key, or an expected note that is not to be shown
  kKeyPlain = 0,         // nothing to show
  kKeyOutOfRange = 1,    // outside the MIDI keyboard's lowest and highest note: gray
  kKeyExpected = 2,      // the soloist is expected to play this note now: red
  kKeyHeldPlayback = 3,  // held while a performance plays back: light
  kKeyHeld = 4,          // held by the soloist: blue
  kKeySounding = 5,      // a solo note sounding during Preview, Play File, Fast Forward: green
};

// Long notes lose their highlight this much before their end, so repeated notes blink.
constexpr int32_t kEarlyReleaseMs = 50;

struct KeyboardSnapshot {
  int16_t action = 0;         // gAction
  int32_t followingMode = 2;  // 0 Learn, 1 Jam, 2 Perform
  const Piece* piece = nullptr;
  int32_t musicTime = 0;
  std::array<uint8_t, 128> keyPressed{};
  std::array<uint8_t, 128> keyVelocity{};
  int32_t lowestNote = 21;  // the user's MIDI keyboard
  int32_t highestNote = 108;
  int32_t waitForNextSoloTime = std::numeric_limits<int32_t>::max();
  int32_t waitForStartTime = -1;
  // The follower's not-yet-reached time while it holds for the soloist (kvGetDontGetToTime), else -1.
  // It is the music time + 1, except at the very start of a piece, where it holds at 0 itself.
  int32_t followerHoldTime = -1;
  int32_t performanceStart = 0;  // the playing performance's recorded span
  int32_t performanceEnd = 0;
};

struct KeyStates {
  std::array<int8_t, 128> state{};
  std::array<uint8_t, 128> velocity{};
  // The earliest music time at which the solo part's highlights change next (INT32_MAX = none);
  // only meaningful when `soloPartShown`.
  int32_t updateKeyboardTime = std::numeric_limits<int32_t>::max();
  bool soloPartShown = false;
};

KeyStates ComputeKeyStates(const KeyboardSnapshot& snapshot);

// The snapshot of the running program: gAction, GetMusicTime, the live input, the settings, the
// follower's wait state and the playing performance.
KeyboardSnapshot TakeKeyboardSnapshot();

// Computes the program's key states and publishes gUpdateKeyboardTime when the solo part was
// looked at. What the keyboard views call when they draw.
KeyStates CurrentKeyStates();

// Whether the follower holds for the soloist at music time t, given its not-yet-reached time.
constexpr bool FollowerWaitsAt(int32_t holdTime, int32_t t) {
  return holdTime >= 0 && (holdTime == t + 1 || (holdTime == 0 && t == 0));
}
// The follower's not-yet-reached time during Play and Follow, else -1.
int32_t FollowerHoldTime(int16_t action);

// A monitor's memory of its last keyboard refresh while playing.
struct KeyboardRefresh {
  int32_t time = -1;  // music time of the last refresh; -1 = none
  bool waiting = false;
};

// Whether a monitor must redraw the keyboard now, updating `last`. Playing (other than rewinding):
// when the music time moved and reached gUpdateKeyboardTime, or when the follower has come to wait
// for the soloist (its not-yet-reached time is the music time + 1), so the note it waits for turns
// red. At rest and while rewinding the memory is cleared. Live keys are not this function's
// business: the input sets gUpdateKeyboard for them.
bool KeyboardNeedsRefresh(int16_t action, int32_t musicTime, int32_t updateKeyboardTime, bool followerWaiting,
                          KeyboardRefresh& last);
