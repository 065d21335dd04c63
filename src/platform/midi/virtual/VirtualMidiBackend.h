// A MIDI backend for tests: named ports that record every message sent with the clock's time,
// input injected at given times, and open and send failures on demand. Backend name "Virtual".
//
// Injected input is delivered by a timer on MultimediaClock(), so with a SimulatedClock it arrives
// exactly when advanceTo passes its time, on the advancing thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/midi/MidiBackend.h"

struct RecordedMidiMessage {
  int32_t timeMs;
  std::vector<uint8_t> bytes;
  bool operator==(const RecordedMidiMessage&) const = default;
};

class VirtualMidiBackend : public MidiBackend {
 public:
  VirtualMidiBackend() = default;
  ~VirtualMidiBackend() override;

  void addOutput(const std::string& name);
  void addInput(const std::string& name);
  // The next `count` opens of the port fail with `code` (count < 0: every open).
  void failOpens(const std::string& name, int16_t code, int count = -1);
  // The next `count` sends to the output fail (count < 0: every send).
  void failSends(const std::string& name, int count = -1);
  // Delivers a message to the input at timeMs on the clock (at once when that time has passed).
  void inject(const std::string& name, std::vector<uint8_t> bytes, int32_t timeMs);
  // Delivers a message to the input now, on the calling thread, as a real port's driver thread
  // hands over what it received.
  void deliverNow(const std::string& name, const std::vector<uint8_t>& bytes);

  // Everything sent to the output so far, in order; failed sends are not recorded.
  std::vector<RecordedMidiMessage> sent(const std::string& name);
  int opens(const std::string& name);    // successful opens so far
  int openNow(const std::string& name);  // ports of that name open now
  int failedSends(const std::string& name);

  struct Injection;  // a pending inject()

  std::string name() const override { return "Virtual"; }
  std::string unavailableReason() override { return {}; }
  std::vector<MidiPortDescription> listPorts(bool isOutput) override;
  int16_t openOutput(const std::string& name, std::unique_ptr<MidiOutputPort>& port) override;
  int16_t openInput(const std::string& name, uint32_t source, MidiInputReceiver& receiver,
                    std::unique_ptr<MidiInputPort>& port) override;

 private:
  struct Port {
    bool isOutput = false;
    int16_t openFailure = 0;
    int openFailuresLeft = 0;
    int sendFailuresLeft = 0;
    int opens = 0;
    int openNow = 0;
    int failedSends = 0;
    std::vector<RecordedMidiMessage> sent;
    // Open inputs of this name: their source ids and receivers.
    std::vector<std::pair<uint32_t, MidiInputReceiver*>> listeners;
  };
  class Output;
  class Input;
  static void DeliverInjection(uint32_t user);
  // The checks and counts of an open (mutex_ held): the port's entry, or null and the error code.
  Port* countOpen(const std::string& name, bool isOutput, int16_t& error);
  bool recordSend(const std::string& name, const uint8_t* bytes, size_t size);
  void deliver(const std::string& name, const std::vector<uint8_t>& bytes, int32_t timeMs);
  void closeInput(const std::string& name, uint32_t source);

  std::mutex mutex_;
  std::vector<std::string> order_;  // ports in the order added
  std::map<std::string, Port> ports_;
};
