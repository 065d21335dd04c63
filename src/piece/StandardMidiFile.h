// The Standard MIDI File's own vocabulary, shared by the reader (piece/LoadFile), the writer
// (piece/WriteFile) and the tests' file fixtures: the chunk names and the variable-length numbers
// of delta times and lengths. The MIDI messages inside are platform/midi/MidiVocabulary.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr char kHeaderChunkId[5] = "MThd";
constexpr char kTrackChunkId[5] = "MTrk";
constexpr uint32_t kHeaderChunkLength = 6;

// The largest variable-length number the format allows: four bytes of 7 bits.
constexpr uint64_t kMaxVariableLength = 0x0FFFFFFF;

// Encodes `value` as a variable-length number, 7 bits a byte, most significant first, every byte
// but the last with its top bit set; returns the byte count (1-10). No limit: a test may need a
// number longer than the format allows.
inline int EncodeVariableLength(uint64_t value, uint8_t (&bytes)[10]) {
  uint8_t groups[10];
  int count = 0;
  do {
    groups[count++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  for (int i = 0; i < count; ++i)
    bytes[i] = static_cast<uint8_t>(groups[count - 1 - i] | (i + 1 < count ? 0x80 : 0));
  return count;
}

// Appends `value` as a variable-length number; false, appending nothing, above kMaxVariableLength.
inline bool AppendVariableLength(std::vector<uint8_t>& out, uint64_t value) {
  if (value > kMaxVariableLength) return false;
  uint8_t bytes[10];
  const int count = EncodeVariableLength(value, bytes);
  out.insert(out.end(), bytes, bytes + count);
  return true;
}

// Reads a variable-length number at bytes[position] (size bytes in all) and moves position past it.
// False when the bytes end inside it. A number longer than four bytes is read to its end, its
// value kept below 2^47, so the caller can refuse it by its size.
inline bool ReadVariableLength(const uint8_t* bytes, size_t size, size_t& position, uint64_t& value) {
  value = 0;
  for (;;) {
    if (position >= size) return false;
    const uint8_t byte = bytes[position++];
    if (value < (uint64_t{1} << 40)) value = (value << 7) | (byte & 0x7F);
    if (!(byte & 0x80)) return true;
  }
}
