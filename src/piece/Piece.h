// The in-memory piece: everything the program knows about one Standard MIDI File after loading.
//
// Every time stored here is music time, milliseconds from the start of the piece at the file's own
// tempo (tempo factor 1.0), once loading has finished; during loading the reader keeps clicks in the
// same fields and converts them at the end.
//
// Variable-size blocks are standard containers; their fields keep the `...Handle` names. A
// separate count is dropped wherever it always equals the container's size (`numberOfEvents`,
// `numberOfTempos`, `numberOfMeters`, `numberOfClicks`, `numberOfSysExPackets`,
// `numberOfKeySignatures`, the point-list counts, `numberOfStaffEntries`, `VornFileSettingsLength`):
// use size(). `numberOfTracks` stays, because `trackDataHandle` holds one spare record more. A string
// "handle" that is empty stands for a null handle.
//
// Ownership: the reader builds a piece and hands it to its caller; the open piece is `gPiece`
// (piece/PieceGlobals.h).
//
// Threads. The piece belongs to the user-interface thread: it opens, edits, positions and disposes
// of it. While playing (from StartMovingForward until Stop has let go of the play handles) the play
// routine runs on the timer thread and shares it, under these rules:
// - The play routine alone writes the play state, with the play guard held (playback/PlayRoutine.h):
//   a track's eventIndex, soundingVelocity, controllerValue, pitchBendLSB/MSB, currentProgram and
//   activity; the piece's clickIndex, sysExIndex, MTCIndex, staffIndex and the schedule
//   (playPacketHandle). The user-interface thread writes them only while no routine can run
//   (resting, or inside Stop after the routine has been quiesced) or through RunWithPlayGuard.
// - The play routine reads, and the user-interface thread may change while playing only through
//   the play guard: a track's play flag (SwitchTrackPlaying), volume (SetTrackVolume) and, as one
//   track's chase, its sounding state; the piece's volume (SetPieceVolume). All in
//   playback/ChaseAndRelease.h.
// - The tempo factor `tempo` is read and written atomically (PieceTempo, StorePieceTempo in
//   playback/PlayClock.h), because the tempo slider moves it while the routine reads it.
// - Everything else the routine reads (the event lists, channels, transpositions, the exemption
//   table, the loop points, the beat grid, the SysEx list) changes only while resting.
// - The MIDI input thread reads the piece (the beat grid, the music time) only through the pointer
//   the input routines are given (SetInputPiece, follower/Input.h), and writes nothing in it.
// - activity is a hint for the mixer's light: the user interface reads it without the guard and
//   may see the value a moment late; it reads it through std::atomic_ref.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "piece/StaffNote.h"

// Attached to a piece by later stages; defined by their owners (play schedule, time-code schedule,
// undo history). Held by shared_ptr so that this header needs none of their definitions.
struct PlayPacketList;
struct MTCTrack;
struct UndoHistory;

struct FileSpec {
  std::string path;  // full path of the MIDI file
  std::string name;  // file name as shown to the user, with its extension

  // The spec of the file at `path`: its name is the part after the last '/'.
  static FileSpec ForPath(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return {path, slash == std::string::npos ? path : path.substr(slash + 1)};
  }
};

// One stored channel event.
struct MidiEvent {
  int32_t time = 0;    // ms
  uint8_t status = 0;  // high nibble of the status byte only (0x80..0xE0); 0 marks an inserted event
  uint8_t data1 = 0;
  uint8_t data2 = 0;  // 0 for 0xC0 and 0xD0
  uint8_t extra = 0;  // with data2, the int16 volume of a recorded performance's volume mark
};

// The kind of an event: a note-on with velocity 0 counts as a note-off (0x80), otherwise the status.
uint8_t GetStatusType(const MidiEvent& event);

struct TempoEntry {
  int32_t clicks = 0;
  // Microseconds from the start. 64 bits: 32 would overflow after about 71 minutes.
  int64_t usecs = 0;
  int32_t microsecondsPerQuarter = 0;
};

struct MeterEntry {
  int32_t time = 0;  // ms, filled at the end of loading
  int32_t clicks = 0;
  uint8_t numerator = 0;
  uint8_t denominatorPower = 0;  // denominator = 2^n
  uint8_t clocksPerClick = 0;
  uint8_t thirtySecondsPerQuarter = 0;
};

struct KeySignatureEntry {
  int32_t time = 0;         // ms (clicks while loading)
  int16_t sharpsFlats = 0;  // -7..7
  bool minor = false;
  int32_t clicks = 0;  // the position in the file, kept for display
};

// One beat of the beat grid.
struct ClickEntry {
  int32_t time = 0;        // ms
  int16_t bar = 0;         // from 1
  int16_t beat = 0;        // from 1
  int32_t sixteenths = 0;  // clicks x 4 / division
};

struct SysExPacket {
  int32_t time = 0;              // ms (clicks while loading)
  std::vector<uint8_t> theData;  // 0xF0, the payload, 0xF7
};

// Marker kind codes. LoopBegin and LoopEnd stand for the loop region and are never written as
// marker events.
namespace MarkerKind {
constexpr int32_t WaitForKeyboardAttack = 128;
constexpr int32_t Articulation = 129;
constexpr int32_t Fingering = 130;
constexpr int32_t Dynamic = 131;
constexpr int32_t LoopBegin = 132;
constexpr int32_t LoopEnd = 133;
constexpr int32_t Crescendo = 134;
constexpr int32_t Octave = 135;
constexpr int32_t TextComment = 136;
constexpr int32_t Tempo = 137;
constexpr int32_t RestoreTempo = 138;
constexpr int32_t WaitForSpecialSignalMarker = 139;
constexpr int32_t RehearsalPoint = 140;
constexpr int32_t ChordDuration = 141;
constexpr int32_t DisplayNotesEnharmonically = 142;
constexpr int32_t DontFollowTrack = 143;
constexpr int32_t TrebleClef = 144;
constexpr int32_t BassClef = 145;
constexpr int32_t Quantization = 146;
constexpr int32_t First = WaitForKeyboardAttack;
constexpr int32_t Last = Quantization;
}  // namespace MarkerKind

// The kind's name as written in "SVRMarker " events ("LoopBegin"/"LoopEnd" for 132/133), or
// nullptr for a code outside 128..146.
const char* MarkerKindName(int32_t kind);

// One annotation marker, a node of the piece's `markerList` in file order.
struct SVRMarker {
  std::unique_ptr<SVRMarker> next;
  int32_t time = 0;             // ms, quantized at the end of loading
  int32_t unquantizedTime = 0;  // ms
  // Region kinds: 0 after "begin", then the region's end; -1 for a region written without "begin".
  int32_t endTime = 0;
  int32_t kind = 0;   // MarkerKind
  int16_t flags = 0;  // bit 0: the marker is ignored
  // args.size() is the node's numberOfArgs. args[0] and args[1] are track indexes (-1 = none)
  // after loading. A TextComment has 3 args (the third unused, 0) and its words in `text`.
  std::vector<int32_t> args;
  std::string text;

  SVRMarker() = default;
  SVRMarker(const SVRMarker&) = delete;
  SVRMarker& operator=(const SVRMarker&) = delete;
  // Unlinks the chain iteratively, so a long list cannot overflow the stack.
  ~SVRMarker();
};

struct TrackData {
  std::vector<MidiEvent> midiDataHandle;  // sorted by time
  int32_t eventIndex = 0;                 // play cursor
  const MidiEvent* events = nullptr;      // while playing: midiDataHandle.data(); null otherwise
  std::string trackNameHandle;            // first track-name meta event, at most 255 characters
  std::string customNameHandle;           // "TrackCustomNameSetting" or the legacy block
  int16_t nameToUse = 0;                  // 0 default naming, 1 custom name
  int16_t volume = 256;                   // 8.8, 256 = unity
  int16_t channel = 0;                    // output channel 0..31 (0-15 output A, 16-31 output B)
  int16_t fileChannel = 0;                // channel found in the file
  int16_t playButtonCondition = 0;
  int16_t followButtonCondition = 0;
  std::array<int16_t, 128> soundingVelocity{};  // per key, velocity now sounding, 0 = silent
  std::array<uint8_t, 128> controllerValue{};   // per controller, current value, 255 = never set
  uint8_t pitchBendLSB = 255;
  uint8_t pitchBendMSB = 255;
  uint8_t currentProgram = 255;
  uint8_t initialProgram = 255;  // first program change of the track; 255 = none
  uint8_t initialBankMSB = 0;    // bank select in force at that first program change
  uint8_t initialBankLSB = 0;
  uint8_t activity = 0;  // mixer light
  bool play = true;
  bool hasNoNotes = true;  // no note-on with velocity above 0 was read
  bool autoQuantized = false;
  int16_t trackIndex = 0;
};

struct Piece {
  FileSpec fileSpec;
  std::vector<TrackData> trackDataHandle;  // numberOfTracks + 1 records; the last one is spare
  std::unique_ptr<SVRMarker> markerList;
  std::shared_ptr<UndoHistory> undoList;
  std::shared_ptr<UndoHistory> redoList;
  std::unique_ptr<SVRMarker> lastNewMarker;
  bool markersChanged = false;
  bool settingsChanged = false;
  std::vector<MeterEntry> metersHandle;      // ends with a sentinel {clicks = INT32_MAX}
  std::vector<TempoEntry> temposHandle;      // ends with a sentinel {clicks = INT32_MAX, usecs = -1}
  std::vector<ClickEntry> clickTrackHandle;  // one entry per beat
  int32_t clickIndex = 0;
  std::shared_ptr<MTCTrack> MTCTrackHandle;
  int32_t numberOfMTCEntries = 0;
  int32_t MTCIndex = 0;
  std::vector<SysExPacket> sysExTrackHandle;  // sorted by time
  int32_t sysExIndex = 0;
  // The play schedule; the playback layer makes it (room for numberOfTracks + 5 packets).
  std::shared_ptr<PlayPacketList> playPacketHandle;
  std::vector<KeySignatureEntry> keySignatureHandle;
  std::string sequenceNameHandle;         // first sequence/track name of the conductor, at most 255 chars
  int32_t conductorEndOfTrackOffset = 0;  // file offset of the conductor End-of-Track's delta time
  int32_t endTime = 0;                    // ms
  int32_t firstMusicalSysEx = 0;          // packets before it are set-up data sent before playing
  int32_t firstConcludingSysEx = 0;       // packets from it on lie after the last note
  std::string customTitleHandle;
  std::vector<int32_t> waitForPointsHandle;  // ms
  std::vector<int32_t> rehearsalPointsHandle;
  std::vector<int32_t> specialSignalPointsHandle;
  std::vector<int32_t> restoreTempoPointsHandle;
  int32_t restoreTempoIndex = 0;
  std::vector<int32_t> originalWaitForPointsHandle;  // the four lists as read from the file
  std::vector<int32_t> originalRehearsalPointsHandle;
  std::vector<int32_t> originalSpecialSignalPointsHandle;
  std::vector<int32_t> originalRestoreTempoPointsHandle;
  std::array<std::vector<StaffNote>, 2> staffHandle;  // attached by score submission
  std::array<int32_t, 2> staffIndex{};
  int32_t loopStartPoint = -1;  // ms; -1 = unset
  int32_t loopEndPoint = -1;
  int32_t tempo = 0x10000;  // 16.16 tempo factor
  int16_t division = 0;     // clicks per quarter note
  int16_t volume = 256;     // 8.8
  int16_t transposeKeyboardPlays = 0;
  int16_t transposeKeyboardSounds = 0;
  int16_t transposeAccompaniment = 0;
  std::array<int32_t, 2> displayTrack{0, 1};  // -1 = none
  std::array<int32_t, 2> followTrack{0, 1};
  int16_t nameToUse = 0;              // 0 file name, 1 sequence name, 2 custom title
  int16_t trackDefaultNameType = -1;  // 0 file, 1 GM, 2 XG, 3 GS, 4 GM2; -1 = decide at load
  int32_t barNumbering = 1;
  float tempoSensitivity = 1.0f;
  float maximumTempo = 1.5f;
  float minimumTempo = 0.65f;
  int16_t numberOfTracks = 0;
  std::array<int16_t, 2> yamahaChannel{-1, -1};
  int16_t customKeySignature = 0;  // sharps (+) or flats (-), plus 15 for a minor key
  int16_t fileKeySignature = 0;
  std::array<bool, 32> dontTransposeChannel{};
  bool useCustomKeySignature = false;
  bool sendConcludingMidi = false;
  bool sawGMReset = false;
  bool sawGM2Reset = false;
  bool sawXGReset = false;
  bool sawGSReset = false;
  std::vector<uint8_t> VornFileSettingsHandle;  // the legacy block until it is applied or dropped
  int32_t VornFileSettingsOffset = 0;           // its byte offset in the file
  // Not part of the stored record: the earliest note-on time, kept for the display and tests.
  int32_t firstNoteTime = 0;
};

// A new piece with numberOfTracks + 1 track records initialised, or null when memory fails.
std::unique_ptr<Piece> NewEmptyPiece(int numberOfTracks);

// Piece-level and per-track settings back to their defaults.
void DefaultFileSettings(Piece& piece);

// The tracks that hold events, in order, padded with -1 to numberOfTracks entries (at least 2):
// track numbers stored in a file (settings, the legacy block, marker arguments) count only these.
std::vector<int> TrackMap(const Piece& piece);

// Replaces `handle` by bytes [position, position + length) of `buffer`. A position other than 0 means
// the buffer is a legacy block whose second big-endian int32 is its total length: the slice must lie
// within both. fromLengthPrefixed: the slice is a count byte and characters, and becomes the string
// of those characters (the count is clamped to the slice). Length 0 succeeds with an empty handle.
bool AddHandle(const std::vector<uint8_t>& buffer, int64_t position, std::vector<uint8_t>& handle,
               int64_t length, bool fromLengthPrefixed);
bool AddHandle(const std::vector<uint8_t>& buffer, int64_t position, std::string& handle, int64_t length,
               bool fromLengthPrefixed);

// Releases the piece (null accepted), sending its concluding MIDI first when sendConcludingMidi is set
// (through GetConcludingMidi(), piece/ConcludingMidi.h). Whoever gives up a piece that failed to
// load or that the follower refused clears sendConcludingMidi first, so it sends nothing.
void DisposePiece(std::unique_ptr<Piece>& piece);
