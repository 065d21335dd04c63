// Creating, defaulting, filling and destroying pieces.
#include "piece/Piece.h"

#include <algorithm>
#include <new>

#include "piece/ConcludingMidi.h"
#include "piece/LoadState.h"
#include "platform/MacWinLib.h"

namespace {

// Sent on all 16 channels when a piece closes, pair by pair (controller, value).
constexpr uint8_t kControllerReset[][2] = {{64, 0}, {65, 0},  {66, 0}, {67, 0},   {69, 0}, {0, 0},
                                           {32, 0}, {1, 0},   {33, 0}, {5, 0},    {37, 0}, {7, 100},
                                           {39, 0}, {10, 64}, {42, 0}, {11, 100}, {43, 0}, {91, 0},
                                           {92, 0}, {93, 0},  {94, 0}, {95, 0},   {96, 0}, {97, 0}};

// Indexed by kind minus MarkerKind::First, so the names must stay in the order of the codes: 137
// gives index 9, "Tempo". A new kind needs its name at the matching place.
constexpr const char* kMarkerKindNames[] = {"WaitForKeyboardAttack",
                                            "Articulation",
                                            "Fingering",
                                            "Dynamic",
                                            "LoopBegin",
                                            "LoopEnd",
                                            "Crescendo",
                                            "Octave",
                                            "TextComment",
                                            "Tempo",
                                            "RestoreTempo",
                                            "WaitForSpecialSignalMarker",
                                            "RehearsalPoint",
                                            "ChordDuration",
                                            "DisplayNotesEnharmonically",
                                            "DontFollowTrack",
                                            "TrebleClef",
                                            "BassClef",
                                            "Quantization"};

// Not owned here; while it is null, DisposePiece sends nothing.
ConcludingMidi* sgConcludingMidi = nullptr;

// The slice [position, position + length) of buffer, checked; false when it lies outside.
bool CheckedSlice(const std::vector<uint8_t>& buffer, int64_t position, int64_t length) {
  // Negative values go first, so that the unsigned cast and the subtraction below work on ranges
  // that make sense.
  if (position < 0 || length < 0) return false;
  int64_t limit = static_cast<int64_t>(buffer.size());
  if (position != 0) {
    // The length field occupies bytes 4 to 7, so a shorter buffer cannot be asked for it.
    if (buffer.size() < 8) return false;
    // The smaller of the two lengths wins: a block that claims more than the buffer holds gains
    // nothing by it.
    limit = std::min<int64_t>(limit, BigEndian32(buffer.data() + 4));
  }
  // Subtracting instead of adding position and length avoids overflow. With limit 100 and position
  // 90, length 10 passes and 11 fails.
  return position <= limit && length <= limit - position;
}

}  // namespace

void SetConcludingMidi(ConcludingMidi* sender) { sgConcludingMidi = sender; }
ConcludingMidi* GetConcludingMidi() { return sgConcludingMidi; }

uint8_t GetStatusType(const MidiEvent& event) {
  if (event.status == 0x90 && event.data2 == 0) return 0x80;
  return event.status;
}

const char* MarkerKindName(int32_t kind) {
  if (kind < MarkerKind::First || kind > MarkerKind::Last) return nullptr;
  return kMarkerKindNames[kind - MarkerKind::First];
}

// Each step takes the successor out of a node before that node is deleted, so every node dies with
// an empty next and no destructor recurses.
SVRMarker::~SVRMarker() {
  std::unique_ptr<SVRMarker> rest = std::move(next);
  while (rest) rest = std::move(rest->next);
}

std::unique_ptr<Piece> NewEmptyPiece(int numberOfTracks) {
  // The count must fit the int16_t fields numberOfTracks and trackIndex.
  if (numberOfTracks < 0 || numberOfTracks > INT16_MAX) return nullptr;
  try {
    auto piece = std::make_unique<Piece>();
    piece->trackDataHandle.resize(static_cast<size_t>(numberOfTracks) + 1);
    // The bound is inclusive, so the spare record is initialised too.
    for (int i = 0; i <= numberOfTracks; ++i) {
      TrackData& track = piece->trackDataHandle[i];
      track.trackIndex = static_cast<int16_t>(i);
      track.controllerValue.fill(255);
      // A MIDI channel: beyond 16 tracks the index would name no channel (and past 31 no output),
      // and a track without channel events keeps it.
      track.fileChannel = track.channel = static_cast<int16_t>(i % 16);
    }
    piece->clickTrackHandle.resize(1);
    piece->numberOfTracks = static_cast<int16_t>(numberOfTracks);
    return piece;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Reads numberOfTracks, each fileChannel, the sequence name and fileKeySignature, so these must be
// filled in before the call. Events and the original point lists are left alone; only the working
// lists are emptied.
void DefaultFileSettings(Piece& piece) {
  piece.settingsChanged = piece.markersChanged = false;
  // FinishLoadedPiece turns a loop point that is still -1 into the start or the end of the piece.
  piece.loopStartPoint = piece.loopEndPoint = -1;
  piece.tempo = 0x10000;
  piece.volume = 256;
  piece.transposeKeyboardPlays = piece.transposeKeyboardSounds = piece.transposeAccompaniment = 0;
  piece.barNumbering = 1;
  piece.tempoSensitivity = 1.0f;
  piece.minimumTempo = 0.65f;
  piece.maximumTempo = 1.5f;
  piece.displayTrack = {0, 1};
  piece.followTrack = {0, 1};
  piece.nameToUse =
      (!piece.sequenceNameHandle.empty() && !winEqualStringsNoCase(piece.sequenceNameHandle, "untitled")) ? 1
                                                                                                          : 0;
  piece.trackDefaultNameType = -1;
  piece.dontTransposeChannel.fill(false);
  // Channel 10 counted from 1, the General MIDI percussion channel, on output A and again on
  // output B (9 + 16): transposing it would change the instruments, not the pitch.
  piece.dontTransposeChannel[9] = piece.dontTransposeChannel[25] = true;
  piece.customKeySignature = piece.fileKeySignature;
  piece.useCustomKeySignature = false;
  int portOffset = 0;
  int previousChannel = -1;
  for (int i = 0; i < piece.numberOfTracks; ++i) {
    TrackData& track = piece.trackDataHandle[i];
    track.volume = 256;
    // When the channels of consecutive tracks fall from above 11 to 4 or below, the rest of the
    // tracks go to output B.
    if (previousChannel > 11 && track.fileChannel <= 4 && portOffset < 16) portOffset += 16;
    // File channels 14, 15, 0, 1 become 14, 15, 16, 17. The offset is added at most once, which
    // keeps a file channel of 0 to 15 within the 32 outputs channels.
    track.channel = static_cast<int16_t>(track.fileChannel + portOffset);
    track.play = true;
    track.customNameHandle.clear();
    track.nameToUse = 0;
    track.autoQuantized = false;
    // Keeps the file's channel, not the shifted one, because the test above compares file
    // channels.
    previousChannel = track.fileChannel;
  }
  // Frees every node, so pointers into the old list no longer hold.
  piece.markerList.reset();
  piece.customTitleHandle.clear();
  piece.rehearsalPointsHandle.clear();
  piece.waitForPointsHandle.clear();
  piece.specialSignalPointsHandle.clear();
  piece.restoreTempoPointsHandle.clear();
  piece.sendConcludingMidi = true;
}

// The position in the result is the number stored in a file, the value the index in
// trackDataHandle. With four tracks and events only in 1 and 3, the result is 1, 3, -1, -1.
std::vector<int> TrackMap(const Piece& piece) {
  std::vector<int> map(static_cast<size_t>(std::max<int>(piece.numberOfTracks, 2)), -1);
  size_t k = 0;
  for (int i = 0; i < piece.numberOfTracks; ++i)
    if (!piece.trackDataHandle[i].midiDataHandle.empty()) map[k++] = i;
  return map;
}

// The handle is emptied before the slice is read, so it must not be the buffer itself. Every
// failure leaves it empty.
bool AddHandle(const std::vector<uint8_t>& buffer, int64_t position, std::vector<uint8_t>& handle,
               int64_t length, bool fromLengthPrefixed) {
  handle.clear();
  handle.shrink_to_fit();
  // Comes before the range check, so an empty item succeeds whatever its position.
  if (length == 0) return true;
  if (!CheckedSlice(buffer, position, length)) return false;
  try {
    const uint8_t* slice = buffer.data() + position;
    if (fromLengthPrefixed) {
      // A count byte that claims more than the slice holds is cut to the slice.
      size_t count = std::min<size_t>(slice[0], static_cast<size_t>(length) - 1);
      // Length is at least 1 here, so the count byte exists and length - 1 cannot wrap. A count of
      // 9 in a slice of 4 bytes is cut to 3 characters; the zero added next makes the handle one
      // byte longer than the text.
      handle.assign(slice + 1, slice + 1 + count);
      handle.push_back(0);
    } else {
      handle.assign(slice, slice + length);
    }
  } catch (const std::bad_alloc&) {
    handle.clear();
    return false;
  }
  return true;
}

bool AddHandle(const std::vector<uint8_t>& buffer, int64_t position, std::string& handle, int64_t length,
               bool fromLengthPrefixed) {
  std::vector<uint8_t> bytes;
  handle.clear();
  if (!AddHandle(buffer, position, bytes, length, fromLengthPrefixed)) return false;
  // The text ends at its first zero byte, as a zero-terminated string would.
  auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
  // Without a zero byte the whole slice becomes the text.
  handle.assign(bytes.begin(), end);
  return true;
}

void DisposePiece(std::unique_ptr<Piece>& piece) {
  if (!piece) return;
  if (piece->sendConcludingMidi) {
    if (ConcludingMidi* sender = GetConcludingMidi()) {
      const auto& packets = piece->sysExTrackHandle;
      // A negative index would become a huge size_t, hence the clamp to 0; an index at or past the
      // end sends no packet.
      for (size_t i = static_cast<size_t>(std::max(0, piece->firstConcludingSysEx)); i < packets.size(); ++i)
        sender->SendSysExToAllOutputs(packets[i].theData);
      // The resets follow the packets, so they have the last word on these controllers. Each pair
      // reaches all 16 channels before the next pair starts.
      for (const auto& pair : kControllerReset)
        for (uint8_t channel = 0; channel < 16; ++channel)
          sender->SendShortToAllOutputs(static_cast<uint8_t>(0xB0 + channel), pair[0], pair[1]);
    }
  }
  // Must come last, since the packets sent above belong to the piece.
  piece.reset();
}
