// What disposing of a piece sends to every MIDI output when the piece is closed: the SysEx packets
// that lie after its last note, then a controller reset on all 16 channels. The device layer
// installs the real sender; tests install a recording double. Used on the user-interface thread.
#pragma once

#include <cstdint>
#include <vector>

class ConcludingMidi {
 public:
  virtual ~ConcludingMidi() = default;
  // A three-byte channel message (0xB0 + channel, controller, value) to all outputs.
  virtual void SendShortToAllOutputs(uint8_t status, uint8_t data1, uint8_t data2) = 0;
  // A complete SysEx message (0xF0 ... 0xF7) to all outputs.
  virtual void SendSysExToAllOutputs(const std::vector<uint8_t>& message) = 0;
};

// The sender DisposePiece uses; null (the default) sends nothing. The caller keeps it alive.
void SetConcludingMidi(ConcludingMidi* sender);
ConcludingMidi* GetConcludingMidi();
