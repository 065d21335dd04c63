// A clean device layer for each test: a virtual backend with a few ports and a simulated clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Multimedia.h"
#include "platform/midi/SimulatedClock.h"
#include "platform/midi/virtual/VirtualMidiBackend.h"

// The layer's state is global, so it is reset both before and after each test.
class MidiLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMultimediaState();
    clock = std::make_shared<SimulatedClock>(1000);
    SetMultimediaClock(clock);
    backend = std::make_shared<VirtualMidiBackend>();
    // The order fixes the device numbers tests rely on: outputs 0 to 2, inputs 0 and 1.
    for (const char* name : {"Synth One", "Synth Two", "Sync Box"}) backend->addOutput(name);
    for (const char* name : {"Keyboard", "Clock In"}) backend->addInput(name);
    InstallMidiBackend(backend);
    SetMidiUserMessageProc([this](const std::string& text) { messages.push_back(text); });
  }
  void TearDown() override { ResetMultimediaState(); }

  // Takes ints so that callers can write plain numbers without casts; each keeps its low byte.
  static std::vector<uint8_t> Msg(std::initializer_list<int> values) {
    std::vector<uint8_t> result;
    for (int v : values) result.push_back(static_cast<uint8_t>(v));
    return result;
  }

  // Shared with the layer, so tests steer and inspect the very objects it uses.
  std::shared_ptr<SimulatedClock> clock;
  std::shared_ptr<VirtualMidiBackend> backend;
  std::vector<std::string> messages;
};
