// What every piece that loads must satisfy: lists in time order, sentinels in place, every time within
// 0..endTime, track references inside the piece, display tracks that exist and hold notes, settings
// within their ranges. Plain C++ without gtest, so the reader's tests and the fuzz target check the
// same things.
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

#include "piece/Piece.h"

namespace loaded_piece_checks {

// Each check returns the text of the first condition that fails, or nullptr.
#define SONAVERDE_PIECE_CHECK(condition) \
  do {                                   \
    if (!(condition)) return #condition; \
  } while (0)
// Passes an inner check's text up unchanged, evaluating the check once. Together the two macros
// make every function here stop at its first broken condition, so later conditions may rely on
// earlier ones, such as a size tested before an index is used. The do-while form makes each use a
// single statement, which is what lets it follow an if without braces.
#define SONAVERDE_PIECE_CHECK_ALL(check)             \
  do {                                               \
    if (const char* broken = (check)) return broken; \
  } while (0)

// Closes the tempo and meter lists. Real entries must lie strictly below it, so a search by clicks
// always meets an entry that is later than its target.
constexpr int32_t kSentinel = INT32_MAX;

// Both ends are included. Taking 64-bit values lets the narrower fields and counts used here be
// compared with negative bounds without unsigned conversion.
inline bool InRange(int64_t value, int64_t low, int64_t high) { return value >= low && value <= high; }

// Recomputes from the events what the track records claim, then checks that display and follow
// references point to existing tracks.
inline const char* BrokenTracks(const Piece& piece) {
  const int tracks = piece.numberOfTracks;
  SONAVERDE_PIECE_CHECK(tracks >= 1);
  // One more record than there are tracks. This must hold before the loop, which indexes up to and
  // including tracks; the count is already known to be positive, so the cast cannot wrap.
  SONAVERDE_PIECE_CHECK(piece.trackDataHandle.size() == static_cast<size_t>(tracks) + 1);
  bool anyNotes = false;
  for (int t = 0; t <= tracks; ++t) {
    const TrackData& track = piece.trackDataHandle[t];
    SONAVERDE_PIECE_CHECK(track.trackIndex == t);
    // Two outputs of 16 channels each: 0 to 15 on the first, 16 to 31 on the second, so 25 is
    // channel 9 of the second output.
    SONAVERDE_PIECE_CHECK(InRange(track.channel, 0, 31));
    SONAVERDE_PIECE_CHECK(InRange(track.fileChannel, 0, 31));
    SONAVERDE_PIECE_CHECK(track.trackNameHandle.size() <= 255);
    SONAVERDE_PIECE_CHECK(track.customNameHandle.size() <= 255);
    // Starting at 0 makes the first comparison reject negative times as well. Equal times pass, as
    // the notes of a chord need.
    int32_t previous = 0;
    bool notes = false;
    for (const MidiEvent& event : track.midiDataHandle) {
      SONAVERDE_PIECE_CHECK(event.time >= previous);
      SONAVERDE_PIECE_CHECK(event.time <= piece.endTime);
      previous = event.time;
      // The channel belongs to the track, so an event's low four bits must be clear: 0x90 passes
      // and 0x93 fails. The upper limit keeps out 0xF0 system messages.
      SONAVERDE_PIECE_CHECK((event.status & 0x0F) == 0 && event.status >= 0x80 && event.status <= 0xE0);
      SONAVERDE_PIECE_CHECK(event.data1 < 0x80 && event.data2 < 0x80);
      // Goes through GetStatusType because a note-on with velocity 0 counts as a note-off; a track
      // holding only those has no notes.
      if (GetStatusType(event) == 0x90) notes = true;
    }
    SONAVERDE_PIECE_CHECK(track.hasNoNotes == !notes);
    if (t == tracks) SONAVERDE_PIECE_CHECK(track.midiDataHandle.empty());  // the spare record
    anyNotes = anyNotes || notes;
  }
  SONAVERDE_PIECE_CHECK(anyNotes);

  // -1 stands for no track.
  for (int i = 0; i < 2; ++i) {
    SONAVERDE_PIECE_CHECK(InRange(piece.displayTrack[i], -1, tracks - 1));
    SONAVERDE_PIECE_CHECK(InRange(piece.followTrack[i], -1, tracks - 1));
  }
  // The first display slot, unlike the second, may not be empty. This also makes the index on the
  // next line valid.
  SONAVERDE_PIECE_CHECK(piece.displayTrack[0] >= 0);
  SONAVERDE_PIECE_CHECK(!piece.trackDataHandle[piece.displayTrack[0]].hasNoNotes);
  if (piece.displayTrack[1] >= 0)
    SONAVERDE_PIECE_CHECK(!piece.trackDataHandle[piece.displayTrack[1]].hasNoNotes);
  return nullptr;
}

inline const char* BrokenConductorLists(const Piece& piece) {
  const std::vector<TempoEntry>& tempos = piece.temposHandle;
  SONAVERDE_PIECE_CHECK(!tempos.empty());
  SONAVERDE_PIECE_CHECK(tempos.back().clicks == kSentinel);
  // Leaves out the sentinel, which has its own check above. Writing i + 1 on the left avoids an
  // unsigned subtraction.
  for (size_t i = 0; i + 1 < tempos.size(); ++i) {
    SONAVERDE_PIECE_CHECK(tempos[i].clicks >= 0 && tempos[i].clicks < kSentinel);
    SONAVERDE_PIECE_CHECK(tempos[i].microsecondsPerQuarter > 0);
    SONAVERDE_PIECE_CHECK(tempos[i].usecs >= 0);
    // Clicks and microseconds must rise together, so that a position found by either one gives the
    // same entry. Equal neighbours are allowed.
    if (i > 0)
      SONAVERDE_PIECE_CHECK(tempos[i].clicks >= tempos[i - 1].clicks &&
                            tempos[i].usecs >= tempos[i - 1].usecs);
  }

  const std::vector<MeterEntry>& meters = piece.metersHandle;
  SONAVERDE_PIECE_CHECK(!meters.empty());
  SONAVERDE_PIECE_CHECK(meters.back().clicks == kSentinel);
  for (size_t i = 0; i + 1 < meters.size(); ++i) {
    SONAVERDE_PIECE_CHECK(meters[i].clicks >= 0 && meters[i].clicks < kSentinel);
    // The denominator is stored as a power of two: 2 means quarter notes, and the limit of 6 means
    // sixty-fourths.
    SONAVERDE_PIECE_CHECK(meters[i].denominatorPower <= 6);
    SONAVERDE_PIECE_CHECK(InRange(meters[i].time, 0, piece.endTime));
    if (i > 0)
      SONAVERDE_PIECE_CHECK(meters[i].clicks >= meters[i - 1].clicks && meters[i].time >= meters[i - 1].time);
  }

  int32_t previous = 0;
  // This list has no sentinel, so every entry is checked, the last included.
  for (const KeySignatureEntry& key : piece.keySignatureHandle) {
    SONAVERDE_PIECE_CHECK(key.time >= previous && key.time <= piece.endTime);
    SONAVERDE_PIECE_CHECK(InRange(key.sharpsFlats, -7, 7));
    previous = key.time;
  }

  // Each list has its own time order, so the running value starts again.
  previous = 0;
  for (const SysExPacket& packet : piece.sysExTrackHandle) {
    SONAVERDE_PIECE_CHECK(packet.time >= previous && packet.time <= piece.endTime);
    // The size comes first: front and back need bytes to exist, and two of them so that the
    // opening F0 and the closing F7 are separate.
    SONAVERDE_PIECE_CHECK(packet.theData.size() >= 2 && packet.theData.front() == 0xF0 &&
                          packet.theData.back() == 0xF7);
    previous = packet.time;
  }
  const int32_t packets = static_cast<int32_t>(piece.sysExTrackHandle.size());
  // An index equal to the packet count is valid and means that no packet belongs to that group.
  SONAVERDE_PIECE_CHECK(InRange(piece.firstMusicalSysEx, 0, packets));
  SONAVERDE_PIECE_CHECK(InRange(piece.firstConcludingSysEx, 0, packets));
  return nullptr;
}

// The grid must span the whole piece, from bar 1, beat 1 at time 0 to a closing entry on a first
// beat at endTime. A grid with one entry is both ends at once, so it passes only when endTime is
// 0.
inline const char* BrokenBeatGrid(const Piece& piece) {
  const std::vector<ClickEntry>& grid = piece.clickTrackHandle;
  SONAVERDE_PIECE_CHECK(!grid.empty());
  SONAVERDE_PIECE_CHECK(grid.front().time == 0 && grid.front().bar == 1 && grid.front().beat == 1 &&
                        grid.front().sixteenths == 0);
  for (size_t i = 1; i < grid.size(); ++i) {
    SONAVERDE_PIECE_CHECK(grid[i].time >= grid[i - 1].time);
    SONAVERDE_PIECE_CHECK(grid[i].sixteenths >= grid[i - 1].sixteenths);
    // Beats start again in each bar, so only the bar number has to keep rising; a beat merely has
    // to be at least 1.
    SONAVERDE_PIECE_CHECK(grid[i].bar >= grid[i - 1].bar && grid[i].beat >= 1);
  }
  SONAVERDE_PIECE_CHECK(grid.back().time == piece.endTime);
  SONAVERDE_PIECE_CHECK(grid.back().beat == 1);
  SONAVERDE_PIECE_CHECK(piece.endTime >= 0);
  return nullptr;
}

// Empty and single-entry lists pass, and so do repeated times. Only the order is checked, not the
// range.
inline const char* BrokenPointList(const std::vector<int32_t>& points) {
  for (size_t i = 1; i < points.size(); ++i) SONAVERDE_PIECE_CHECK(points[i] >= points[i - 1]);
  return nullptr;
}

inline const char* BrokenMarkersAndSettings(const Piece& piece) {
  int32_t previous = 0;
  for (const SVRMarker* marker = piece.markerList.get(); marker; marker = marker->next.get()) {
    SONAVERDE_PIECE_CHECK(InRange(marker->kind, MarkerKind::First, MarkerKind::Last));
    // Order is required of the unquantized time only; the other time need only lie within the
    // piece.
    SONAVERDE_PIECE_CHECK(marker->unquantizedTime >= previous && marker->unquantizedTime <= piece.endTime);
    previous = marker->unquantizedTime;
    SONAVERDE_PIECE_CHECK(InRange(marker->time, 0, piece.endTime));
    // The first two arguments are track references. A marker may have fewer, later ones are not
    // looked at, and only the upper bound is tested, so -1 passes.
    for (size_t a = 0; a < marker->args.size() && a < 2; ++a)
      SONAVERDE_PIECE_CHECK(marker->args[a] < piece.numberOfTracks);
  }
  // The working lists are what playing and the views read; they are kept in order.
  SONAVERDE_PIECE_CHECK_ALL(BrokenPointList(piece.waitForPointsHandle));
  SONAVERDE_PIECE_CHECK_ALL(BrokenPointList(piece.rehearsalPointsHandle));
  SONAVERDE_PIECE_CHECK_ALL(BrokenPointList(piece.specialSignalPointsHandle));
  SONAVERDE_PIECE_CHECK_ALL(BrokenPointList(piece.restoreTempoPointsHandle));

  // An empty loop, with start equal to end, is allowed.
  SONAVERDE_PIECE_CHECK(piece.loopStartPoint <= piece.loopEndPoint);
  SONAVERDE_PIECE_CHECK(piece.tempo > 0);
  SONAVERDE_PIECE_CHECK(piece.division > 0);
  // The limits of this line and the next meet at 1.0, so normal speed always lies between the
  // minimum and the maximum. A NaN fails both comparisons.
  SONAVERDE_PIECE_CHECK(piece.maximumTempo >= 1.0f && piece.maximumTempo <= 3.0f);
  SONAVERDE_PIECE_CHECK(piece.minimumTempo >= 0.01f && piece.minimumTempo <= 1.0f);
  SONAVERDE_PIECE_CHECK(InRange(piece.trackDefaultNameType, 0, 4));
  // Runs from -7 to 22: the fifteen signatures -7 to 7, then fifteen further values from 8.
  SONAVERDE_PIECE_CHECK(InRange(piece.customKeySignature, -7, 7 + 15));
  SONAVERDE_PIECE_CHECK(InRange(piece.fileKeySignature, -7, 7 + 15));
  SONAVERDE_PIECE_CHECK(piece.sequenceNameHandle.size() <= 255);
  SONAVERDE_PIECE_CHECK(piece.customTitleHandle.size() <= 255);
  SONAVERDE_PIECE_CHECK(piece.VornFileSettingsHandle.empty());  // applied or dropped by the end of loading
  return nullptr;
}

#undef SONAVERDE_PIECE_CHECK

}  // namespace loaded_piece_checks

// The first invariant the loaded piece breaks, as the text of its condition, or nullptr.
inline const char* BrokenLoadedPieceInvariant(const Piece& piece) {
  using namespace loaded_piece_checks;
  // Only the first failure is reported, so a piece broken in several ways shows the next one after
  // the first is repaired.
  SONAVERDE_PIECE_CHECK_ALL(BrokenTracks(piece));
  SONAVERDE_PIECE_CHECK_ALL(BrokenConductorLists(piece));
  SONAVERDE_PIECE_CHECK_ALL(BrokenBeatGrid(piece));
  SONAVERDE_PIECE_CHECK_ALL(BrokenMarkersAndSettings(piece));
  return nullptr;
}

#undef SONAVERDE_PIECE_CHECK_ALL
