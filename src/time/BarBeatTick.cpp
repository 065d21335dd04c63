#include "time/BarBeatTick.h"

#include <algorithm>
#include <climits>

#include "piece/PieceGlobals.h"
#include "shared/Markers.h"
#include "time/Grid.h"
#include "time/Quantization.h"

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
  // The meter in effect is the last one (before the sentinel) that starts at or before the time.
  const auto& meters = piece.metersHandle;
  auto end = meters.end();
  if (!meters.empty() && IsMeterSentinel(meters.back())) --end;
  auto after = std::upper_bound(meters.begin(), end, time,
                                [](int32_t t, const MeterEntry& meter) { return t < meter.time; });
  // A sentinel in the middle (not expected) ends the list there, as the walk over it would.
  auto sentinel = std::find_if(meters.begin(), after, IsMeterSentinel);
  if (sentinel != after) after = sentinel;
  return after == meters.begin() ? kDefaultBeatExponent : std::prev(after)->denominatorPower;
}

namespace {

bool CoversAsQuantization(const SVRMarker& marker) {
  return marker.kind == MarkerKind::Quantization && marker.args.size() >= 4 && marker.endTime >= 0 &&
         !IsIgnored(marker);
}

}  // namespace

// Per track, the Quantization regions that can be in effect, in list order (that is by start),
// with the running maximum of their ends: the first region covering a time is the first whose
// running maximum passes the time, provided it starts at or before the time.
struct QuantizationLookupScope::Index {
  struct Track {
    std::vector<int32_t> start, maxEnd;
    std::vector<GridChoice> grid;
  };
  const Piece* piece = nullptr;
  std::vector<std::pair<int32_t, Track>> tracks;

  const Track* Find(int32_t track) const {
    for (const auto& [number, regions] : tracks) {
      if (number == track) return &regions;
    }
    return nullptr;
  }
};

namespace {

thread_local QuantizationLookupScope::Index* tlQuantizationIndex = nullptr;

}  // namespace

QuantizationLookupScope::QuantizationLookupScope(const Piece& piece)
    : index_(new Index), previous_(tlQuantizationIndex) {
  index_->piece = &piece;
  for (const SVRMarker* m = piece.markerList.get(); m; m = m->next.get()) {
    if (!CoversAsQuantization(*m)) continue;
    Index::Track* regions = const_cast<Index::Track*>(index_->Find(m->args[0]));
    if (!regions) {
      index_->tracks.emplace_back(m->args[0], Index::Track{});
      regions = &index_->tracks.back().second;
    }
    const int32_t maxEnd =
        regions->maxEnd.empty() ? m->endTime : std::max(regions->maxEnd.back(), m->endTime);
    regions->start.push_back(m->time);
    regions->maxEnd.push_back(maxEnd);
    regions->grid.push_back({m->args[2], m->args[3]});
  }
  tlQuantizationIndex = index_;
}

QuantizationLookupScope::~QuantizationLookupScope() {
  tlQuantizationIndex = previous_;
  delete index_;
}

GridChoice QuantizationInEffect(const Piece& piece, int32_t track, int32_t time) {
  if (const QuantizationLookupScope::Index* index = tlQuantizationIndex; index && index->piece == &piece) {
    const auto* regions = index->Find(track);
    if (!regions) return {kDefaultTuplet, kDefaultResolution};
    auto first = std::upper_bound(regions->maxEnd.begin(), regions->maxEnd.end(), time);
    const size_t i = static_cast<size_t>(first - regions->maxEnd.begin());
    if (i < regions->start.size() && regions->start[i] <= time) return regions->grid[i];
    return {kDefaultTuplet, kDefaultResolution};
  }
  for (const SVRMarker* marker = piece.markerList.get(); marker; marker = marker->next.get()) {
    if (marker->time > time) break;
    if (CoversAsQuantization(*marker) && time < marker->endTime && marker->args[0] == track) {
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
  --index;  // time lies strictly between this click and the next
  const double t0 = clicks[index].time;
  const double t1 = clicks[index + 1].time;
  const float raw = static_cast<float>((time - t0) / (t1 - t0) * kBeatTicks);
  BeatPosition position{index, SnapBeatTicks(raw, GetSmallestTime(piece, track, time))};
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
