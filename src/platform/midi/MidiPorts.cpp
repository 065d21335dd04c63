// The port slots: which device each slot uses, the open ports (shared between slots of one
// direction that name the same device), sending with its one retry, the device messages for the
// user, and the input slots' dispatch rules.
//
// Locks: sgSendMutex guards the output slots and is held for each send, so a port sees one send at
// a time and is never closed under a send; sgInputMutex guards the input slots; sgDeviceMutex the
// backend and device lists. None is held while a port is closed or a hook runs.
#include "platform/midi/MidiPorts.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "app/Logging.h"
#include "platform/MacWinLib.h"
#include "platform/midi/MidiClock.h"
#include "platform/midi/MidiInputDispatcher.h"
#include "resources/Strings.h"

void ResetPlayTimerState();  // PlayTimer.cpp

namespace {

constexpr const char* kNoneName = "<none>";
constexpr size_t kMaxPortNameLength = 255;  // the settings' name fields hold 255 characters

struct Device {
  MidiPortDescription description;
  std::shared_ptr<MidiBackend> backend;
};

// Which device a slot uses, by identity rather than number, so a refreshed list cannot confuse it.
struct DeviceIdentity {
  MidiBackend* backend = nullptr;
  std::string name;
  bool operator==(const DeviceIdentity&) const = default;
};

struct InputHandle {
  uint32_t source = 0;
  std::unique_ptr<MidiInputPort> port;
};

std::mutex sgDeviceMutex;
std::vector<std::shared_ptr<MidiBackend>> sgBackends;
std::vector<Device> sgOutputDevices, sgInputDevices;
bool sgDevicesRead = false;

std::mutex sgSendMutex;
std::shared_ptr<MidiOutputPort> sgMidiOut[kMidiOutputSlots];
int32_t sgOutputDevice[kMidiOutputSlots] = {-1, -1, -1};
DeviceIdentity sgOutputIdentity[kMidiOutputSlots];
MidiSendObserver sgSendObserver;

std::mutex sgInputMutex;
std::shared_ptr<InputHandle> sgMidiIn[kMidiInputSlots];
int32_t sgInputDevice[kMidiInputSlots] = {-1, -1};
DeviceIdentity sgInputIdentity[kMidiInputSlots];
MidiInputHooks sgInputHooks;

// Slots whose device went away while open (CheckForLostMidiPorts); cleared by ConnectMidiPort.
std::atomic<bool> sgOutputLost[kMidiOutputSlots], sgInputLost[kMidiInputSlots];
std::atomic<bool> sgAnySlotLost{false};
// When CheckForLostMidiPorts last looked (main thread only).
bool sgLostCheckDone = false;
int32_t sgLastLostCheck = 0;
constexpr int32_t kLostCheckIntervalMs = 250;
// The dispatcher lives as long as the program: its drop count at the last reset, and the count last
// written to the log (main thread only).
std::atomic<uint64_t> sgDroppedAtReset{0};
uint64_t sgDroppedLogged = 0;

std::atomic<bool> sgSkipRetry{false};
std::atomic<bool> sgOutputWarningShown{false}, sgInputWarningShown{false};

std::mutex sgMessageMutex;
std::function<void(const std::string&)> sgUserMessageProc;

void ShowUserMessage(const std::string& text) {
  std::function<void(const std::string&)> proc;
  {
    std::lock_guard<std::mutex> lock(sgMessageMutex);
    proc = sgUserMessageProc;
  }
  if (proc)
    proc(text);
  else
    std::fprintf(stderr, "%s\n", text.c_str());
}

// The device message; a backend's own explanation of a failed open follows it in the same message.
void ShowDeviceMessage(const std::string& name, bool isOutput, const std::string& detail = {}) {
  std::string text = std::string(GetString(isOutput ? 6046 : 6045)) + name + GetString(6047);
  if (!detail.empty()) text += "\n\n" + detail;
  ShowUserMessage(text);
  PresetAlreadyDisplayedFlag(isOutput);
}

void MidiInProc(uint32_t source, const uint8_t* bytes, size_t size, int32_t timeMs);

// The input thread's dispatcher, made when the first input opens; sgDispatcherMade lets the drop
// count be read without making it (which would change the order in which statics are torn down).
std::atomic<MidiInputDispatcher*> sgDispatcherMade{nullptr};

MidiInputDispatcher& Dispatcher() {
  static MidiInputDispatcher dispatcher(&MidiInProc);
  sgDispatcherMade.store(&dispatcher);
  return dispatcher;
}

uint64_t DispatcherDropped() {
  const MidiInputDispatcher* dispatcher = sgDispatcherMade.load();
  return dispatcher ? dispatcher->dropped() : 0;
}

bool ValidDataBytes(const uint8_t* bytes, size_t length) {
  for (size_t i = 1; i < length; ++i)
    if (bytes[i] > 0x7F) return false;
  return true;
}

// One attempt: 1 sent, 0 failed, -1 slot not open.
int AttemptSend(int slot, const uint8_t* bytes, size_t length) {
  std::lock_guard<std::mutex> lock(sgSendMutex);
  MidiOutputPort* port = sgMidiOut[slot].get();
  if (!port) return -1;
  if (!port->send(bytes, length)) return 0;
  if (sgSendObserver) sgSendObserver(slot, bytes, length, MultimediaClock().now());
  return 1;
}

// A failed send is tried once more 10 ms later, on a one-shot timer as the delayed sends are, so
// the sending thread (the play routine's, the MIDI input thread) never sleeps. A retry that fails
// too marks the port as dead: its next failure is not retried (and the one after that is again).
//
// The timer's user value carries a short message itself (its bytes and the slot, as DelayedSendProc
// has them); a SysEx message waits in a fixed pool, so no sending thread allocates. A SysEx that
// finds the pool full or is longer than a pool entry is not retried.
constexpr int32_t kRetryDelayMs = 10;
constexpr uint32_t kRetryFromPool = 1u << 31;
constexpr size_t kRetryPoolSize = 8;
constexpr size_t kRetrySysExBytes = 1024;
struct PendingRetry {
  std::atomic<bool> used{false};
  int slot = 0;
  size_t length = 0;
  uint8_t bytes[kRetrySysExBytes];
};
PendingRetry sgRetryPool[kRetryPoolSize];

void RetryProc(uint32_t user) {
  if (user & kRetryFromPool) {
    PendingRetry& retry = sgRetryPool[user & 0xFF];
    sgSkipRetry.store(AttemptSend(retry.slot, retry.bytes, retry.length) == 0);
    retry.used.store(false, std::memory_order_release);
    return;
  }
  const uint8_t message[3] = {static_cast<uint8_t>(user), static_cast<uint8_t>(user >> 8),
                              static_cast<uint8_t>(user >> 16)};
  const size_t length = MidiShortMessageLength(message[0]);
  sgSkipRetry.store(AttemptSend(static_cast<int>((user >> 24) & 0x7F), message, length) == 0);
}

void ScheduleRetry(int slot, const uint8_t* bytes, size_t length) {
  if (bytes[0] != 0xF0 && length <= 3) {
    uint32_t packed = static_cast<uint32_t>(slot) << 24;
    for (size_t i = 0; i < length; ++i) packed |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    MultimediaClock().startOneShot(kRetryDelayMs, &RetryProc, packed);
    return;
  }
  if (length > kRetrySysExBytes) return;
  for (size_t i = 0; i < kRetryPoolSize; ++i) {
    PendingRetry& retry = sgRetryPool[i];
    if (retry.used.exchange(true, std::memory_order_acquire)) continue;
    retry.slot = slot;
    retry.length = length;
    std::memcpy(retry.bytes, bytes, length);
    MultimediaClock().startOneShot(kRetryDelayMs, &RetryProc, kRetryFromPool | static_cast<uint32_t>(i));
    return;
  }
}

// Sends to one output slot with the retry rule.
void SendToSlot(int slot, const uint8_t* bytes, size_t length) {
  const int result = AttemptSend(slot, bytes, length);
  if (result != 0) {
    sgSkipRetry.store(false);
    return;
  }
  if (sgSkipRetry.exchange(false)) return;
  ScheduleRetry(slot, bytes, length);
}

// The timer's user value holds the message's (at most 3) bytes and, in the spare fourth byte, the
// port it was meant for, so a delayed note-off always follows its note-on even when a second
// delayed send to another port was started meanwhile.
void DelayedSendProc(uint32_t user) {
  const uint8_t message[4] = {static_cast<uint8_t>(user), static_cast<uint8_t>(user >> 8),
                              static_cast<uint8_t>(user >> 16), 0};
  SendMidiEvent(message, 0, static_cast<int32_t>(user >> 24));
}

// Re-reads the device lists (sgDeviceMutex held) and renumbers the slots from their identities.
void ReadDevicesLocked() {
  std::vector<Device> outputs, inputs;
  for (const auto& backend : sgBackends) {
    for (int direction = 0; direction < 2; ++direction) {
      bool isOutput = direction == 0;
      std::vector<MidiPortDescription> ports;
      try {
        ports = backend->listPorts(isOutput);
      } catch (...) {
        LOGf("MIDI backend %s failed to list its ports", backend->name().c_str());
      }
      for (auto& port : ports) {
        if (port.name.size() > kMaxPortNameLength) port.name.resize(kMaxPortNameLength);
        port.isOutput = isOutput;
        if (port.backend.empty()) port.backend = backend->name();
        (isOutput ? outputs : inputs).push_back({std::move(port), backend});
      }
    }
  }
  sgOutputDevices = std::move(outputs);
  sgInputDevices = std::move(inputs);
  sgDevicesRead = true;

  auto renumber = [](const std::vector<Device>& devices, const DeviceIdentity& identity, int32_t& index) {
    if (index < 0) return;
    for (size_t i = 0; i < devices.size(); ++i)
      if (devices[i].backend.get() == identity.backend && devices[i].description.name == identity.name) {
        index = static_cast<int32_t>(i);
        return;
      }
  };
  {
    std::lock_guard<std::mutex> lock(sgSendMutex);
    for (int s = 0; s < kMidiOutputSlots; ++s)
      renumber(sgOutputDevices, sgOutputIdentity[s], sgOutputDevice[s]);
  }
  std::lock_guard<std::mutex> lock(sgInputMutex);
  for (int s = 0; s < kMidiInputSlots; ++s) renumber(sgInputDevices, sgInputIdentity[s], sgInputDevice[s]);
}

void EnsureDevicesRead() {
  std::lock_guard<std::mutex> lock(sgDeviceMutex);
  if (!sgDevicesRead) ReadDevicesLocked();
}

// Takes the slot's port out (the port closes when no other slot holds it) and marks it unconnected.
void ReleaseSlot(bool isOutput, int16_t slot) {
  if (isOutput) {
    std::shared_ptr<MidiOutputPort> old;
    {
      std::lock_guard<std::mutex> lock(sgSendMutex);
      old = std::move(sgMidiOut[slot]);
      sgMidiOut[slot].reset();
      sgOutputDevice[slot] = -1;
      sgOutputIdentity[slot] = {};
    }
  } else {
    std::shared_ptr<InputHandle> old;
    {
      std::lock_guard<std::mutex> lock(sgInputMutex);
      old = std::move(sgMidiIn[slot]);
      sgMidiIn[slot].reset();
      sgInputDevice[slot] = -1;
      sgInputIdentity[slot] = {};
    }
    if (old && old.use_count() == 1) {
      uint32_t source = old->source;
      old.reset();  // stops the port's deliveries
      Dispatcher().releaseSource(source);
    }
  }
}

// The input slots' rules, on the MIDI input thread (or the delivering thread in simulated time).
void MidiInProc(uint32_t source, const uint8_t* bytes, size_t size, int32_t timeMs) {
  if (size > 4 || bytes[0] == 0xF0) {
    LOGf("MidiInput long data: %d bytes", static_cast<int>(size));
    return;
  }
  uint8_t status = bytes[0];
  if (status == 0xFE) return;
  size_t length = MidiShortMessageLength(status);
  if (length == 0 || length > size || !ValidDataBytes(bytes, length)) {
    LOG("MidiInput error");
    return;
  }
  uint8_t message[4] = {0, 0, 0, 0};
  std::copy(bytes, bytes + length, message);

  bool soloist = false, sync = false;
  MidiInputHooks hooks;
  {
    std::lock_guard<std::mutex> lock(sgInputMutex);
    soloist = sgMidiIn[kSoloistInput] && sgMidiIn[kSoloistInput]->source == source;
    sync = sgMidiIn[kSyncInput] && sgMidiIn[kSyncInput]->source == source;
    hooks = sgInputHooks;
  }
  if (soloist) {
    bool first = hooks.processFirst && hooks.processFirst();
    uint8_t copy[4];
    std::copy(message, message + 4, copy);
    if (first) {
      if (hooks.midiInputRoutine) hooks.midiInputRoutine(message, timeMs);
      if (hooks.sendMidiEchoEvent) hooks.sendMidiEchoEvent(copy);
    } else {
      if (hooks.sendMidiEchoEvent) hooks.sendMidiEchoEvent(copy);
      if (hooks.midiInputRoutine) hooks.midiInputRoutine(message, timeMs);
    }
  }
  if (sync && status >= 0xF0 && hooks.syncInputRoutine) {
    uint8_t copy[4];
    std::copy(bytes, bytes + length, copy);
    std::fill(copy + length, copy + 4, 0);
    hooks.syncInputRoutine(copy, timeMs);
  }
}

}  // namespace

size_t MidiShortMessageLength(uint8_t status) {
  if (status < 0x80) return 0;
  if (status < 0xF0) {
    uint8_t kind = status & 0xF0;
    return (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
  }
  switch (status) {
    case 0xF1:
    case 0xF3:
      return 2;
    case 0xF2:
      return 3;
    case 0xF0:
    case 0xF7:
      return 0;
    default:
      return 1;  // F4-F6 (F4, F5 undefined, F6 tune request) and the real-time bytes F8-FF
  }
}

// ---- Backends --------------------------------------------------------------------------------

void InstallMidiBackend(std::shared_ptr<MidiBackend> backend) {
  if (!backend) return;
  std::lock_guard<std::mutex> lock(sgDeviceMutex);
  sgBackends.push_back(std::move(backend));
  ReadDevicesLocked();
}

void UninstallMidiBackends() {
  DisconnectMidiPorts();
  std::vector<std::shared_ptr<MidiBackend>> old;
  {
    std::lock_guard<std::mutex> lock(sgDeviceMutex);
    old = std::move(sgBackends);
    sgBackends.clear();
    sgOutputDevices.clear();
    sgInputDevices.clear();
    sgDevicesRead = false;
  }
}

std::vector<std::shared_ptr<MidiBackend>> InstalledMidiBackends() {
  std::lock_guard<std::mutex> lock(sgDeviceMutex);
  return sgBackends;
}

std::vector<MidiPortDescription> MidiDeviceList(bool isOutput) {
  EnsureDevicesRead();
  std::lock_guard<std::mutex> lock(sgDeviceMutex);
  std::vector<MidiPortDescription> result;
  for (const auto& device : isOutput ? sgOutputDevices : sgInputDevices) result.push_back(device.description);
  return result;
}

// ---- Sending -----------------------------------------------------------------------------------

void SendMidiEvent(const uint8_t* bytes, size_t size, int32_t delayMs, int32_t port) {
  if (!bytes || size == 0) return;
  if (port < 0) {
    // Output A, then B unless B shares A's port: each message reaches each device once.
    bool sendB = false, sendA = false;
    {
      std::lock_guard<std::mutex> lock(sgSendMutex);
      sendA = sgMidiOut[kOutputA] != nullptr;
      sendB = sgMidiOut[kOutputB] != nullptr && sgMidiOut[kOutputB] != sgMidiOut[kOutputA];
    }
    if (sendA) SendMidiEvent(bytes, size, 0, kOutputA);
    if (sendB) SendMidiEvent(bytes, size, 0, kOutputB);
    return;
  }
  if (port >= kMidiOutputSlots) return;
  if (bytes[0] == 0xF0) {
    // System Exclusive: up to and including the first F7 within the buffer; never delayed.
    const uint8_t* end = std::find(bytes + 1, bytes + size, 0xF7);
    if (end == bytes + size) return;
    size_t length = static_cast<size_t>(end - bytes) + 1;
    if (!ValidDataBytes(bytes, length - 1)) return;
    SendToSlot(port, bytes, length);
    return;
  }
  size_t length = MidiShortMessageLength(bytes[0]);
  if (length == 0 || length > size || !ValidDataBytes(bytes, length)) return;
  if (delayMs != 0) {
    uint32_t packed = 0;
    for (size_t i = 0; i < length; ++i) packed |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    packed |= static_cast<uint32_t>(port) << 24;
    MultimediaClock().startOneShot(delayMs, &DelayedSendProc, packed);
    return;
  }
  SendToSlot(port, bytes, length);
}

// ---- Connecting --------------------------------------------------------------------------------

bool MidiDeviceLookup(const char* name, int32_t* out, bool isOutput, bool report) {
  if (out) *out = -1;
  std::string wanted = name ? name : "";
  if (wanted.empty() || winEqualStringsNoCase(wanted, kNoneName)) return true;
  {
    std::lock_guard<std::mutex> lock(sgDeviceMutex);
    ReadDevicesLocked();
    const auto& devices = isOutput ? sgOutputDevices : sgInputDevices;
    for (size_t i = 0; i < devices.size(); ++i) {
      if (winEqualStringsNoCase(devices[i].description.name, wanted)) {
        if (out) *out = static_cast<int32_t>(i);
        return true;
      }
    }
  }
  LOGf("MidiDeviceLookup: Failed to find %s device %s", isOutput ? "output" : "input", wanted.c_str());
  if (report) ShowDeviceMessage(wanted, isOutput);
  return false;
}

int16_t ConnectMidiPort(const char* name, bool isOutput, int16_t slot) {
  const int slots = isOutput ? kMidiOutputSlots : kMidiInputSlots;
  if (slot < 0 || slot >= slots) return kMidiErrorBadDevice;
  (isOutput ? sgOutputLost : sgInputLost)[slot].store(false);
  int32_t newIndex = -1;
  if (!MidiDeviceLookup(name, &newIndex, isOutput, true)) {
    // Missing (perhaps only unplugged): reported, the slot left unconnected with its old port
    // closed, and success returned, so the caller keeps the name in the settings and the device
    // is found again once it is back.
    ReleaseSlot(isOutput, slot);
    return 0;
  }
  Device device;
  if (newIndex >= 0) {
    std::lock_guard<std::mutex> lock(sgDeviceMutex);
    const auto& devices = isOutput ? sgOutputDevices : sgInputDevices;
    if (newIndex >= static_cast<int32_t>(devices.size())) return kMidiErrorBadDevice;
    device = devices[newIndex];
  }
  DeviceIdentity identity{device.backend.get(), device.description.name};

  if (MidiSlotDevice(isOutput, slot) == newIndex) {
    if (newIndex < 0) return 0;
    std::lock_guard<std::mutex> lock(isOutput ? sgSendMutex : sgInputMutex);
    if ((isOutput ? sgOutputIdentity[slot] : sgInputIdentity[slot]) == identity) return 0;
  }
  ReleaseSlot(isOutput, slot);
  if (newIndex < 0) return 0;

  // A slot of the same direction on this device already has it open: share its port.
  if (isOutput) {
    std::lock_guard<std::mutex> lock(sgSendMutex);
    for (int other = 0; other < kMidiOutputSlots; ++other) {
      if (other != slot && sgMidiOut[other] && sgOutputIdentity[other] == identity) {
        sgMidiOut[slot] = sgMidiOut[other];
        sgOutputDevice[slot] = newIndex;
        sgOutputIdentity[slot] = identity;
        return 0;
      }
    }
  } else {
    std::lock_guard<std::mutex> lock(sgInputMutex);
    for (int other = 0; other < kMidiInputSlots; ++other) {
      if (other != slot && sgMidiIn[other] && sgInputIdentity[other] == identity) {
        sgMidiIn[slot] = sgMidiIn[other];
        sgInputDevice[slot] = newIndex;
        sgInputIdentity[slot] = identity;
        return 0;
      }
    }
  }

  int16_t error = 0;
  std::string detail;
  std::unique_ptr<MidiOutputPort> output;
  std::unique_ptr<MidiInputPort> input;
  uint32_t source = 0;
  try {
    if (isOutput) {
      error = device.backend->openOutput(device.description.name, output);
      if (error == 0 && !output) error = kMidiErrorOpenFailed;
    } else {
      source = Dispatcher().newSource();
      error = device.backend->openInput(device.description.name, source, Dispatcher(), input);
      if (error == 0 && !input) error = kMidiErrorOpenFailed;
    }
    if (error != 0) detail = device.backend->lastError();
  } catch (...) {
    error = kMidiErrorOpenFailed;
  }
  if (error != 0) {
    if (!isOutput) Dispatcher().releaseSource(source);
    LOGf("ConnectMidiPort: Error %d opening MIDI %s port %d, device %s", error, isOutput ? "output" : "input",
         newIndex, device.description.name.c_str());
    if (!detail.empty()) LOGf("ConnectMidiPort: %s", detail.c_str());
    ShowDeviceMessage(device.description.name, isOutput, detail);
    return error;
  }
  if (isOutput) {
    std::lock_guard<std::mutex> lock(sgSendMutex);
    sgMidiOut[slot] = std::shared_ptr<MidiOutputPort>(std::move(output));
    sgOutputDevice[slot] = newIndex;
    sgOutputIdentity[slot] = identity;
  } else {
    auto handle = std::make_shared<InputHandle>();
    handle->source = source;
    handle->port = std::move(input);
    std::lock_guard<std::mutex> lock(sgInputMutex);
    sgMidiIn[slot] = std::move(handle);
    sgInputDevice[slot] = newIndex;
    sgInputIdentity[slot] = identity;
  }
  return 0;
}

void DisconnectMidiPorts() {
  for (int16_t slot = 0; slot < kMidiInputSlots; ++slot) ReleaseSlot(false, slot);
  for (int16_t slot = 0; slot < kMidiOutputSlots; ++slot) ReleaseSlot(true, slot);
}

void CheckForLostMidiPorts() {
  const int32_t now = MultimediaClock().now();
  if (sgLostCheckDone && now - sgLastLostCheck < kLostCheckIntervalMs && now >= sgLastLostCheck) return;
  sgLostCheckDone = true;
  sgLastLostCheck = now;
  if (const uint64_t dropped = MidiInputDropped(); dropped != sgDroppedLogged) {
    LOGf("MidiInput: %llu messages dropped so far, the input queue was full",
         static_cast<unsigned long long>(dropped));
    sgDroppedLogged = dropped;
  }
  struct Open {
    bool isOutput;
    int16_t slot;
    const void* port;
    std::string name;
    std::string lost;
  };
  std::vector<Open> open;
  std::vector<std::shared_ptr<MidiOutputPort>> outputs;
  std::vector<std::shared_ptr<InputHandle>> inputs;
  {
    std::lock_guard<std::mutex> lock(sgSendMutex);
    for (int16_t s = 0; s < kMidiOutputSlots; ++s)
      if (sgMidiOut[s]) {
        outputs.push_back(sgMidiOut[s]);
        open.push_back({true, s, sgMidiOut[s].get(), sgOutputIdentity[s].name, {}});
      }
  }
  {
    std::lock_guard<std::mutex> lock(sgInputMutex);
    for (int16_t s = 0; s < kMidiInputSlots; ++s)
      if (sgMidiIn[s] && sgMidiIn[s]->port) {
        inputs.push_back(sgMidiIn[s]);
        open.push_back({false, s, sgMidiIn[s].get(), sgInputIdentity[s].name, {}});
      }
  }
  // No lock is held while the ports are asked: a backend may take a while to answer.
  size_t nextOutput = 0, nextInput = 0;
  for (Open& o : open)
    o.lost = o.isOutput ? outputs[nextOutput++]->lostReason() : inputs[nextInput++]->port->lostReason();
  outputs.clear();
  inputs.clear();
  std::vector<const void*> told;  // a port shared by two slots is reported once
  for (const Open& o : open) {
    if (o.lost.empty()) continue;
    (o.isOutput ? sgOutputLost : sgInputLost)[o.slot].store(true);
    sgAnySlotLost.store(true);
    ReleaseSlot(o.isOutput, o.slot);
    LOGf("MIDI %s slot %d lost %s: %s", o.isOutput ? "output" : "input", o.slot, o.name.c_str(),
         o.lost.c_str());
    if (std::find(told.begin(), told.end(), o.port) != told.end()) continue;
    told.push_back(o.port);
    ShowUserMessage(std::string(GetString(o.isOutput ? 6046 : 6045)) + o.name + "' was lost: " + o.lost);
  }
}

bool MidiSlotLost(bool isOutput, int16_t slot) {
  if (slot < 0 || slot >= (isOutput ? kMidiOutputSlots : kMidiInputSlots)) return false;
  return (isOutput ? sgOutputLost : sgInputLost)[slot].load();
}

bool AnyMidiSlotLost() { return sgAnySlotLost.load(); }

bool MidiOK(bool isOutput, int16_t slot) {
  if (isOutput) {
    if (slot < 0 || slot >= kMidiOutputSlots) return false;
    std::lock_guard<std::mutex> lock(sgSendMutex);
    return sgMidiOut[slot] != nullptr;
  }
  if (slot < 0 || slot >= kMidiInputSlots) return false;
  std::lock_guard<std::mutex> lock(sgInputMutex);
  return sgMidiIn[slot] != nullptr;
}

int32_t MidiSlotDevice(bool isOutput, int16_t slot) {
  if (isOutput) {
    if (slot < 0 || slot >= kMidiOutputSlots) return -1;
    std::lock_guard<std::mutex> lock(sgSendMutex);
    return sgOutputDevice[slot];
  }
  if (slot < 0 || slot >= kMidiInputSlots) return -1;
  std::lock_guard<std::mutex> lock(sgInputMutex);
  return sgInputDevice[slot];
}

void PresetAlreadyDisplayedFlag(bool isOutput) {
  (isOutput ? sgOutputWarningShown : sgInputWarningShown).store(true);
}

void CheckMIDIStatus() {
  bool outputOpen = MidiOK(true, kOutputA) || MidiOK(true, kOutputB);
  bool inputOpen = MidiOK(false, kSoloistInput);
  if (!outputOpen && !sgOutputWarningShown.load()) {
    if (inputOpen) {
      ShowUserMessage(GetString(6061));
    } else {
      ShowUserMessage(GetString(6062));
      sgInputWarningShown.store(true);
    }
    sgOutputWarningShown.store(true);
  }
  if (!inputOpen && !sgInputWarningShown.load()) {
    ShowUserMessage(GetString(6060));
    sgInputWarningShown.store(true);
  }
}

bool winGetMidiPortName(std::string& name, int16_t index, bool isOutput) {
  if (index < 0) {
    name = kNoneName;
    return true;
  }
  EnsureDevicesRead();
  std::lock_guard<std::mutex> lock(sgDeviceMutex);
  const auto& devices = isOutput ? sgOutputDevices : sgInputDevices;
  if (index >= static_cast<int16_t>(devices.size())) return false;
  name = devices[index].description.name;
  return true;
}

int16_t GetDefaultOutputPort() {
  EnsureDevicesRead();
  std::lock_guard<std::mutex> lock(sgDeviceMutex);
  for (size_t i = 0; i < sgOutputDevices.size(); ++i)
    if (sgOutputDevices[i].description.builtInSynth) return static_cast<int16_t>(i);
  return 0;
}

// ---- Input, observing, messages ----------------------------------------------------------------

void SetMidiInputHooks(const MidiInputHooks& hooks) {
  std::lock_guard<std::mutex> lock(sgInputMutex);
  sgInputHooks = hooks;
}

void FlushMidiInput() { Dispatcher().flush(); }

uint64_t MidiInputDropped() { return DispatcherDropped() - sgDroppedAtReset; }

void SetMidiSendObserver(MidiSendObserver observer) {
  std::lock_guard<std::mutex> lock(sgSendMutex);
  sgSendObserver = std::move(observer);
}

void SetMidiUserMessageProc(std::function<void(const std::string& text)> proc) {
  std::lock_guard<std::mutex> lock(sgMessageMutex);
  sgUserMessageProc = std::move(proc);
}

void ResetMultimediaState() {
  UninstallMidiBackends();
  SetMidiInputHooks({});
  SetMidiSendObserver(nullptr);
  SetMidiUserMessageProc(nullptr);
  ResetPlayTimerState();
  sgSkipRetry.store(false);
  for (auto& lost : sgOutputLost) lost.store(false);
  for (auto& lost : sgInputLost) lost.store(false);
  sgAnySlotLost.store(false);
  sgLostCheckDone = false;
  sgDroppedAtReset = DispatcherDropped();
  sgDroppedLogged = 0;
  for (PendingRetry& retry : sgRetryPool) retry.used.store(false);
  sgOutputWarningShown.store(false);
  sgInputWarningShown.store(false);
  gTimerResolution = 1;
  SetMultimediaClock(nullptr);
}
