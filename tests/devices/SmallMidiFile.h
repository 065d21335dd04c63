// Tiny Standard MIDI Files for the device tests: one written from a list of timed messages, and a
// reader for the messages of one track (channel messages with running status, SysEx, F7 escapes).
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "piece/StandardMidiFile.h"

struct TimedMessage {
  uint32_t tick;
  std::vector<uint8_t> bytes;
};

inline void PutVarLen(std::vector<uint8_t>& out, uint32_t value) { AppendVariableLength(out, value); }

// Format 1, 500 ticks per quarter at 500,000 µs per quarter: one tick is one millisecond.
inline bool WriteSmallMidiFile(const std::string& path,
                               const std::vector<std::vector<TimedMessage>>& tracks) {
  std::vector<uint8_t> file = {'M',  'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, static_cast<uint8_t>(tracks.size()),
                               0x01, 0xF4};
  for (const auto& track : tracks) {
    std::vector<uint8_t> data = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
    uint32_t last = 0;
    for (const auto& m : track) {
      PutVarLen(data, m.tick - last);
      last = m.tick;
      data.insert(data.end(), m.bytes.begin(), m.bytes.end());
    }
    data.insert(data.end(), {0x00, 0xFF, 0x2F, 0x00});
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<uint8_t>(data.size() >> shift));
    file.insert(file.end(), data.begin(), data.end());
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return static_cast<bool>(out);
}

// The messages of track `index` (0-based) with their absolute ticks; meta events are skipped and
// F7 escapes give their bytes. Empty when the file cannot be read.
inline std::vector<TimedMessage> ReadSmallMidiTrack(const std::string& path, size_t index) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<TimedMessage> result;
  size_t at = 14;
  auto u32 = [&](size_t p) {
    return uint32_t(f[p]) << 24 | uint32_t(f[p + 1]) << 16 | uint32_t(f[p + 2]) << 8 | f[p + 3];
  };
  for (size_t track = 0; at + 8 <= f.size(); ++track) {
    uint32_t length = u32(at + 4);
    size_t p = at + 8, end = std::min(f.size(), p + length);
    at = p + length;
    if (track != index) continue;
    uint32_t tick = 0;
    uint8_t running = 0;
    auto varLen = [&]() {
      uint64_t v = 0;
      ReadVariableLength(f.data(), end, p, v);
      return static_cast<uint32_t>(v);
    };
    while (p < end) {
      tick += varLen();
      if (p >= end) break;
      uint8_t status = f[p];
      if (status == 0xFF) {
        p += 2;
        uint32_t n = varLen();
        p += n;
      } else if (status == 0xF0 || status == 0xF7) {
        ++p;
        uint32_t n = varLen();
        std::vector<uint8_t> bytes;
        if (status == 0xF0) bytes.push_back(0xF0);
        bytes.insert(bytes.end(), f.begin() + p, f.begin() + std::min<size_t>(end, p + n));
        p += n;
        result.push_back({tick, bytes});
      } else {
        if (status & 0x80) {
          running = status;
          ++p;
        }
        uint8_t kind = running & 0xF0;
        size_t data = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
        std::vector<uint8_t> bytes = {running};
        for (size_t i = 0; i < data && p < end; ++i) bytes.push_back(f[p++]);
        result.push_back({tick, bytes});
      }
    }
  }
  return result;
}
