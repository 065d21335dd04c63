// A 16-bit stereo PCM WAV file written as it is rendered; the header's sizes are filled in at close.
// It is written beside the target and takes its place only when it was written in full.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ReplacingFile.h"

class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter();

  bool open(const std::string& path, int sampleRate, std::string& error);
  bool isOpen() const { return file_.isOpen(); }
  // Interleaved left/right frames.
  void write(const int16_t* frames, int count);
  bool close(std::string& error);

 private:
  ReplacingFile file_;
  uint64_t frames_ = 0;
};
