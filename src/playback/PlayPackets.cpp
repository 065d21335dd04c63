/*
 * Turns a piece's stored events into a schedule holding one pending item per stream, and rebuilds
 * the state each track would have reached at the play position. SetIndexes moves the cursors to
 * gMusicTime; SetUpPlayPackets then copies the item under each cursor into a packet and sorts the
 * packets. LockPlayHandles has to come before SetUpPlayPackets, which gives up when the piece has
 * no packet list. Loading a packet leaves the cursor where it is, so whoever plays an item moves
 * the cursor on, calls LoadPacket again and lets ReorderFirstPacket restore the order.
 */
#include "playback/PlayPackets.h"

#include <algorithm>
#include <climits>
#include <new>

#include "app/Logging.h"
#include "app/Settings.h"
#include "platform/Multimedia.h"
#include "playback/Performance.h"
#include "playback/PlayClock.h"
#include "playback/PlayGlobals.h"
#include "playback/SyncLists.h"
#include "shared/Markers.h"

int32_t ctlmap[120];
bool ctlmapFilled = false;
PlayPacket* gPlayPacketPtr = nullptr;
int16_t gNumberOfPlayPackets = 0;

namespace {
bool sgPlayHandlesLocked = false;

void FillCtlmap() {
  std::copy(kControllerChaseOrder.begin(), kControllerChaseOrder.end(), ctlmap);
  ctlmapFilled = true;
}

bool IsClockOrSync(const PlayPacket& p) { return p.source == kSourceClick || p.source == kSourceSync; }

bool IsNoteOff(const PlayPacket& p) {
  return p.source != kSourceClick && p.source != kSourceSync &&
         (p.message[0] == 0x80 || (p.message[0] == 0x90 && p.message[2] == 0));
}

// Restart a cursor when it is past its list or the item before it is not earlier than `at`; then
// advance it past the items before `at` (up to `limit`).
template <typename Time>
int32_t Reposition(int32_t cursor, int32_t size, int32_t limit, int32_t at, Time timeOf) {
  // The old cursor is kept only when the item before it still lies before `at`, which makes a
  // forward move cheap. With items at 100, 200 and 300 and the cursor at 2, moving to 250 keeps it
  // there, since 200 < 250; moving to 150 restarts at 0 and stops at 1.
  if (cursor < 0 || cursor > size || (cursor > 0 && timeOf(cursor - 1) >= at)) cursor = 0;
  limit = std::min(limit, size);
  while (cursor < limit && timeOf(cursor) < at) ++cursor;
  return cursor;
}

// One event's change to the chase state.
void ChaseEvent(TrackData& track, const MidiEvent& e) {
  const uint8_t key = e.data1 & 0x7F;
  switch (e.status) {
    case 0x90:
      if (e.data2 > 0) {
        // Struck twice without a release, the key keeps the louder velocity: 80 and then 60 leaves
        // 80. One release clears it, however many strikes came before.
        track.soundingVelocity[key] = std::max<int16_t>(track.soundingVelocity[key], e.data2);
      } else {
        track.soundingVelocity[key] = 0;
      }
      break;
    case 0x80:
      track.soundingVelocity[key] = 0;
      break;
    case 0xB0:
      track.controllerValue[key] = e.data2;
      break;
    case 0xC0:
      track.currentProgram = e.data1;
      break;
    case 0xE0:
      track.pitchBendLSB = e.data1;
      track.pitchBendMSB = e.data2;
      break;
    default:
      break;  // aftertouch changes no chase state
  }
}
}  // namespace

// Starts from the first event each time, because the effect of later events can't be undone by
// stepping backwards. 255 marks a value not met yet; it can't be confused with a MIDI data byte,
// which ends at 127.
void ChaseTrack(TrackData& track, int32_t at, bool keepReleasesAt) {
  track.pitchBendLSB = track.pitchBendMSB = track.currentProgram = 255;
  track.controllerValue.fill(255);
  track.soundingVelocity.fill(0);
  const auto& events = track.midiDataHandle;
  size_t i = 0;
  for (; i < events.size(); ++i) {
    const MidiEvent& e = events[i];
    bool leftToPlay = e.status == 0x90 && (e.data2 > 0 || keepReleasesAt);
    // Stops at the first event still to be played, which relies on the events being in time order.
    // With `at` = 1000, a release at 1000 is absorbed here, while a note-on of velocity 64 at 1000
    // ends the walk, and anything stored after it at 1000 is left to play as well.
    if (!(e.time < at || (e.time == at && !leftToPlay))) break;
    if (e.status == 0) {
      gStartPlaybackVolume = static_cast<int16_t>(e.data2 | e.extra << 8);  // a recording's volume mark
    } else {
      ChaseEvent(track, e);
    }
  }
  track.eventIndex = static_cast<int32_t>(i);
}

bool ComparePlayPackets(const PlayPacket& p, const PlayPacket& q) {
  if (p.time != q.time) return p.time < q.time;
  if (IsClockOrSync(p)) return true;
  if (IsClockOrSync(q)) return false;
  if (IsNoteOff(p)) return true;
  if (IsNoteOff(q)) return false;
  // Neither packet is a click, sync or note-off item by now. A status of 0xA0 or more goes first;
  // a note-on or status 0 gives false, so two simultaneous note-ons keep the order they already
  // have.
  return p.message[0] >= 0xA0;
}

// Counts the packets that must precede packet 0, then rotates it in behind them in place. Times
// 10, 5, 8, 12 give j = 3 and become 5, 8, 10, 12. The packets after the first have to be in order
// already, since the count stops at the first one that need not precede it.
void ReorderFirstPacket(PlayPacket* packets, int count) {
  if (count < 2) return;
  int j = 1;
  while (j < count && ComparePlayPackets(packets[j], packets[0])) ++j;
  if (j > 1) std::rotate(packets, packets + 1, packets + j);
}

bool LoadTrackPacket(PlayPacket& packet) {
  const TrackData& track = *packet.track;
  if (track.eventIndex < 0 || track.eventIndex >= static_cast<int32_t>(track.midiDataHandle.size()))
    return false;
  const MidiEvent& e = track.midiDataHandle[track.eventIndex];
  packet.time = e.time;
  packet.message[0] = e.status;
  packet.message[1] = e.data1;
  packet.message[2] = e.data2;
  packet.message[3] = e.extra;
  return true;
}

bool LoadPacket(const Piece& piece, PlayPacket& packet) {
  switch (packet.source) {
    case kSourceClick: {
      if (piece.clickIndex < 0 || piece.clickIndex >= static_cast<int32_t>(piece.clickTrackHandle.size()))
        return false;
      const ClickEntry& click = piece.clickTrackHandle[piece.clickIndex];
      packet.time = click.time;
      // Low byte first: bar 300 (0x012C) is stored as 0x2C, 0x01.
      packet.message[0] = static_cast<uint8_t>(click.bar & 0xFF);
      packet.message[1] = static_cast<uint8_t>((click.bar >> 8) & 0xFF);
      packet.message[2] = static_cast<uint8_t>(click.beat & 0xFF);
      packet.message[3] = static_cast<uint8_t>((click.beat >> 8) & 0xFF);
      return true;
    }
    case kSourceSync: {
      if (!piece.MTCTrackHandle || piece.MTCIndex < 0 || piece.MTCIndex >= piece.numberOfMTCEntries)
        return false;
      const SyncEntry& entry = piece.MTCTrackHandle->entries[piece.MTCIndex];
      packet.time = entry.time;
      std::copy(std::begin(entry.message), std::end(entry.message), packet.message);
      return true;
    }
    case kSourceSysEx: {
      int32_t concluding =
          std::min<int32_t>(piece.firstConcludingSysEx, static_cast<int32_t>(piece.sysExTrackHandle.size()));
      if (piece.sysExIndex < 0 || piece.sysExIndex >= concluding) return false;
      packet.time = piece.sysExTrackHandle[piece.sysExIndex].time;
      // The status alone is enough for ComparePlayPackets, which ranks the packet with the items
      // of 0xA0 and above; the bytes to send are found through sysExIndex.
      packet.message[0] = 0xF0;
      return true;
    }
    default:
      return LoadTrackPacket(packet);
  }
}

void SetIndexes(Piece& piece) {
  if (!ctlmapFilled) FillCtlmap();
  int32_t at = gMusicTime.load();
  int tracks = std::min<int>(piece.numberOfTracks, static_cast<int>(piece.trackDataHandle.size()));
  for (int t = 0; t < tracks; ++t) ChaseTrack(piece.trackDataHandle[t], at);
  // The tracks of a performance being played back, and the solo tracks its recording replaces.
  SetPerformanceIndexes(piece, at);

  const auto& clicks = piece.clickTrackHandle;
  auto clickCount = static_cast<int32_t>(clicks.size());
  piece.clickIndex =
      Reposition(piece.clickIndex, clickCount, clickCount, at, [&](int32_t i) { return clicks[i].time; });
  const auto& sysex = piece.sysExTrackHandle;
  auto sysexCount = static_cast<int32_t>(sysex.size());
  piece.sysExIndex = Reposition(piece.sysExIndex, sysexCount, piece.firstConcludingSysEx, at,
                                [&](int32_t i) { return sysex[i].time; });
  const auto& restore = piece.restoreTempoPointsHandle;
  auto restoreCount = static_cast<int32_t>(restore.size());
  piece.restoreTempoIndex = Reposition(piece.restoreTempoIndex, restoreCount, restoreCount, at,
                                       [&](int32_t i) { return restore[i]; });
  int32_t nextStart = INT32_MAX;
  for (int staff = 0; staff < 2; ++staff) {
    const auto& notes = piece.staffHandle[staff];
    auto count = static_cast<int32_t>(notes.size());
    // Searched by note end, not start, so a note still sounding at the position stays ahead of the
    // cursor. At 1000 a note from 800 to 1200 stops the cursor, and its start of 800, a time
    // already past, can become gUpdateKeyboardTime.
    piece.staffIndex[staff] =
        Reposition(piece.staffIndex[staff], count, count, at, [&](int32_t i) { return notes[i].end; });
    if (piece.staffIndex[staff] < count)
      nextStart = std::min(nextStart, notes[piece.staffIndex[staff]].start);
  }
  gUpdateKeyboardTime = nextStart;
}

bool LockPlayHandles(Piece& piece) {
  try {
    if (!piece.playPacketHandle) piece.playPacketHandle = std::make_shared<PlayPacketList>();
    piece.playPacketHandle->packets.clear();
    // The capacity survives each later clear(), so packets can come and go up to this count
    // without moving the storage that gPlayPacketPtr points into.
    piece.playPacketHandle->packets.reserve(static_cast<size_t>(std::max<int>(piece.numberOfTracks, 0)) + 5);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // These raw pointers hold only while midiDataHandle is not resized or replaced.
  for (auto& track : piece.trackDataHandle) track.events = track.midiDataHandle.data();
  gPiecePtr = &piece;
  sgPlayHandlesLocked = true;
  return true;
}

bool SetUpPlayPackets(Piece& piece) {
  if (!piece.playPacketHandle) return false;
  auto& packets = piece.playPacketHandle->packets;
  packets.clear();
  gPlayPacketPtr = nullptr;
  gNumberOfPlayPackets = 0;
  int16_t action = gAction.load();

  int tracks = std::min<int>(piece.numberOfTracks, static_cast<int>(piece.trackDataHandle.size()));
  for (int t = 0; t < tracks; ++t) {
    if (action == PlayingSmart && isSoloTrack(t, piece)) continue;
    if (action == PlayingBack && gOldStylePlayback && IsPlayingPerformanceSoloTrack(piece, t)) continue;
    PlayPacket packet;
    packet.track = &piece.trackDataHandle[t];
    packet.source = kSourceTrack;
    if (LoadTrackPacket(packet)) packets.push_back(packet);
  }
  if (action == PlayingBack) AddPerformancePackets(packets);
  PlayPacket sysex;
  sysex.source = kSourceSysEx;
  if (LoadPacket(piece, sysex)) packets.push_back(sysex);
  PlayPacket click;
  click.source = kSourceClick;
  bool clicksLeft = LoadPacket(piece, click);
  if (clicksLeft) packets.push_back(click);
  piece.MTCTrackHandle.reset();
  piece.MTCIndex = piece.numberOfMTCEntries = 0;
  if (clicksLeft && (action == PlayingSmart || action == PlayingDumb || action == PlayingBack) &&
      MidiOK(true, kSyncOutput)) {
    try {
      auto list = std::make_shared<MTCTrack>();
      list->syncType = gGlobalSettings.syncType;
      int32_t start = list->syncType == kSyncBeatClock
                          ? BuildBeatClockList(piece.clickTrackHandle, gMusicTime.load(), list->entries)
                          : BuildTimeCodeList(list->syncType, piece.endTime, gLastSMPTE, gMusicTime.load(),
                                              list->entries);
      if (start >= 0) {
        piece.MTCTrackHandle = list;
        piece.numberOfMTCEntries = static_cast<int32_t>(list->entries.size());
        piece.MTCIndex = start;
        PlayPacket sync;
        sync.source = kSourceSync;
        if (LoadPacket(piece, sync)) packets.push_back(sync);
      }
    } catch (const std::bad_alloc&) {
      // The sync output simply stays silent.
    }
  }

  // Insertion sort: each packet goes before the first earlier one it must precede.
  for (size_t e = 1; e < packets.size(); ++e) {
    // ComparePlayPackets can say yes both ways round, so std::sort, which requires a strict weak
    // ordering, can't replace this loop. The order of insertion shows at equal times: the sync
    // packet is added after the click packet and, being placed before the first packet it must
    // precede, ends up ahead of it.
    for (size_t i = 0; i < e; ++i) {
      if (ComparePlayPackets(packets[e], packets[i])) {
        std::rotate(packets.begin() + i, packets.begin() + e, packets.begin() + e + 1);
        break;
      }
    }
  }
  gNumberOfPlayPackets = static_cast<int16_t>(packets.size());
  gPlayPacketPtr = packets.empty() ? nullptr : packets.data();
  return !packets.empty();
}

void UnlockPlayHandles() {
  if (!sgPlayHandlesLocked) return;
  sgPlayHandlesLocked = false;
  gPlayPacketPtr = nullptr;
  gNumberOfPlayPackets = 0;
  if (Piece* piece = gPiecePtr.load()) {
    if (piece->playPacketHandle) piece->playPacketHandle->packets.clear();
    for (auto& track : piece->trackDataHandle) {
      // Puts out the mixer lights that notes cut off by stopping would have left on.
      track.activity = 0;
      track.events = nullptr;
    }
    piece->MTCTrackHandle.reset();
    piece->MTCIndex = piece->numberOfMTCEntries = 0;
  }
  gPiecePtr = nullptr;
}
