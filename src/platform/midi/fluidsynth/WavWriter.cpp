/*
 * Turns 16-bit stereo frames into a little-endian PCM WAV file through a ReplacingFile. open()
 * writes a 44-byte header with a data size of zero, write() appends samples and counts them in
 * frames_, and close() computes the two size fields from that count, patches them in and commits.
 * open() resets frames_ so that a reused writer starts counting afresh.
 */
#include "platform/midi/fluidsynth/WavWriter.h"

#include <cerrno>
#include <cstring>

namespace {
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Header(uint8_t* h, int sampleRate, uint32_t dataBytes) {
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out the first 8 bytes of the file, so it is 44 - 8 = 36 header bytes plus
  // the samples.
  Put32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);  // PCM
  Put16(h + 22, 2);  // stereo
  Put32(h + 24, static_cast<uint32_t>(sampleRate));
  Put32(h + 28, static_cast<uint32_t>(sampleRate) * 4);
  Put16(h + 32, 4);
  Put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, dataBytes);
}
}  // namespace

WavWriter::~WavWriter() {
  std::string ignored;
  close(ignored);
}

bool WavWriter::open(const std::string& path, int sampleRate, std::string& error) {
  if (!file_.open(path, error)) return false;
  frames_ = 0;
  uint8_t header[44];
  Header(header, sampleRate, 0);
  // The sample rate is kept in the header written now; close() rewrites only the sizes.
  file_.write(header, sizeof header);
  return true;
}

void WavWriter::write(const int16_t* frames, int count) {
  if (!file_.isOpen() || count <= 0) return;
  uint8_t bytes[4 * 512];
  while (count > 0) {
    // 1000 frames go out as chunks of 512 and 488.
    int chunk = count < 512 ? count : 512;
    for (int i = 0; i < 2 * chunk; ++i) Put16(bytes + 2 * i, static_cast<uint16_t>(frames[i]));
    file_.write(bytes, 4 * static_cast<size_t>(chunk));
    frames += 2 * chunk;
    count -= chunk;
    frames_ += static_cast<uint64_t>(chunk);
  }
}

bool WavWriter::close(std::string& error) {
  if (!file_.isOpen()) return true;
  const uint64_t dataBytes = frames_ * 4;
  // The larger of the two 32-bit sizes is 36 + dataBytes, so this limit keeps both casts below
  // from wrapping.
  if (dataBytes > 0xFFFFFFFFull - 36) {
    error = "cannot write " + file_.path() + ": more audio than a WAV file can hold";
    file_.discard();
    return false;
  }
  uint8_t sizes[4];
  std::FILE* out = file_.stream();
  Put32(sizes, static_cast<uint32_t>(36 + dataBytes));
  if (std::fseek(out, 4, SEEK_SET) != 0) file_.fail(errno);
  file_.write(sizes, 4);
  Put32(sizes, static_cast<uint32_t>(dataBytes));
  if (std::fseek(out, 40, SEEK_SET) != 0) file_.fail(errno);
  file_.write(sizes, 4);
  return file_.commit(error);
}
