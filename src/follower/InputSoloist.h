// A recorded soloist played into the soloist's input path: the channel messages of a Standard MIDI
// File, at their times, through a virtual input port, so they meet MIDI thru and the input routine
// exactly as a keyboard's would. Used by headless runs (the CLI's follow command, tests). UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VirtualMidiBackend;

struct SoloistMessage {
  int32_t timeMs = 0;  // from the start of the file, at its own tempo
  uint8_t bytes[3] = {};
  uint8_t size = 3;
};

// Every channel message of the file's tracks, merged in time order (at equal times in file order),
// with the track's channel. False with a reason when the file cannot be read.
bool ReadSoloistFile(const std::string& path, std::vector<SoloistMessage>& messages, std::string& error);

// The name of the virtual input port a soloist file plays into.
extern const char* const kSoloistFilePortName;

// Installs a virtual backend with the soloist-file input (once per run) and connects it as the
// soloist's input. False when the port cannot be connected.
bool ConnectSoloistFileInput(std::shared_ptr<VirtualMidiBackend>& backend);
// Schedules the messages on the clock at startMs + their times.
void PlaySoloist(VirtualMidiBackend& backend, const std::vector<SoloistMessage>& messages, int32_t startMs);
