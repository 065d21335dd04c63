// Where Play Back Performance meets the play schedule: the performance tracks' cursors and the solo
// tracks the recording replaces within its span. UI thread (SetIndexes) and the play routine.
#include "playback/Performance.h"
#include "playback/PlayGlobals.h"
#include "playback/PlayPackets.h"

namespace {

const Performance* Playing() { return gPlayingPerformance.load(); }

// Moves the cursor past the span the recording replaces: every event before `end` and every event
// at `end` that is not a note-on (a note-on there belongs to what follows the recording).
void SkipTo(TrackData& track, int32_t end) {
  const std::vector<MidiEvent>& events = track.midiDataHandle;
  auto i = static_cast<size_t>(std::max(track.eventIndex, 0));
  while (i < events.size() && (events[i].time < end || (events[i].time == end && events[i].status != 0x90)))
    ++i;
  track.eventIndex = static_cast<int32_t>(i);
}

}  // namespace

bool IsPlayingPerformanceSoloTrack(const Piece& piece, int32_t t) {
  const Performance* p = Playing();
  if (!p || p->numberOfTracks <= 0 || t < 0 || t >= piece.numberOfTracks) return false;
  return p->trackNumber[0] == t || (p->numberOfTracks > 1 && p->trackNumber[1] == t);
}

void SetPerformanceIndexes(Piece& piece, int32_t time) {
  Performance* p = gPlayingPerformance.load();
  if (!p) return;
  const int tracks = std::min(p->numberOfTracks, 2);
  for (int k = 0; k < tracks; ++k) ChaseTrack(p->tracksData[k], time, /*keepReleasesAt=*/true);
  if (gAction.load() == PlayingBack && p->startMusicTime <= time && time < p->endMusicTime) {
    for (int k = 0; k < tracks; ++k) {
      const int32_t t = p->trackNumber[k];
      if (t >= 0 && t < piece.numberOfTracks) SkipTo(piece.trackDataHandle[t], p->endMusicTime);
    }
  }
  for (int k = 0; k < tracks; ++k) {
    const int32_t d = piece.displayTrack[k];
    if (d < 0 || d >= piece.numberOfTracks) continue;
    const TrackData& display = piece.trackDataHandle[d];
    p->tracksData[k].currentProgram =
        display.currentProgram != 255 ? display.currentProgram : display.initialProgram;
    if (k == 0) gStartPlaybackVolume = gStartPerformanceVolume.load();
  }
}

void SkipRecordedSpan(TrackData& track) {
  const Performance* p = Playing();
  if (!p || gAction.load() != PlayingBack) return;
  const auto i = static_cast<size_t>(std::max(track.eventIndex, 0));
  if (i >= track.midiDataHandle.size()) return;
  const int32_t next = track.midiDataHandle[i].time;
  if (next >= p->startMusicTime && next < p->endMusicTime) SkipTo(track, p->endMusicTime);
}

void AddPerformancePackets(std::vector<PlayPacket>& packets) {
  Performance* p = gPlayingPerformance.load();
  if (!p) return;
  const int tracks = std::min(p->numberOfTracks, 2);
  for (int k = 0; k < tracks; ++k) {
    PlayPacket packet;
    packet.track = &p->tracksData[k];
    packet.source = kSourceTrack;
    if (LoadTrackPacket(packet)) packets.push_back(packet);
  }
}
