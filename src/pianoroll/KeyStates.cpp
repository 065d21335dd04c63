/*
 * Works out a state and a velocity for each key in layers: the keyboard's range first, then the
 * keys held down, then the solo notes around the music time, each layer overwriting the one
 * before. CurrentKeyStates feeds a fresh snapshot through ComputeKeyStates and publishes the time
 * of the next change. KeyboardNeedsRefresh compares such a time with the music time to decide
 * whether a redraw is due.
 */
#include "pianoroll/KeyStates.h"

#include <algorithm>

#include "app/Settings.h"
#include "follower/engine/KelvoLib.h"
#include "pianoroll/KeyboardGeometry.h"
#include "piece/PieceGlobals.h"
#include "playback/Performance.h"
#include "playback/PlayAndFollow.h"
#include "playback/PlayGlobals.h"
#include "playback/Position.h"

namespace {

bool OutsideMidiKeyboard(const KeyboardSnapshot& s, int note) {
  return note < s.lowestNote || note > s.highestNote;
}

// Needs the wait points in ascending order; a point at start counts, one at displayEnd does not.
bool WaitPointWithin(const Piece& piece, int32_t start, int32_t displayEnd) {
  const auto& points = piece.waitForPointsHandle;
  auto at = std::lower_bound(points.begin(), points.end(), start);
  return at != points.end() && *at < displayEnd;
}

// The state of a solo note that is highlighted at music time t in the current transport state.
int8_t SoloNoteState(const KeyboardSnapshot& s, const StaffNote& note, int32_t displayEnd, int32_t t) {
  const bool held = s.keyPressed[note.pitch] != 0;
  switch (s.action) {
    case Previewing:
    case PlayingDumb:
    case FastForwarding:
      return kKeySounding;
    case PlayingBack:
      // Outside the recorded span there are no performed keys to compare with, so the note counts
      // as sounding.
      if (note.start < s.performanceStart || note.start >= s.performanceEnd) return kKeySounding;
      return held ? kKeyHeld : kKeyExpected;
    case PlayingSmart: {
      if (held) return kKeyHeld;
      int8_t state = kKeyHidden;
      // Learn expects every solo note, Jam only those at a wait point or the start time, and
      // Perform also the next awaited solo time.
      if (s.followingMode == 0) {
        state = kKeyExpected;
      } else if (WaitPointWithin(*s.piece, note.start, displayEnd) ||
                 (s.followingMode == 2 && note.start == s.waitForNextSoloTime) ||
                 note.start == s.waitForStartTime) {
        state = kKeyExpected;
      }
      // Expected notes show only while the follower holds just before them (at a note at 0, on
      // it: the music time cannot go below 0).
      const bool waitedFor =
          note.start == t + 1 || (note.start == t && FollowerWaitsAt(s.followerHoldTime, t));
      if (state == kKeyExpected && !waitedFor) state = kKeyHidden;
      return state;
    }
    default:
      return kKeyHidden;
  }
}

bool ShowsSoloPart(int16_t action) {
  return action == Previewing || action == PlayingDumb || action == PlayingBack || action == FastForwarding ||
         action == PlayingSmart;
}

}  // namespace

KeyStates ComputeKeyStates(const KeyboardSnapshot& s) {
  KeyStates out;
  for (int note = 0; note < 128; ++note) {
    if (!IsKeyboardKey(note)) {
      out.state[note] = kKeyHidden;
    } else {
      out.state[note] = OutsideMidiKeyboard(s, note) ? kKeyOutOfRange : kKeyPlain;
    }
  }
  // Returning here leaves soloPartShown false, so CurrentKeyStates keeps the update time published
  // earlier.
  if (s.action == Rewinding) return out;

  if (s.action == PlayingSmart || s.action == PlayingBack || s.action == Resting) {
    for (int note = kLowestKey; note <= kHighestKey; ++note) {
      if (!s.keyPressed[note]) continue;
      // During playback this is provisional: a held key that matches a solo note in the recorded
      // span becomes kKeyHeld below, while the others stay kKeyHeldPlayback.
      out.state[note] = s.action == PlayingBack ? kKeyHeldPlayback : kKeyHeld;
      out.velocity[note] = s.keyVelocity[note];
    }
  }

  if (!s.piece || !ShowsSoloPart(s.action)) return out;
  out.soloPartShown = true;
  const int32_t t = s.musicTime;
  int32_t next = std::numeric_limits<int32_t>::max();
  for (int staff = 0; staff < 2; ++staff) {
    const auto& notes = s.piece->staffHandle[staff];
    size_t i = static_cast<size_t>(std::max(0, s.piece->staffIndex[staff]));
    // Relies on notes sorted by start. It looks one unit past t because an awaited note starts at
    // t + 1.
    for (; i < notes.size() && notes[i].start <= t + 1; ++i) {
      const StaffNote& note = notes[i];
      // Pitches beyond the keyboard have no key: they neither show nor ask for a redraw.
      if (!IsKeyboardKey(note.pitch)) continue;
      // A note from 1000 to 1400 is shown until 1350; one of 50 or less keeps its full length, or
      // it would never show.
      const int32_t displayEnd =
          note.end - note.start > kEarlyReleaseMs ? note.end - kEarlyReleaseMs : note.end;
      if (t >= displayEnd) continue;
      int8_t state = SoloNoteState(s, note, displayEnd, t);
      // Gray replaces expected and hidden, but a held or sounding note keeps its own state even
      // outside the range.
      if ((state == kKeyPlain || state == kKeyExpected || state == kKeyHidden) &&
          OutsideMidiKeyboard(s, note.pitch))
        state = kKeyOutOfRange;
      // When two current notes share a pitch, the later one in this scan wins, so staff 1
      // overrides staff 0.
      out.state[note.pitch] = state;
      if (state == kKeyHeldPlayback || state == kKeyHeld || state == kKeySounding)
        out.velocity[note.pitch] = note.velocity;
      out.updateKeyboardTime = std::min(out.updateKeyboardTime, displayEnd);
    }
    // The scan stopped at the first note beyond t + 1, whose start may come before any highlight
    // ends: with ends at 1350 and a next start at 900, the update time is 900.
    if (i < notes.size()) next = std::min(next, notes[i].start);
  }
  out.updateKeyboardTime = std::min(out.updateKeyboardTime, next);
  return out;
}

// The piece pointer is borrowed from gPiece, so the snapshot must not outlive that piece.
KeyboardSnapshot TakeKeyboardSnapshot() {
  KeyboardSnapshot s;
  s.action = gAction.load();
  s.followingMode = gGlobalSettings.followingMode;
  s.piece = gPiece.get();
  s.musicTime = GetMusicTime(s.piece);
  for (int note = 0; note < 128; ++note) {
    // Each key is read separately with relaxed order, so a pressed flag and its velocity may come
    // from different moments.
    s.keyPressed[note] = gIncomingKeyPressed[note].load(std::memory_order_relaxed);
    s.keyVelocity[note] = gIncomingKeyVelocity[note].load(std::memory_order_relaxed);
  }
  s.lowestNote = gGlobalSettings.keyboardLowestNote;
  s.highestNote = gGlobalSettings.keyboardHighestNote;
  s.waitForNextSoloTime = gWaitForNextSoloTime;
  s.waitForStartTime = gWaitForStartTime;
  s.followerHoldTime = FollowerHoldTime(s.action);
  // With no performance the span stays 0 to 0, which puts every note outside it.
  if (const Performance* performance = gPlayingPerformance.load()) {
    s.performanceStart = performance->startMusicTime;
    s.performanceEnd = performance->endMusicTime;
  }
  return s;
}

KeyStates CurrentKeyStates() {
  KeyStates states = ComputeKeyStates(TakeKeyboardSnapshot());
  if (states.soloPartShown) gUpdateKeyboardTime = states.updateKeyboardTime;
  return states;
}

int32_t FollowerHoldTime(int16_t action) { return action == PlayingSmart ? kvGetDontGetToTime() : -1; }

bool KeyboardNeedsRefresh(int16_t action, int32_t musicTime, int32_t updateKeyboardTime, bool followerWaiting,
                          KeyboardRefresh& last) {
  if (action == Resting || action == Rewinding) {
    // Time -1 makes the first call after play starts count as moved, even at music time 0.
    last = {};
    return false;
  }
  bool moved = musicTime != last.time || followerWaiting != last.waiting;
  if (moved && (musicTime >= updateKeyboardTime || followerWaiting)) {
    // The memory changes only when a redraw is asked for. With an update time of 900, a call at
    // 880 returns false and stores nothing, the first at 900 returns true, and a repeat at 900
    // returns false unless the waiting flag has turned on.
    last = {musicTime, followerWaiting};
    return true;
  }
  return false;
}
