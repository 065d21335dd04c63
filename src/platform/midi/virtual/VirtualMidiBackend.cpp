/*
 * Simulates MIDI ports in memory. Sends end up in a per-port record, while input reaches the
 * receivers of open inputs either directly or through a one-shot timer that looks up its pending
 * message by id. Two locks divide the state: gInjectionMutex guards the pending messages of all
 * backends, and a backend's mutex_ guards its ports, counters and listeners. Open ports hold a
 * plain reference to their backend and update its counters when destroyed, so the backend has to
 * outlive them.
 */
#include "platform/midi/virtual/VirtualMidiBackend.h"

#include <algorithm>

#include "platform/midi/MidiClock.h"

// Injections wait in a registry keyed by the timer's user value, so a timer that fires after its
// backend has gone finds nothing and does nothing.
struct VirtualMidiBackend::Injection {
  // Not owned. The backend's destructor removes its pending entries, so an entry still in the
  // registry points to an existing backend.
  VirtualMidiBackend* backend;
  std::string name;
  std::vector<uint8_t> bytes;
};

namespace {
std::mutex gInjectionMutex;
// The registry owns the injections it points to; whoever takes an entry out deletes it. Access
// needs gInjectionMutex.
std::map<uint32_t, VirtualMidiBackend::Injection*>& Injections() {
  static std::map<uint32_t, VirtualMidiBackend::Injection*> injections;
  return injections;
}
uint32_t gNextInjection = 1;

// One failure off a countdown set by failOpens or failSends (a negative count never runs out);
// false when none is left.
bool TakeFailure(int& left) {
  // A count of 2 fails two calls and then stays at 0, while -1 is never changed and so keeps
  // failing.
  if (left == 0) return false;
  if (left > 0) left--;
  return true;
}
}  // namespace

class VirtualMidiBackend::Output : public MidiOutputPort {
 public:
  Output(VirtualMidiBackend& backend, std::string name) : backend_(backend), name_(std::move(name)) {}
  ~Output() override {
    // Locks the backend's mutex_, so an output must not be destroyed by code that already holds
    // it.
    std::lock_guard<std::mutex> lock(backend_.mutex_);
    backend_.ports_[name_].openNow--;
  }
  bool send(const uint8_t* bytes, size_t size) override { return backend_.recordSend(name_, bytes, size); }

 private:
  VirtualMidiBackend& backend_;
  std::string name_;
};

class VirtualMidiBackend::Input : public MidiInputPort {
 public:
  Input(VirtualMidiBackend& backend, std::string name, uint32_t source)
      : backend_(backend), name_(std::move(name)), source_(source) {}
  ~Input() override { backend_.closeInput(name_, source_); }

 private:
  VirtualMidiBackend& backend_;
  std::string name_;
  uint32_t source_;
};

VirtualMidiBackend::~VirtualMidiBackend() {
  std::lock_guard<std::mutex> lock(gInjectionMutex);
  for (auto it = Injections().begin(); it != Injections().end();) {
    if (it->second->backend == this) {
      delete it->second;
      // erase() returns the next entry, which keeps the loop valid while it removes. Entries of
      // other backends stay.
      it = Injections().erase(it);
    } else {
      ++it;
    }
  }
}

void VirtualMidiBackend::addOutput(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Adding a name a second time does not list it twice; it only sets the direction again.
  if (!ports_.count(name)) order_.push_back(name);
  ports_[name].isOutput = true;
}

void VirtualMidiBackend::addInput(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!ports_.count(name)) order_.push_back(name);
  ports_[name].isOutput = false;
}

void VirtualMidiBackend::failOpens(const std::string& name, int16_t code, int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  ports_[name].openFailure = code;
  ports_[name].openFailuresLeft = count;
}

void VirtualMidiBackend::failSends(const std::string& name, int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  ports_[name].sendFailuresLeft = count;
}

void VirtualMidiBackend::inject(const std::string& name, std::vector<uint8_t> bytes, int32_t timeMs) {
  Clock& clock = MultimediaClock();
  uint32_t id = 0;
  {
    std::lock_guard<std::mutex> lock(gInjectionMutex);
    id = gNextInjection++;
    // Registered before the timer starts, so a timer that fires at once already finds its entry.
    Injections()[id] = new Injection{this, name, std::move(bytes)};
  }
  // The clock takes a delay, not a time: 1500 asked for at 1200 gives 300, and a time already past
  // gives a negative delay. The registry lock is released by now because DeliverInjection takes it
  // too.
  clock.startOneShot(timeMs - clock.now(), &VirtualMidiBackend::DeliverInjection, id);
}

void VirtualMidiBackend::DeliverInjection(uint32_t user) {
  Injection* injection = nullptr;
  {
    std::lock_guard<std::mutex> lock(gInjectionMutex);
    auto it = Injections().find(user);
    if (it == Injections().end()) return;
    injection = it->second;
    // Taking the entry out under the lock settles ownership: the backend's destructor can no
    // longer find it, so it is deleted once, by the unique_ptr below.
    Injections().erase(it);
  }
  std::unique_ptr<Injection> owned(injection);
  owned->backend->deliver(owned->name, owned->bytes, MultimediaClock().now());
}

void VirtualMidiBackend::deliverNow(const std::string& name, const std::vector<uint8_t>& bytes) {
  deliver(name, bytes, MultimediaClock().now());
}

void VirtualMidiBackend::deliver(const std::string& name, const std::vector<uint8_t>& bytes, int32_t timeMs) {
  std::vector<std::pair<uint32_t, MidiInputReceiver*>> listeners;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = ports_.find(name);
    if (it == ports_.end()) return;
    // Copied so that the receivers run with mutex_ released. A receiver may then send, open or
    // close ports on this backend without deadlocking on the mutex.
    listeners = it->second.listeners;
  }
  for (auto& [source, receiver] : listeners) receiver->receive(source, bytes.data(), bytes.size(), timeMs);
}

void VirtualMidiBackend::closeInput(const std::string& name, uint32_t source) {
  std::lock_guard<std::mutex> lock(mutex_);
  Port& port = ports_[name];
  port.openNow--;
  auto& listeners = port.listeners;
  // Entries are matched by source id alone, so inputs open on the same name at the same time need
  // different ids.
  listeners.erase(std::remove_if(listeners.begin(), listeners.end(),
                                 [source](const auto& entry) { return entry.first == source; }),
                  listeners.end());
}

bool VirtualMidiBackend::recordSend(const std::string& name, const uint8_t* bytes, size_t size) {
  // Read before waiting for the lock, so the record shows when the send was made, not when the
  // lock came free.
  int32_t now = MultimediaClock().now();
  std::lock_guard<std::mutex> lock(mutex_);
  Port& port = ports_[name];
  if (TakeFailure(port.sendFailuresLeft)) {
    port.failedSends++;
    return false;
  }
  port.sent.push_back({now, std::vector<uint8_t>(bytes, bytes + size)});
  return true;
}

std::vector<RecordedMidiMessage> VirtualMidiBackend::sent(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  // find() instead of [], so that asking about an unknown name does not create a port.
  auto it = ports_.find(name);
  return it == ports_.end() ? std::vector<RecordedMidiMessage>{} : it->second.sent;
}

int VirtualMidiBackend::opens(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = ports_.find(name);
  return it == ports_.end() ? 0 : it->second.opens;
}

int VirtualMidiBackend::openNow(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = ports_.find(name);
  return it == ports_.end() ? 0 : it->second.openNow;
}

int VirtualMidiBackend::failedSends(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = ports_.find(name);
  return it == ports_.end() ? 0 : it->second.failedSends;
}

std::vector<MidiPortDescription> VirtualMidiBackend::listPorts(bool isOutput) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<MidiPortDescription> result;
  for (const auto& name : order_)
    if (ports_[name].isOutput == isOutput) result.push_back({name, "Virtual", isOutput, false});
  return result;
}

VirtualMidiBackend::Port* VirtualMidiBackend::countOpen(const std::string& name, bool isOutput,
                                                        int16_t& error) {
  auto it = ports_.find(name);
  // Checked before the failure countdown, so opening an unknown name or the wrong direction does
  // not use up a failure set by failOpens.
  if (it == ports_.end() || it->second.isOutput != isOutput) {
    error = kMidiErrorBadDevice;
    return nullptr;
  }
  Port& entry = it->second;
  if (TakeFailure(entry.openFailuresLeft)) {
    error = entry.openFailure;
    return nullptr;
  }
  // Reached only by successful opens. opens keeps growing, while openNow goes down again when the
  // port object is destroyed.
  entry.opens++;
  entry.openNow++;
  return &entry;
}

int16_t VirtualMidiBackend::openOutput(const std::string& name, std::unique_ptr<MidiOutputPort>& port) {
  std::lock_guard<std::mutex> lock(mutex_);
  int16_t error = 0;
  if (!countOpen(name, true, error)) return error;
  port = std::make_unique<Output>(*this, name);
  return 0;
}

int16_t VirtualMidiBackend::openInput(const std::string& name, uint32_t source, MidiInputReceiver& receiver,
                                      std::unique_ptr<MidiInputPort>& port) {
  std::lock_guard<std::mutex> lock(mutex_);
  int16_t error = 0;
  Port* entry = countOpen(name, false, error);
  if (!entry) return error;
  // The receiver is kept as a plain pointer until closeInput removes it, so it has to outlive the
  // input port.
  entry->listeners.emplace_back(source, &receiver);
  port = std::make_unique<Input>(*this, name, source);
  return 0;
}
