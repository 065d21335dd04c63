// RtMidi objects are made one per open port, plus one of each direction for listing. RtMidi reports
// errors through a callback set on each object (never by throwing once it is set); constructors
// may still throw, so every call into RtMidi is wrapped here.
#include "platform/midi/rtmidi/RtMidiBackend.h"

#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "app/Logging.h"
#include "platform/midi/MidiClock.h"

const char* const kMidiClientName = "Sonaverde";

namespace {

const char* SystemName(RtMidiSystem system) { return system == RtMidiSystem::Alsa ? "ALSA" : "JACK"; }
RtMidi::Api SystemApi(RtMidiSystem system) {
  return system == RtMidiSystem::Alsa ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK;
}

bool Compiled(RtMidi::Api api) {
  std::vector<RtMidi::Api> apis;
  RtMidi::getCompiledApi(apis);
  return std::find(apis.begin(), apis.end(), api) != apis.end();
}

bool OwnPort(const std::string& name) { return name.rfind(kMidiClientName, 0) == 0; }

// Error callback: warnings go to the log; errors also mark the operation failed.
struct ErrorSink {
  bool input = false;
  bool failed = false;
  std::string last;
  static void Callback(RtMidiError::Type type, const std::string& text, void* user) {
    auto* sink = static_cast<ErrorSink*>(user);
    bool error = type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING;
    if (error) sink->failed = true;
    sink->last = text;
    if (error && sink->input) LOG("MidiInput error");
    LOGf("RtMidi: %s", text.c_str());
  }
};

template <typename Object>
std::vector<std::string> PortNames(Object& object) {
  std::vector<std::string> names;
  unsigned count = object.getPortCount();
  for (unsigned i = 0; i < count; ++i) names.push_back(object.getPortName(i));
  return names;
}

// Whether a port's device is still there, asked of the backend that opened it.
class PortPresence {
 public:
  virtual ~PortPresence() = default;
  virtual std::string lostReason(const std::string& portName, bool isOutput) = 0;
};

// What an open port needs to answer lostReason: its backend (which may be gone at exit) and name.
struct PortOrigin {
  std::weak_ptr<PortPresence> backend;
  std::string name;
  bool isOutput = false;
  std::string lostReason() const {
    auto presence = backend.lock();
    return presence ? presence->lostReason(name, isOutput) : std::string();
  }
};

class RtOutput : public MidiOutputPort {
 public:
  RtOutput(std::unique_ptr<RtMidiOut> out, std::unique_ptr<ErrorSink> errors, PortOrigin origin)
      : origin_(std::move(origin)), errors_(std::move(errors)), out_(std::move(out)) {}
  ~RtOutput() override {
    try {
      out_->closePort();
    } catch (...) {
    }
  }
  bool send(const uint8_t* bytes, size_t size) override {
    errors_->failed = false;
    try {
      out_->sendMessage(bytes, size);
    } catch (...) {
      return false;
    }
    return !errors_->failed;
  }
  std::string lostReason() override { return origin_.lostReason(); }

 private:
  PortOrigin origin_;
  // The error sink outlives the RtMidi object, which may still report while it closes.
  std::unique_ptr<ErrorSink> errors_;
  std::unique_ptr<RtMidiOut> out_;
};

class RtInput : public MidiInputPort {
 public:
  RtInput(std::unique_ptr<RtMidiIn> in, std::unique_ptr<ErrorSink> errors, uint32_t source,
          MidiInputReceiver& receiver, PortOrigin origin)
      : origin_(std::move(origin)),
        errors_(std::move(errors)),
        source_(source),
        receiver_(receiver),
        in_(std::move(in)) {}
  ~RtInput() override {
    try {
      in_->closePort();
      in_->cancelCallback();
    } catch (...) {
    }
  }
  // On RtMidi's thread (the ALSA input thread or JACK's process thread).
  static void Callback(double, std::vector<unsigned char>* message, void* user) {
    auto* self = static_cast<RtInput*>(user);
    if (!message || message->empty()) return;
    self->receiver_.receive(self->source_, message->data(), message->size(), MultimediaClock().now());
  }
  RtMidiIn& in() { return *in_; }
  std::string lostReason() override { return origin_.lostReason(); }

 private:
  PortOrigin origin_;
  // Declared last so the RtMidi object goes first, while what its callbacks use still exists.
  std::unique_ptr<ErrorSink> errors_;
  uint32_t source_;
  MidiInputReceiver& receiver_;
  std::unique_ptr<RtMidiIn> in_;
};

class RtMidiBackend : public MidiBackend,
                      public PortPresence,
                      public std::enable_shared_from_this<RtMidiBackend> {
 public:
  explicit RtMidiBackend(RtMidiSystem system) : system_(system) {}

  std::string name() const override { return SystemName(system_); }

  std::string unavailableReason() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ensureListers();
    return reason_;
  }

  std::vector<MidiPortDescription> listPorts(bool isOutput) override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<MidiPortDescription> result;
    if (!ensureListers()) return result;
    try {
      std::vector<std::string> names = isOutput ? PortNames(*outLister_) : PortNames(*inLister_);
      for (auto& n : names)
        if (!n.empty() && !OwnPort(n)) result.push_back({n, name(), isOutput, false});
    } catch (const std::exception& e) {
      LOGf("%s: listing ports failed: %s", name().c_str(), e.what());
    }
    return result;
  }

  int16_t openOutput(const std::string& portName, std::unique_ptr<MidiOutputPort>& port) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ensureListers()) return fail(kMidiErrorBadDevice, reason_);
    try {
      auto errors = std::make_unique<ErrorSink>();
      auto out = std::make_unique<RtMidiOut>(SystemApi(system_), kMidiClientName);
      out->setErrorCallback(&ErrorSink::Callback, errors.get());
      int index = find(PortNames(*out), portName);
      if (index < 0) return fail(kMidiErrorBadDevice, "no port " + portName);
      // Each output port gets its own name, so its connection can be recognised.
      const std::string ownName = std::string(kMidiClientName) + " Output " + std::to_string(++opened_);
      out->openPort(static_cast<unsigned>(index), ownName);
      if (errors->failed || !out->isPortOpen()) return fail(kMidiErrorOpenFailed, errors->last);
      // JACK makes the connection asynchronously; what is sent before it is in the server's
      // cycle would be lost.
      if (system_ == RtMidiSystem::Jack && !WaitForJackConnection(portName, ownName, 3000))
        LOGf("JACK: %s not yet connected to %s", ownName.c_str(), portName.c_str());
      port = std::make_unique<RtOutput>(std::move(out), std::move(errors), origin(portName, true));
      return 0;
    } catch (const std::exception& e) {
      return fail(kMidiErrorOpenFailed, e.what());
    }
  }

  int16_t openInput(const std::string& portName, uint32_t source, MidiInputReceiver& receiver,
                    std::unique_ptr<MidiInputPort>& port) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ensureListers()) return fail(kMidiErrorBadDevice, reason_);
    try {
      auto errors = std::make_unique<ErrorSink>();
      errors->input = true;
      auto in = std::make_unique<RtMidiIn>(SystemApi(system_), kMidiClientName, 1024);
      in->setErrorCallback(&ErrorSink::Callback, errors.get());
      int index = find(PortNames(*in), portName);
      if (index < 0) return fail(kMidiErrorBadDevice, "no port " + portName);
      // SysEx and active sensing are of no use here; clock and time code are (the sync input).
      in->ignoreTypes(true, false, true);
      auto input = std::make_unique<RtInput>(std::move(in), std::move(errors), source, receiver,
                                             origin(portName, false));
      input->in().setCallback(&RtInput::Callback, input.get());
      input->in().openPort(static_cast<unsigned>(index), std::string(kMidiClientName) + " Input");
      if (!input->in().isPortOpen()) return fail(kMidiErrorOpenFailed, "could not open " + portName);
      port = std::move(input);
      return 0;
    } catch (const std::exception& e) {
      return fail(kMidiErrorOpenFailed, e.what());
    }
  }

  std::string lastError() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastError_;
  }

  // JACK: the watch client knows when the server stops or a port goes. ALSA: a device unplugged
  // (or a software synthesizer that quit) takes its port out of the sequencer's list.
  std::string lostReason(const std::string& portName, bool isOutput) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (system_ == RtMidiSystem::Jack) return watch_ ? watch_->lostReason(portName) : std::string();
    if (!outLister_ || !inLister_) return {};
    try {
      const std::vector<std::string> names = isOutput ? PortNames(*outLister_) : PortNames(*inLister_);
      if (find(names, portName) < 0) return "the device is gone";
    } catch (const std::exception& e) {
      return std::string("the ALSA sequencer does not answer: ") + e.what();
    }
    return {};
  }

 private:
  static int find(const std::vector<std::string>& names, const std::string& wanted) {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == wanted) return static_cast<int>(i);
    return -1;
  }
  PortOrigin origin(const std::string& portName, bool isOutput) {
    return {std::static_pointer_cast<PortPresence>(shared_from_this()), portName, isOutput};
  }
  int16_t fail(int16_t code, const std::string& why) {
    lastError_ = why;
    return code;
  }

  // Makes the listing objects when the system is there; retried on each call while it is not, so a
  // JACK server started later is found.
  bool ensureListers() {
    if (outLister_ && inLister_) return true;
    if (!Compiled(SystemApi(system_))) {
      reason_ = std::string(SystemName(system_)) + " support not built into RtMidi";
      return false;
    }
    if (system_ == RtMidiSystem::Alsa) {
      if (access("/dev/snd/seq", R_OK | W_OK) != 0) {
        reason_ = "ALSA sequencer not available";
        return false;
      }
    } else {
      std::string why;
      if (!JackServerRunning(&why)) {
        reason_ = why;
        return false;
      }
    }
    try {
      auto out = std::make_unique<RtMidiOut>(SystemApi(system_), kMidiClientName);
      out->setErrorCallback(&ErrorSink::Callback, &listerErrors_);
      auto in = std::make_unique<RtMidiIn>(SystemApi(system_), kMidiClientName);
      in->setErrorCallback(&ErrorSink::Callback, &listerErrors_);
      if (system_ == RtMidiSystem::Jack && !(watch_ = JackWatch::Open())) {
        reason_ = "JACK server not running";
        return false;
      }
      outLister_ = std::move(out);
      inLister_ = std::move(in);
      reason_.clear();
      return true;
    } catch (const std::exception& e) {
      reason_ = std::string(system_ == RtMidiSystem::Alsa ? "ALSA sequencer not available: "
                                                          : "JACK not available: ") +
                e.what();
      return false;
    }
  }

  RtMidiSystem system_;
  std::mutex mutex_;
  std::unique_ptr<RtMidiOut> outLister_;
  std::unique_ptr<RtMidiIn> inLister_;
  ErrorSink listerErrors_;
  std::unique_ptr<JackWatch> watch_;  // JACK only
  std::string reason_;
  std::string lastError_;
  int opened_ = 0;
};

}  // namespace

std::shared_ptr<MidiBackend> MakeRtMidiBackend(RtMidiSystem system) {
  if (system == RtMidiSystem::Jack) ForbidJackServerStart();
  return std::make_shared<RtMidiBackend>(system);
}
