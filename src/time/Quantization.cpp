/*
 * Snaps a time by turning it into a beat and ticks within that beat, then back into a time through
 * the click track. The point lists are snapped through QuantizeTime, which deals with an empty
 * click track and times outside the piece before it hands over to QuantizeTimeQuick.
 * QuantizeSpecialMarker builds its result from a separate list of originals, while
 * CheckSpecialMarkersSingle overwrites the list it is given.
 */
#include "time/Quantization.h"

#include <algorithm>

#include "time/BarBeatTick.h"
#include "time/Grid.h"

int GetSmallestTime(const Piece& piece, int32_t track, int32_t time) {
  const GridChoice grid = QuantizationInEffect(piece, ResolveTrack(piece, track), time);
  return GridStepTicks(BeatExponentAt(piece, time), grid.tuplet, grid.resolution);
}

int32_t QuantizeTimeQuick(const Piece& piece, int32_t track, int32_t time, int32_t startIndex) {
  const BeatPosition position = TimeToBeatsTicks(piece, track, time, startIndex);
  return BeatTicksToTime(piece.clickTrackHandle, position.beat, position.ticks);
}

int32_t QuantizeTime(const Piece& piece, int32_t track, int32_t time) {
  // This check has to come first, as back() on an empty vector is undefined. With no clicks the
  // time is returned unchanged.
  if (piece.clickTrackHandle.empty()) return time;
  if (time < 0 || time >= piece.endTime) return piece.clickTrackHandle.back().time;
  return QuantizeTimeQuick(piece, track, time, 0);
}

void QuantizeSpecialMarker(const Piece& piece, const std::vector<int32_t>& unquantized,
                           std::vector<int32_t>& working, bool onlyAtNotes) {
  // unquantized must not be the same vector as working, which is emptied before the points are
  // read.
  working.clear();
  working.reserve(unquantized.size());
  for (int32_t point : unquantized) working.push_back(QuantizeTime(piece, -1, point));
  // unique drops only adjacent repeats: 480, 240, 480 must become 240, 480, 480 before it can end
  // as 240, 480.
  std::stable_sort(working.begin(), working.end());
  working.erase(std::unique(working.begin(), working.end()), working.end());
  if (onlyAtNotes) {
    std::erase_if(working, [&](int32_t q) { return !CheckForQuantizedNote(piece, q); });
  }
  working.shrink_to_fit();
}

void QuantizeAllSpecialMarkers(Piece& piece) {
  QuantizeSpecialMarker(piece, piece.originalWaitForPointsHandle, piece.waitForPointsHandle, true);
  QuantizeSpecialMarker(piece, piece.originalSpecialSignalPointsHandle, piece.specialSignalPointsHandle,
                        false);
  QuantizeSpecialMarker(piece, piece.originalRehearsalPointsHandle, piece.rehearsalPointsHandle, false);
  QuantizeSpecialMarker(piece, piece.originalRestoreTempoPointsHandle, piece.restoreTempoPointsHandle, false);
}

void CheckSpecialMarkersSingle(const Piece& piece, std::vector<int32_t>& list) {
  for (int32_t& point : list) point = QuantizeTime(piece, -1, point);
  std::vector<int32_t> kept;
  kept.reserve(list.size());
  // Snapped times 100, 300, 200, 300 leave 100, 300, 300: 200 is below the last kept entry and
  // goes.
  for (int32_t point : list) {
    if (kept.empty() || point >= kept.back()) kept.push_back(point);
  }
  if (kept.size() != list.size()) list = std::move(kept);
}

bool CheckForQuantizedNote(const Piece& piece, int32_t time) {
  // Staff arrays are in ascending start order, so a binary search finds the first note at or
  // after the time.
  for (const std::vector<StaffNote>& staff : piece.staffHandle) {
    auto at = std::lower_bound(staff.begin(), staff.end(), time,
                               [](const StaffNote& note, int32_t t) { return note.start < t; });
    if (at != staff.end() && at->start == time) return true;
  }
  return false;
}
