#include "time/BarBeatTick.h"

#include <algorithm>
#include <climits>

#include "piece/PieceGlobals.h"
#include "time/Grid.h"

namespace {

bool IsMeterSentinel(const MeterEntry& meter) { return meter.clicks == INT32_MAX; }

}  // namespace

int32_t TimeToBeat(const Piece* piece, int32_t time) {
  if (!piece || time < 0 || time > piece->endTime) return -1;
  const auto& clicks = piece->clickTrackHandle;
  if (clicks.empty()) return -1;
  // Times strictly increase, so the last click at or before the time is one before the first
  // click after it.
  auto after = std::upper_bound(clicks.begin(), clicks.end(), time,
                                [](int32_t t, const ClickEntry& click) { return t < click.time; });
  if (after == clicks.begin()) return -1;
  return static_cast<int32_t>(after - clicks.begin()) - 1;
}

int32_t BarBeatToTime(const Piece* piece, int32_t bar, int32_t beat) {
  if (!piece) piece = gPiece.get();
  if (!piece || bar < 1 || beat < 1) return -1;
  const auto& clicks = piece->clickTrackHandle;
  // The first click of the bar; bars never decrease along the grid.
  auto first = std::lower_bound(clicks.begin(), clicks.end(), bar,
                                [](const ClickEntry& click, int32_t b) { return click.bar < b; });
  const int64_t index = (first - clicks.begin()) + int64_t{beat} - 1;
  if (index >= static_cast<int64_t>(clicks.size())) return -1;
  const ClickEntry& click = clicks[static_cast<size_t>(index)];
  return click.bar == bar && click.beat == beat ? click.time : -1;
}

int32_t BeatTicksToTime(const std::vector<ClickEntry>& clicks, int32_t beatIndex, int32_t ticks) {
  if (beatIndex < 0 || static_cast<size_t>(beatIndex) >= clicks.size()) return -1;
  const int64_t t0 = clicks[static_cast<size_t>(beatIndex)].time;
  if (static_cast<size_t>(beatIndex) + 1 == clicks.size()) return static_cast<int32_t>(t0);
  const int64_t t1 = clicks[static_cast<size_t>(beatIndex) + 1].time;
  return static_cast<int32_t>(t0 + ((t1 - t0) * ticks + 12) / 24);
}

int32_t ResolveTrack(const Piece& piece, int32_t track) {
  return track == -1 ? piece.displayTrack[0] : track;
}

int BeatExponentAt(const Piece& piece, int32_t time) {
  int exponent = kDefaultBeatExponent;
  for (const MeterEntry& meter : piece.metersHandle) {
    if (IsMeterSentinel(meter) || meter.time > time) break;
    exponent = meter.denominatorPower;
  }
  return exponent;
}

GridChoice QuantizationInEffect(const Piece& piece, int32_t track, int32_t time) {
  for (const SVRMarker* marker = piece.markerList.get(); marker; marker = marker->next.get()) {
    if (marker->time > time) break;
    if (marker->kind == MarkerKind::Quantization && marker->args.size() >= 4 && marker->endTime >= 0 &&
        time < marker->endTime && marker->args[0] == track && !(marker->flags & 1)) {
      return {marker->args[2], marker->args[3]};
    }
  }
  return {kDefaultTuplet, kDefaultResolution};
}

BeatPosition TimeToBeatsTicks(const Piece& piece, int32_t track, int32_t time, int32_t startIndex) {
  const auto& clicks = piece.clickTrackHandle;
  if (clicks.empty()) return {};
  track = ResolveTrack(piece, track);
  const int32_t last = static_cast<int32_t>(clicks.size()) - 1;
  time = std::clamp(time, clicks.front().time, clicks.back().time);
  // The first click at or after the time (the last click at most). The start index is only a
  // hint of where to look; a binary search finds the same click from anywhere.
  (void)startIndex;
  auto at = std::lower_bound(clicks.begin(), clicks.end(), time,
                             [](const ClickEntry& click, int32_t t) { return click.time < t; });
  int32_t index = std::min(static_cast<int32_t>(at - clicks.begin()), last);
  if (clicks[index].time == time) return {index, 0};
  const int exponent = BeatExponentAt(piece, time);
  --index;  // time lies strictly between this click and the next
  const double t0 = clicks[index].time;
  const double t1 = clicks[index + 1].time;
  const float raw = static_cast<float>((time - t0) / (t1 - t0) * kBeatTicks);
  const GridChoice grid = QuantizationInEffect(piece, track, time);
  const int step = GridStepTicks(exponent, grid.tuplet, grid.resolution);
  BeatPosition position{index, SnapBeatTicks(raw, step)};
  while (position.ticks >= kBeatTicks) {
    position.ticks -= kBeatTicks;
    ++position.beat;
  }
  return position;
}

int32_t DisplayBarNumber(const Piece& piece, int32_t bar) { return piece.barNumbering + bar - 1; }

int32_t InternalBarNumber(const Piece& piece, int32_t displayedBar) {
  return displayedBar - piece.barNumbering + 1;
}

int32_t DisplayClickIndex(const Piece& piece, int32_t time) {
  if (time < 0 || piece.clickTrackHandle.empty()) return -1;
  const int32_t last = static_cast<int32_t>(piece.clickTrackHandle.size()) - 1;
  int32_t index = TimeToBeat(&piece, time);
  if (index < 0 || index >= last) index = std::max(last - 1, 0);
  return index;
}

bool SetMeasureOneAt(Piece& piece, int32_t time) {
  const int32_t index = DisplayClickIndex(piece, time);
  if (index < 0) return false;
  piece.barNumbering = 2 - piece.clickTrackHandle[static_cast<size_t>(index)].bar;
  piece.settingsChanged = true;
  return true;
}
