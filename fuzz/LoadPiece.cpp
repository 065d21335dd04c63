// libFuzzer target: any bytes, loaded as a piece from memory exactly as a file from disk would be.
// "Proceed?" is answered yes (so the reader goes as far as it can), the log stays off, and every piece
// that loads must hold together: lists in time order, sentinels in place, every time within
// 0..endTime, track references inside the piece, display tracks that exist and hold notes.
// A failed load must leave no piece behind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/Logging.h"
#include "piece/FileSource.h"
#include "piece/LoadFile.h"
#include "piece/Piece.h"
#include "piece/PieceGlobals.h"

namespace {

[[noreturn]] void Fail(const char* condition, int line) {
  std::fprintf(stderr, "LoadPiece: invariant failed at line %d: %s\n", line, condition);
  std::abort();
}

#define CHECK(condition)                          \
  do {                                            \
    if (!(condition)) Fail(#condition, __LINE__); \
  } while (0)

constexpr int32_t kSentinel = INT32_MAX;

bool InRange(int64_t value, int64_t low, int64_t high) { return value >= low && value <= high; }

void CheckTracks(const Piece& piece) {
  const int tracks = piece.numberOfTracks;
  CHECK(tracks >= 1);
  CHECK(piece.trackDataHandle.size() == static_cast<size_t>(tracks) + 1);
  bool anyNotes = false;
  for (int t = 0; t <= tracks; ++t) {
    const TrackData& track = piece.trackDataHandle[t];
    CHECK(track.trackIndex == t);
    CHECK(InRange(track.channel, 0, 31));
    CHECK(InRange(track.fileChannel, 0, 31));
    CHECK(track.trackNameHandle.size() <= 255);
    CHECK(track.customNameHandle.size() <= 255);
    int32_t previous = 0;
    bool notes = false;
    for (const MidiEvent& event : track.midiDataHandle) {
      CHECK(event.time >= previous);
      CHECK(event.time <= piece.endTime);
      previous = event.time;
      CHECK((event.status & 0x0F) == 0 && event.status >= 0x80 && event.status <= 0xE0);
      CHECK(event.data1 < 0x80 && event.data2 < 0x80);
      if (GetStatusType(event) == 0x90) notes = true;
    }
    CHECK(track.hasNoNotes == !notes);
    if (t == tracks) CHECK(track.midiDataHandle.empty());  // the spare record
    anyNotes = anyNotes || notes;
  }
  CHECK(anyNotes);

  for (int i = 0; i < 2; ++i) {
    CHECK(InRange(piece.displayTrack[i], -1, tracks - 1));
    CHECK(InRange(piece.followTrack[i], -1, tracks - 1));
  }
  CHECK(piece.displayTrack[0] >= 0);
  CHECK(!piece.trackDataHandle[piece.displayTrack[0]].hasNoNotes);
  if (piece.displayTrack[1] >= 0) CHECK(!piece.trackDataHandle[piece.displayTrack[1]].hasNoNotes);
}

void CheckConductorLists(const Piece& piece) {
  const std::vector<TempoEntry>& tempos = piece.temposHandle;
  CHECK(!tempos.empty());
  CHECK(tempos.back().clicks == kSentinel);
  for (size_t i = 0; i + 1 < tempos.size(); ++i) {
    CHECK(tempos[i].clicks >= 0 && tempos[i].clicks < kSentinel);
    CHECK(tempos[i].microsecondsPerQuarter > 0);
    CHECK(tempos[i].usecs >= 0);
    if (i > 0) CHECK(tempos[i].clicks >= tempos[i - 1].clicks && tempos[i].usecs >= tempos[i - 1].usecs);
  }

  const std::vector<MeterEntry>& meters = piece.metersHandle;
  CHECK(!meters.empty());
  CHECK(meters.back().clicks == kSentinel);
  for (size_t i = 0; i + 1 < meters.size(); ++i) {
    CHECK(meters[i].clicks >= 0 && meters[i].clicks < kSentinel);
    CHECK(meters[i].denominatorPower <= 6);
    CHECK(InRange(meters[i].time, 0, piece.endTime));
    if (i > 0) CHECK(meters[i].clicks >= meters[i - 1].clicks && meters[i].time >= meters[i - 1].time);
  }

  int32_t previous = 0;
  for (const KeySignatureEntry& key : piece.keySignatureHandle) {
    CHECK(key.time >= previous && key.time <= piece.endTime);
    CHECK(InRange(key.sharpsFlats, -7, 7));
    previous = key.time;
  }

  previous = 0;
  for (const SysExPacket& packet : piece.sysExTrackHandle) {
    CHECK(packet.time >= previous && packet.time <= piece.endTime);
    CHECK(packet.theData.size() >= 2 && packet.theData.front() == 0xF0 && packet.theData.back() == 0xF7);
    previous = packet.time;
  }
  const int32_t packets = static_cast<int32_t>(piece.sysExTrackHandle.size());
  CHECK(InRange(piece.firstMusicalSysEx, 0, packets));
  CHECK(InRange(piece.firstConcludingSysEx, 0, packets));
}

void CheckBeatGrid(const Piece& piece) {
  const std::vector<ClickEntry>& grid = piece.clickTrackHandle;
  CHECK(!grid.empty());
  CHECK(grid.front().time == 0 && grid.front().bar == 1 && grid.front().beat == 1 &&
        grid.front().sixteenths == 0);
  for (size_t i = 1; i < grid.size(); ++i) {
    CHECK(grid[i].time >= grid[i - 1].time);
    CHECK(grid[i].sixteenths >= grid[i - 1].sixteenths);
    CHECK(grid[i].bar >= grid[i - 1].bar && grid[i].beat >= 1);
  }
  CHECK(grid.back().time == piece.endTime);
  CHECK(grid.back().beat == 1);
  CHECK(piece.endTime >= 0);
}

void CheckPointList(const std::vector<int32_t>& points) {
  for (size_t i = 1; i < points.size(); ++i) CHECK(points[i] >= points[i - 1]);
}

void CheckMarkersAndSettings(const Piece& piece) {
  int32_t previous = 0;
  for (const SVRMarker* marker = piece.markerList.get(); marker; marker = marker->next.get()) {
    CHECK(InRange(marker->kind, MarkerKind::First, MarkerKind::Last));
    CHECK(marker->unquantizedTime >= previous && marker->unquantizedTime <= piece.endTime);
    previous = marker->unquantizedTime;
    CHECK(InRange(marker->time, 0, piece.endTime));
    for (size_t a = 0; a < marker->args.size() && a < 2; ++a) CHECK(marker->args[a] < piece.numberOfTracks);
  }
  // The working lists are what playing and the views read; they are kept in order.
  CheckPointList(piece.waitForPointsHandle);
  CheckPointList(piece.rehearsalPointsHandle);
  CheckPointList(piece.specialSignalPointsHandle);
  CheckPointList(piece.restoreTempoPointsHandle);

  CHECK(piece.loopStartPoint <= piece.loopEndPoint);
  CHECK(piece.tempo > 0);
  CHECK(piece.division > 0);
  CHECK(piece.maximumTempo >= 1.0f && piece.maximumTempo <= 3.0f);
  CHECK(piece.minimumTempo >= 0.01f && piece.minimumTempo <= 1.0f);
  CHECK(InRange(piece.trackDefaultNameType, 0, 4));
  CHECK(InRange(piece.customKeySignature, -7, 7 + 15));
  CHECK(InRange(piece.fileKeySignature, -7, 7 + 15));
  CHECK(piece.sequenceNameHandle.size() <= 255);
  CHECK(piece.customTitleHandle.size() <= 255);
  CHECK(piece.VornFileSettingsHandle.empty());  // applied or dropped by the end of loading
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool logOff = [] {
    LogToFile("");
    return true;
  }();
  (void)logOff;
  ResetPieceGlobals();

  MemoryFileSource source(data, size);
  FileSpec fileSpec{"/fuzz/input.mid", "input.mid"};
  std::unique_ptr<Piece> piece;
  const LoadResult result =
      LoadStandardMidiFile(fileSpec, piece, source, [](const std::string&) { return true; });
  CHECK(InRange(result.code, kLoadOk, kLoadOutOfMemory));
  CHECK(result.code != kLoadUserCancelled && result.code != kLoadCannotOpen);
  if (result.code != kLoadOk) {
    CHECK(piece == nullptr);
    return 0;
  }
  CHECK(piece != nullptr);
  CheckTracks(*piece);
  CheckConductorLists(*piece);
  CheckBeatGrid(*piece);
  CheckMarkersAndSettings(*piece);
  DisposePiece(piece);
  CHECK(piece == nullptr);
  return 0;
}
