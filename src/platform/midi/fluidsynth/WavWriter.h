// A 16-bit stereo PCM WAV file written as it is rendered; the header's sizes are filled in at close.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter();

  bool open(const std::string& path, int sampleRate, std::string& error);
  bool isOpen() const { return file_ != nullptr; }
  // Interleaved left/right frames.
  void write(const int16_t* frames, int count);
  bool close(std::string& error);

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  uint64_t frames_ = 0;
  bool failed_ = false;
};
