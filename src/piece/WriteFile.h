// A small Standard MIDI File writer. It writes a plain description of a file (a conductor track and
// tracks of timed events in ticks), not a Piece: the example pieces, the capture files and the
// recorded performances are all written through it.
//
// Layout of what it writes:
//   format 1: "MThd", then the conductor chunk (sequence name, then its events: tempo, meter, key,
//             text, "SVRSetting "/"SVRMarker " texts, SysEx), then one "MTrk" chunk per track
//             (track name, then its events). The conductor always gets a chunk of its own, so the
//             program's reader never takes a track's notes for conductor data.
//   format 0: one "MTrk" chunk holding the sequence name, then the conductor's and every track's
//             events merged by time. Track names are not written (a format-0 file has no tracks).
// Every chunk ends with End-of-Track at the later of its last event and its `endTicks`.
//
// Order at equal ticks: events keep the order they were given in (the sort is stable), and when a
// format-0 file is merged, the conductor's events come before the tracks', and a lower track before
// a higher one. So a caller that wants "note-off before note-on" at the same tick adds them that way.
//
// Only the caller's own thread is involved; nothing here is shared.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "piece/StandardMidiFile.h"

enum class SmfEventKind : uint8_t {
  kChannel,  // `status` 0x80..0xEF with `data1` (and `data2` unless 0xC0/0xD0)
  kMeta,     // 0xFF `status` (the meta type), length, `bytes`
  kSysEx,    // 0xF0, length, `bytes` (the message after its 0xF0, normally ending with 0xF7)
  kEscape,   // 0xF7, length, `bytes`: arbitrary bytes (SysEx continuations, clock and time code)
};

struct SmfEvent {
  int64_t ticks = 0;  // absolute, from the start of the file
  SmfEventKind kind = SmfEventKind::kChannel;
  uint8_t status = 0;  // channel status byte (with its channel), or the meta type
  uint8_t data1 = 0;
  uint8_t data2 = 0;
  std::vector<uint8_t> bytes;  // meta, SysEx and escape payloads; empty for channel events
};

struct SmfTrack {
  std::string name;  // written first as a track-name meta event (0xFF 03) when not empty
  std::vector<SmfEvent> events;
  int64_t endTicks = 0;  // End-of-Track no earlier than this
};

struct SmfFile {
  int format = 1;           // 0 or 1
  uint16_t division = 480;  // ticks per quarter note, 1..0x7FFF
  bool runningStatus = true;
  // The conductor's name is the sequence name (0xFF 03 at tick 0 of the first chunk).
  SmfTrack conductor;
  std::vector<SmfTrack> tracks;
};

// Event makers. Channels are taken modulo 16 and values are clamped into their ranges (data 0..127);
// SmfChannelEvent takes raw bytes, which EncodeStandardMidiFile checks.
SmfEvent SmfChannelEvent(int64_t ticks, uint8_t status, uint8_t data1, uint8_t data2 = 0);
SmfEvent SmfNoteOn(int64_t ticks, int channel, int key, int velocity);
SmfEvent SmfNoteOff(int64_t ticks, int channel, int key, int velocity = 64);
SmfEvent SmfController(int64_t ticks, int channel, int controller, int value);
SmfEvent SmfProgram(int64_t ticks, int channel, int program);
SmfEvent SmfPitchBend(int64_t ticks, int channel, int value14);  // 0..16383, 8192 = centre

SmfEvent SmfMeta(int64_t ticks, uint8_t type, std::vector<uint8_t> bytes);
SmfEvent SmfMetaText(int64_t ticks, uint8_t type, std::string_view text);
SmfEvent SmfTempo(int64_t ticks, uint32_t microsecondsPerQuarter);  // clamped to 1..0xFFFFFF
// denominatorPower: the denominator is 2^power.
SmfEvent SmfMeter(int64_t ticks, int numerator, int denominatorPower, int clocksPerClick = 24,
                  int thirtySecondsPerQuarter = 8);
SmfEvent SmfKeySignature(int64_t ticks, int sharpsFlats, bool minor);
// The program's own settings and markers: text events (0xFF 06) with their keyword prefix added.
// `text` is what follows the prefix, e.g. "VolumeSetting 0.75" or "RehearsalPoint 0 -1".
SmfEvent SmfSetting(int64_t ticks, std::string_view text);
SmfEvent SmfMarker(int64_t ticks, std::string_view text);

// A complete SysEx message starting with 0xF0 (and normally ending with 0xF7).
SmfEvent SmfSysEx(int64_t ticks, const std::vector<uint8_t>& message);
// Arbitrary bytes stored the Standard MIDI File way, e.g. a clock byte {0xF8}.
SmfEvent SmfEscape(int64_t ticks, std::vector<uint8_t> bytes);

constexpr uint8_t kSmfMetaText = 0x01;
constexpr uint8_t kSmfMetaTrackName = 0x03;
constexpr uint8_t kSmfMetaSvrText = 0x06;  // the type the reader looks at for settings and markers
constexpr uint8_t kSmfMetaEndOfTrack = 0x2F;
constexpr uint8_t kSmfMetaTempo = 0x51;
constexpr uint8_t kSmfMetaMeter = 0x58;
constexpr uint8_t kSmfMetaKey = 0x59;
constexpr uint8_t kSmfMetaSequencerSpecific = 0x7F;

// Builds the file's bytes. Returns false with a reason in `error` (and `bytes` cleared) when the
// description cannot be written faithfully: a format other than 0 or 1, a division of 0 or with the
// top bit set, negative ticks, a delta time or length past 0x0FFFFFFF, a channel status outside
// 0x80..0xEF, a data byte of 0x80 or above, a SysEx that does not start with 0xF0, an End-of-Track
// among the events (the writer adds its own), or more chunks than the header can count.
bool EncodeStandardMidiFile(const SmfFile& file, std::vector<uint8_t>& bytes, std::string& error);

// Encodes and writes the file. The bytes go to a temporary file beside `path` that is renamed over it
// only when complete, so a failed write never leaves a truncated file in place of a good one.
bool WriteStandardMidiFile(const SmfFile& file, const std::string& path, std::string& error);
