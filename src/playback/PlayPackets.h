// The play schedule: one PlayPacket per playing stream (accompaniment tracks, the SysEx list, the
// click list, the generated sync list), kept sorted so that the first packet is always the next
// thing to play.
//
// Ownership: the schedule belongs to the piece (`playPacketHandle`). The user-interface thread builds
// it (SetUpPlayPackets) and releases it (UnlockPlayHandles) only while no play routine runs; between
// those, only the play routine (which holds the play guard, playback/PlayRoutine.h) reads or changes it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "piece/Piece.h"

// Where a packet's items come from. A track packet also carries its TrackData.
enum PacketSource : int32_t {
  kSourceTrack = 1,
  kSourceClick = 0,
  kSourceSysEx = -1,
  kSourceSync = -2,
};

struct PlayPacket {
  int32_t time = 0;  // ms of music time of the stream's next item
  // The item's second word: a track event's status, data1, data2, 0; the click's bar and beat (two
  // little-endian int16); for the SysEx stream its index; for the sync stream the entry's bytes.
  uint8_t message[4] = {};
  TrackData* track = nullptr;  // the track of a kSourceTrack packet
  int32_t source = kSourceTrack;
};

// The piece's `playPacketHandle`. Its capacity (numberOfTracks + 5) is reserved when playing starts,
// so the play routine never allocates.
struct PlayPacketList {
  std::vector<PlayPacket> packets;
};

// One entry of the sync list: the time it is due and its message word (for beat clock the bar/beat
// word of the beat it lies in; for time code 0xF1 and the quarter-frame data byte).
struct SyncEntry {
  int32_t time = 0;
  uint8_t message[4] = {};
};

// The piece's `MTCTrackHandle`, built each time playing starts and released when it stops.
struct MTCTrack {
  std::vector<SyncEntry> entries;
  int32_t syncType = -1;  // the kind the list was built for
};

// The order in which controller values are chased and restored: 0, 32, 1, 33, ... 31, 63 (each
// controller followed by its fine partner), then 64 ... 119.
inline constexpr std::array<int32_t, 120> kControllerChaseOrder = [] {
  std::array<int32_t, 120> order{};
  for (int c = 0; c < 32; ++c) {
    order[2 * c] = c;
    order[2 * c + 1] = c + 32;
  }
  for (int c = 64; c < 120; ++c) order[c] = c;
  return order;
}();
// The program's copy of that order, filled the first time SetIndexes runs.
extern int32_t ctlmap[120];
extern bool ctlmapFilled;

// True when packet p must be played before packet q. At equal times: click and sync items first,
// then note-offs, then controllers, program changes, aftertouch and pitch bend, then note-ons (and
// status-0 volume marks). A SysEx packet counts as a controller would: after the note-offs of its
// instant, before its note-ons (set-up data reaches an instrument before the notes that need it). This is not
// a strict weak ordering (two click packets each come "before" the other); the insertion rules below give the
// observable order, and that is kept as it is.
bool ComparePlayPackets(const PlayPacket& p, const PlayPacket& q);

// Rebuilds a track's chase state (sounding notes, controllers, program, pitch bend) at `at`: walks
// from the first event over every event before `at` and every one at `at` but a sounding note-on,
// and leaves eventIndex at the first event not walked. A volume mark (status 0, only in a recorded
// performance) sets gStartPlaybackVolume. With keepReleasesAt, velocity-0 note-ons at `at` are left
// to play too: a recording's opening releases lie exactly at its start, and a playback from there
// must send them.
void ChaseTrack(TrackData& track, int32_t at, bool keepReleasesAt = false);

// Repositions every stream's cursor at gMusicTime and rebuilds each track's chase state
// (controllers, program, pitch bend, sounding notes). UI thread, not while playing.
void SetIndexes(Piece& piece);

// Builds and sorts the schedule for the current gAction. False when no stream has anything left.
// UI thread, not while playing.
bool SetUpPlayPackets(Piece& piece);

// Takes hold of the piece for playing: gPiecePtr, each track's `events`, a schedule with room for
// numberOfTracks + 5 packets (allocated here, on the UI thread, never by the play routine).
bool LockPlayHandles(Piece& piece);

// Releases what playing held: the schedule's packets, the sync list, each track's `events`.
void UnlockPlayHandles();

// The first packet and the count of live packets while playing (null / 0 otherwise). Owned by the
// play routine while playing.
extern PlayPacket* gPlayPacketPtr;
extern int16_t gNumberOfPlayPackets;

// Fills a track packet with the event at its track's cursor. False when the track has no event left.
bool LoadTrackPacket(PlayPacket& packet);
// Fills a packet with the item at its stream's cursor: the track's event, or the click, SysEx (up to
// firstConcludingSysEx) or sync entry at the piece's cursor. False when the stream has nothing left.
// Builds the schedule and, in the play routine, refills its first packet.
bool LoadPacket(const Piece& piece, PlayPacket& packet);

// Moves packet 0, just refilled, after every packet that must be played before it (the play routine's
// refill step). Exposed for tests.
void ReorderFirstPacket(PlayPacket* packets, int count);
