// What a MIDI backend offers the port layer, in plain C++ types: named input and output ports that
// can be opened by name, whole messages out, and incoming messages handed to a receiver.
//
// Backends: the built-in synthesizer (FluidSynth), the ALSA sequencer and JACK (through RtMidi), and
// the virtual backend for tests. Each catches its library's exceptions; nothing throws out of here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Result codes of opening a port (0 = success). The port layer passes them on as ConnectMidiPort's
// result, so they play the part of the system's MIDI error codes.
constexpr int16_t kMidiErrorOpenFailed = 1;  // the backend could not open the port
constexpr int16_t kMidiErrorBadDevice = 2;   // no port of that name (or the backend is unavailable)
constexpr int16_t kMidiErrorAllocated = 4;   // the port is in use and cannot be shared

struct MidiPortDescription {
  std::string name;     // unique within its backend; what settings store
  std::string backend;  // the backend's name, e.g. "ALSA"
  bool isOutput = false;
  bool builtInSynth = false;  // the default Output A when no setting names one
};

// An open output. send() takes one complete message: a short message of its natural length
// (1-3 bytes) or a SysEx message F0 ... F7. Sends may come from several threads at once; the port
// layer serialises them, so an implementation sees one send at a time. Returns false on failure.
class MidiOutputPort {
 public:
  virtual ~MidiOutputPort() = default;
  virtual bool send(const uint8_t* bytes, size_t size) = 0;
  // Why the port's device has gone (its server stopped, its port vanished); empty while it is
  // there. Asked on the main thread a few times a second.
  virtual std::string lostReason() { return {}; }
};

// An open input. Closing (destroying) it stops its deliveries before the destructor returns.
class MidiInputPort {
 public:
  virtual ~MidiInputPort() = default;
  // As MidiOutputPort::lostReason.
  virtual std::string lostReason() { return {}; }
};

// Where a backend hands each incoming message, on the backend's own thread (RtMidi's ALSA thread,
// JACK's process thread, the caller of the virtual backend's inject). It neither blocks nor
// allocates. `source` is the id the port layer gave the port when it opened it; `timeMs` is the
// program's clock at arrival; a SysEx message comes whole (longData).
class MidiInputReceiver {
 public:
  virtual ~MidiInputReceiver() = default;
  virtual void receive(uint32_t source, const uint8_t* bytes, size_t size, int32_t timeMs) = 0;
};

class MidiBackend {
 public:
  virtual ~MidiBackend() = default;
  // "Built-in", "ALSA", "JACK", "Virtual".
  virtual std::string name() const = 0;
  // Empty when the backend works; otherwise why it offers no ports ("JACK server not running").
  virtual std::string unavailableReason() = 0;
  // The ports of one direction, in the backend's order.
  virtual std::vector<MidiPortDescription> listPorts(bool isOutput) = 0;
  // Opens a port by its exact name. 0 and the port on success, else a kMidiError... code; the
  // backend may leave a longer explanation in lastError().
  virtual int16_t openOutput(const std::string& name, std::unique_ptr<MidiOutputPort>& port) = 0;
  virtual int16_t openInput(const std::string& name, uint32_t source, MidiInputReceiver& receiver,
                            std::unique_ptr<MidiInputPort>& port) = 0;
  virtual std::string lastError() { return {}; }
};

// The length of a short message by its status byte (0 for a data byte, 0xF0 and 0xF7, which are
// not short messages).
size_t MidiShortMessageLength(uint8_t status);
