/*
 * Steps through the click grid and the track's events together, turning each beat's note-ons into
 * thousandths of the beat for MatchOnsetPattern. Consecutive beats with the same grid extend one
 * region, and CloseRegion turns it into markers once the grid changes. One event cursor runs
 * through all beats, so clicks and events must both be in time order.
 */
#include "time/AutoQuantize.h"

#include <vector>

#include "app/Logging.h"
#include "edit/MarkerList.h"
#include "time/BarBeatTick.h"
#include "time/Grid.h"
#include "time/OnsetPatterns.h"

namespace {

constexpr size_t kMaxOnsetsPerBeat = 1000;

struct Region {
  int resolution = -1;  // -1: no region open
  int tuplet = -1;
  int32_t start = 0;
};

void CloseRegion(Piece& piece, int32_t track, const Region& region, int32_t end, MarkerInsertHint& hint) {
  if (region.resolution < 0) return;
  // The default grid needs no markers, as QuantizationInEffect falls back to it. Other regions get
  // two: one spanning start to end, and one at the end whose end time of -1 makes that lookup pass
  // over it.
  if (region.resolution == kDefaultResolution && region.tuplet == Duplet) return;
  const std::vector<int32_t> args{track, -1, region.tuplet, region.resolution};
  AddMarker(piece, region.start, end, MarkerKind::Quantization, args, hint);
  AddMarker(piece, end, -1, MarkerKind::Quantization, args, hint);
}

}  // namespace

bool AutoQuantize(Piece& piece, int32_t track) {
  if (track < 0 || track >= piece.numberOfTracks ||
      static_cast<size_t>(track) >= piece.trackDataHandle.size()) {
    return false;
  }
  LOGf("Auto-quantizing track %d", track);
  TrackData& data = piece.trackDataHandle[static_cast<size_t>(track)];

  int existing = 0;
  for (const SVRMarker* m = piece.markerList.get(); m; m = m->next.get()) {
    if (m->kind == MarkerKind::Quantization && m->args.size() == 4 && m->args[0] == track) ++existing;
  }
  if (existing > 0) {
    LOGf("AutoQuantize: Found %d pre-existing quantization marker%s for track %d", existing,
         existing >= 2 ? "s" : "", track);
    data.autoQuantized = true;
    piece.settingsChanged = true;
    return true;
  }

  const std::vector<ClickEntry>& clicks = piece.clickTrackHandle;
  const std::vector<MidiEvent>& events = data.midiDataHandle;
  Region region;
  MarkerInsertHint hint;  // regions are written in time order
  size_t cursor = 0;
  if (!clicks.empty()) {
    while (cursor < events.size() && events[cursor].time < clicks.front().time) ++cursor;
  }
  std::vector<int> onsets;
  for (size_t i = 0; i + 1 < clicks.size(); ++i) {
    const int32_t b = clicks[i].time;
    const int32_t e = clicks[i + 1].time;
    const int64_t d = int64_t{e} - b;
    if (d <= 0) continue;
    // A note in the last twentieth of the beat, before any onset of it, was played a little
    // early and belongs to the next beat.
    const int64_t w = static_cast<int64_t>(e - static_cast<double>(d) * 0.1 / 2 + 0.5);
    onsets.clear();
    int32_t lastOnsetTime = 0;
    while (cursor < events.size() && events[cursor].time < e) {
      const MidiEvent& event = events[cursor];
      // The cursor stays on the early note, so the next beat reads it with a negative offset: 20
      // before a 480-long beat gives -41, within the eighth grid's tolerance of 50 around position
      // 0.
      if (onsets.empty() && event.time >= w) break;
      ++cursor;
      if (GetStatusType(event) != 0x90) continue;
      if (!onsets.empty() && event.time == lastOnsetTime) continue;  // a chord counts once
      if (onsets.size() >= kMaxOnsetsPerBeat) continue;
      // Adding d / 2 rounds to nearest: 160 into a 480-long beat gives 160240 / 480 = 333.
      onsets.push_back(static_cast<int>((d / 2 + (int64_t{event.time} - b) * 1000) / d));
      lastOnsetTime = event.time;
    }
    if (onsets.empty()) {
      // Duplet regions run on through empty beats; tuplet regions end there.
      if (region.tuplet != Duplet) {
        CloseRegion(piece, track, region, b, hint);
        region = Region{};
      }
      continue;
    }
    const OnsetPattern* match = MatchOnsetPattern(onsets);
    int resolution = match ? match->resolution : kDefaultResolution;
    const int tuplet = match ? match->tuplet : static_cast<int>(Duplet);
    // Patterns divide the beat, but markers store resolution relative to a quarter note. With an
    // eighth-note beat (exponent 3) Eighth becomes Sixteenth, which GridStepTicks shifts back to
    // 12 ticks, half the beat.
    resolution += BeatExponentAt(piece, b) - kDefaultBeatExponent;
    if (resolution != region.resolution || tuplet != region.tuplet) {
      CloseRegion(piece, track, region, b, hint);
      region = Region{resolution, tuplet, b};
    }
  }
  // No later beat can close the last region, so it ends at the final click.
  if (!clicks.empty()) CloseRegion(piece, track, region, clicks.back().time, hint);

  data.autoQuantized = true;
  piece.settingsChanged = true;
  return true;
}
