/*
 * Forwards closing messages to port -1, which addresses all outputs, through one shared sink
 * created on first use.
 */
#include "playback/ConcludingMidiSink.h"

#include "platform/midi/MidiPorts.h"

namespace {
class SendToAllOutputs : public ConcludingMidi {
 public:
  void SendShortToAllOutputs(uint8_t status, uint8_t data1, uint8_t data2) override {
    const uint8_t message[4] = {status, data1, data2, 0};
    SendMidiEvent(message, 0, -1);
  }
  void SendSysExToAllOutputs(const std::vector<uint8_t>& message) override {
    // Empty messages are dropped, since a length of 0 is how a short message is sent.
    if (!message.empty()) SendMidiEvent(message.data(), message.size(), 0, -1);
  }
};
}  // namespace

ConcludingMidi& MidiConcludingSink() {
  static SendToAllOutputs sink;
  return sink;
}
