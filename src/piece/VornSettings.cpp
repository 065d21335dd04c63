// The legacy settings block: one sequencer-specific meta event written by the predecessor program,
// holding the piece settings, the per-track settings and the point lists in one big-endian record.
#include <algorithm>
#include <climits>
#include <new>

#include "app/Logging.h"
#include "piece/LoadState.h"

namespace {

// A block shorter than this is refused, so the fixed offsets used below, the highest being the
// pair at 104 and 108, can be read without further tests.
constexpr size_t kFixedFieldsLength = 120;  // the fixed fields; the track table may follow
constexpr size_t kTrackRecordLength = 16;

// None of these three checks bounds. CheckBlock has to pass first: its size test covers the fixed
// fields, and its Within tests cover the table and the ranges it points to.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return BigEndian32(b.data() + at); }
int32_t I32(const std::vector<uint8_t>& b, size_t at) { return static_cast<int32_t>(U32(b, at)); }
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return BigEndian16(b.data() + at); }

// Offsets and lengths from the file, checked in 64 bits against the block.
bool Within(const std::vector<uint8_t>& block, int64_t offset, int64_t length) {
  // The length is compared with what is left after the offset: with 200 bytes, offset 190 and
  // length 20 fail because only 10 remain. Offset 200 with length 0 passes, so an empty range may
  // sit at the very end.
  const auto size = static_cast<int64_t>(block.size());
  return offset >= 0 && length >= 0 && offset <= size && length <= size - offset;
}

// The field holds an offset and, four bytes on, a length in bytes; CheckBlock has already tested
// both. One to three bytes left over at the end are dropped, so a length of 10 gives two points.
bool ReadPoints(const std::vector<uint8_t>& block, size_t field, std::vector<int32_t>& points) {
  const int64_t offset = I32(block, field);
  const int64_t length = I32(block, field + 4);
  points.clear();
  try {
    for (int64_t i = 0; i + 4 <= length; i += 4)
      points.push_back(I32(block, static_cast<size_t>(offset + i)));
  } catch (const std::bad_alloc&) {
    points.clear();
    return false;
  }
  return true;
}

// Tests everything that can be judged from the block alone before any setting is stored. The table
// test must come before the record loop, which reads its offsets out of that table.
bool CheckBlock(const std::vector<uint8_t>& block) {
  if (block.size() < kFixedFieldsLength) return false;
  if (U32(block, 0) != 0x00090000u) return false;
  if (static_cast<int64_t>(I32(block, 4)) != static_cast<int64_t>(block.size())) return false;
  const int32_t tempo = I32(block, 16);
  if (tempo < 200 || tempo > 262144) return false;
  if (U16(block, 20) > 512) return false;
  // Read unsigned, then cast to get the sign back: 0xFFFE becomes -2.
  const auto transposition = static_cast<int16_t>(U16(block, 22));
  if (transposition < -36 || transposition > 36) return false;
  const int64_t tableOffset = I32(block, 56);
  const int64_t tableLength = I32(block, 60);
  if (!Within(block, tableOffset, tableLength)) return false;
  // A partial record at the end is not counted. With no records at all, the next test refuses the
  // block, since even index 0 is not below 0.
  const int64_t records = tableLength / static_cast<int64_t>(kTrackRecordLength);
  if (U16(block, 24) >= records || U16(block, 26) >= records) return false;
  if (U16(block, 28) >= 3 || U16(block, 30) >= 5) return false;
  for (int64_t r = 0; r < records; ++r) {
    const auto at = static_cast<size_t>(tableOffset + r * kTrackRecordLength);
    if (!Within(block, I32(block, at), I32(block, at + 4))) return false;
  }
  for (size_t field : {64u, 72u, 80u, 88u, 104u})
    if (!Within(block, I32(block, field), I32(block, field + 4))) return false;
  return true;
}

}  // namespace

bool LoadVornFileSettings(Piece& piece) {
  if (piece.VornFileSettingsHandle.empty()) return false;
  // Only a block applied in full sends the concluding MIDI when the piece closes.
  piece.sendConcludingMidi = false;
  // Taking the block out of the piece means it is used once: a second call finds the handle empty
  // and returns false.
  std::vector<uint8_t> block = std::move(piece.VornFileSettingsHandle);
  piece.VornFileSettingsHandle.clear();
  if (!CheckBlock(block)) return false;

  piece.loopStartPoint = I32(block, 8);
  piece.loopEndPoint = I32(block, 12);
  piece.tempo = I32(block, 16);
  piece.volume = static_cast<int16_t>(U16(block, 20));
  const auto transposition = static_cast<int16_t>(U16(block, 22));
  piece.transposeKeyboardPlays = piece.transposeKeyboardSounds = piece.transposeAccompaniment = transposition;

  // Equal indexes mean a single solo track, with -1 marking the unused second slot. With two
  // different tracks both are displayed, but the second is followed only if byte 53 is set.
  const int32_t soloA = U16(block, 24);
  const int32_t soloB = U16(block, 26);
  piece.displayTrack[0] = soloA;
  if (soloB == soloA) {
    piece.followTrack[0] = soloA;
    piece.displayTrack[1] = piece.followTrack[1] = -1;
  } else {
    piece.displayTrack[1] = soloB;
    piece.followTrack[0] = soloA;
    piece.followTrack[1] = block[53] != 0 ? soloB : -1;
  }

  piece.nameToUse = static_cast<int16_t>(U16(block, 28));
  piece.trackDefaultNameType = static_cast<int16_t>(U16(block, 30));
  const auto sharpsFlats = static_cast<int8_t>(block[50]);
  if (sharpsFlats < -7 || sharpsFlats > 7)
    LOGf("Invalid key signature in Vorn settings ignored: %d", sharpsFlats);
  else
    piece.customKeySignature = static_cast<int16_t>(sharpsFlats + (block[51] != 0 ? 15 : 0));
  piece.useCustomKeySignature = block[52] != 0;
  for (int i = 0; i < 16; ++i) piece.dontTransposeChannel[i] = block[34 + i] != 0;
  for (int i = 16; i < 32; ++i) piece.dontTransposeChannel[i] = false;
  // Index 25 is channel 9 of the second sixteen (16 + 9), counted from 0; the block has flags for
  // the first sixteen only.
  piece.dontTransposeChannel[25] = true;

  const int64_t tableOffset = I32(block, 56);
  const int64_t records = I32(block, 60) / static_cast<int64_t>(kTrackRecordLength);
  // The table may be longer or shorter than the piece's track list; the smaller count keeps both
  // indexes in range.
  const int64_t used = std::min<int64_t>(records, piece.numberOfTracks);
  int portOffset = 0;
  int previousChannel = -1;
  for (int64_t r = 0; r < used; ++r) {
    const auto at = static_cast<size_t>(tableOffset + r * kTrackRecordLength);
    const uint16_t volume = U16(block, at + 8);
    const uint16_t channel = U16(block, at + 10);
    if (volume > 512 || channel > 15) return false;
    TrackData& track = piece.trackDataHandle[static_cast<size_t>(r)];
    track.volume = static_cast<int16_t>(volume);
    // Records hold channels 0..15 only, so a drop from above 11 to 4 or below is taken as the
    // start of a second sixteen: 14, 15, 0, 1 become 14, 15, 16, 17. This happens at most once,
    // which keeps channels within 0..31.
    if (previousChannel > 11 && channel <= 4 && portOffset < 16) portOffset += 16;
    track.channel = track.fileChannel = static_cast<int16_t>(channel + portOffset);
    previousChannel = channel;
    track.play = block[at + 12] != 0;
    if (!AddHandle(block, I32(block, at), track.customNameHandle, I32(block, at + 4), true)) return false;
    track.nameToUse = track.customNameHandle.empty() ? 0 : 1;
  }

  if (!AddHandle(block, I32(block, 64), piece.customTitleHandle, I32(block, 68), true)) return false;
  if (!ReadPoints(block, 80, piece.originalWaitForPointsHandle) ||
      !ReadPoints(block, 72, piece.originalRehearsalPointsHandle) ||
      !ReadPoints(block, 88, piece.originalSpecialSignalPointsHandle) ||
      !ReadPoints(block, 104, piece.originalRestoreTempoPointsHandle))
    return false;

  LOGf("LoadVornFileSettings: solo = %d, solo2 = %d, tracks=%d", piece.displayTrack[0], piece.displayTrack[1],
       piece.numberOfTracks);
  // Set last, because each earlier return must leave it false.
  piece.sendConcludingMidi = true;
  return true;
}
