// The last steps of loading: the marker housekeeping, automatic quantization of the display tracks,
// the working point lists, the loop points and the marker times on the notation grid, and the
// muted accompaniment.
//
// The lists as read (original...PointsHandle) stay as read: the working lists are derived from
// them here, quantized with the first display track's grid, and derived again by every score
// submission, which also knows the solo note onsets that wait-for points must fall on.
#include "piece/LoadFinish.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/Logging.h"
#include "app/Settings.h"
#include "piece/LoadFile.h"
#include "piece/PieceGlobals.h"
#include "shared/Markers.h"
#include "time/AutoQuantize.h"
#include "time/BarBeatTick.h"
#include "time/Quantization.h"

// Every marker except Quantization markers (which define the grid) moves onto the grid of its own
// track, from the time it was read at, so that running this again after new regions gives what
// loading gives. Tracks differ in their grids, so quantizing can carry a marker past its neighbour;
// all new times are computed first and the list is then sorted stably, because the look-ups stop at
// the first marker after a time.
void QuantizeMarkerTimes(Piece& piece) {
  // The grids come from the list as it stands, so every new time is known before any node moves.
  std::vector<int32_t> times;
  {
    const QuantizationLookupScope lookups(piece);
    for (const SVRMarker* m = piece.markerList.get(); m; m = m->next.get()) {
      times.push_back(m->kind == MarkerKind::Quantization
                          ? m->time
                          : QuantizeTime(piece, m->args.empty() ? -1 : m->args[0], m->unquantizedTime));
    }
  }
  std::vector<std::unique_ptr<SVRMarker>> nodes;
  for (std::unique_ptr<SVRMarker> node = std::move(piece.markerList); node;) {
    std::unique_ptr<SVRMarker> next = std::move(node->next);
    nodes.push_back(std::move(node));
    node = std::move(next);
  }
  for (size_t i = 0; i < nodes.size(); ++i) nodes[i]->time = times[i];
  // At one time, end nodes before the others, as InsertMarker keeps them: a region that closes
  // there closes before one that opens.
  std::stable_sort(nodes.begin(), nodes.end(),
                   [](const std::unique_ptr<SVRMarker>& a, const std::unique_ptr<SVRMarker>& b) {
                     if (a->time != b->time) return a->time < b->time;
                     return a->endTime < 0 && b->endTime >= 0;
                   });
  for (size_t i = nodes.size(); i-- > 0;) {
    nodes[i]->next = std::move(piece.markerList);
    piece.markerList = std::move(nodes[i]);
  }
}

namespace {

void MuteAccompaniment(Piece& piece) {
  gSavePlaySettings.clear();
  if (!gGlobalSettings.muteAccompaniment) return;
  gSavePlaySettings.resize(static_cast<size_t>(std::max<int>(piece.numberOfTracks, 0)));
  for (int16_t t = 0; t < piece.numberOfTracks; ++t) {
    TrackData& track = piece.trackDataHandle[static_cast<size_t>(t)];
    gSavePlaySettings[static_cast<size_t>(t)] = track.play ? 1 : 0;
    if (!isSoloTrack(t, piece)) track.play = false;
  }
}

}  // namespace

bool AutoQuantizeNewDisplayTracks(Piece& piece) {
  bool examined = false;
  for (int32_t track : piece.displayTrack) {
    if (track >= 0 && track < piece.numberOfTracks &&
        !piece.trackDataHandle[static_cast<size_t>(track)].autoQuantized) {
      examined = AutoQuantize(piece, track) || examined;
    }
  }
  return examined;
}

int FinishLoadedPiece(Piece& piece) {
  MarkIgnoredMarkers(piece, piece.displayTrack[0], piece.displayTrack[1]);
  SetSVRRegionMarkerEndTimes(piece);
  AutoQuantizeNewDisplayTracks(piece);

  {
    const QuantizationLookupScope lookups(piece);
    piece.waitForPointsHandle = piece.originalWaitForPointsHandle;
    piece.rehearsalPointsHandle = piece.originalRehearsalPointsHandle;
    piece.specialSignalPointsHandle = piece.originalSpecialSignalPointsHandle;
    piece.restoreTempoPointsHandle = piece.originalRestoreTempoPointsHandle;
    CheckSpecialMarkersSingle(piece, piece.waitForPointsHandle);
    CheckSpecialMarkersSingle(piece, piece.rehearsalPointsHandle);
    CheckSpecialMarkersSingle(piece, piece.specialSignalPointsHandle);
    CheckSpecialMarkersSingle(piece, piece.restoreTempoPointsHandle);

    if (piece.loopStartPoint < 0) piece.loopStartPoint = 0;
    if (piece.loopEndPoint < 0) piece.loopEndPoint = piece.endTime;
    piece.loopStartPoint = QuantizeTime(piece, -1, piece.loopStartPoint);
    piece.loopEndPoint = QuantizeTime(piece, -1, piece.loopEndPoint);
    if (piece.loopEndPoint < piece.loopStartPoint) std::swap(piece.loopStartPoint, piece.loopEndPoint);
  }

  QuantizeMarkerTimes(piece);
  LOGf("End of time is %d", piece.endTime);

  MuteAccompaniment(piece);
  return kLoadOk;
}
