#include "platform/midi/fluidsynth/BuiltInSynth.h"

#include <dlfcn.h>
#include <fluidsynth.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "app/Logging.h"
#include "platform/midi/MidiClock.h"
#include "platform/midi/fluidsynth/WavWriter.h"
#include "platform/midi/rtmidi/RtMidiBackend.h"

namespace {

constexpr int kChannels = 32;
constexpr int kTailMs = 1000;

double LinearGain(double gainDb) {
  if (!std::isfinite(gainDb)) gainDb = 0.0;
  gainDb = std::clamp<double>(gainDb, kBuiltInSynthGainMinDb, kBuiltInSynthGainMaxDb);
  return kBuiltInSynthGain * std::pow(10.0, gainDb / 20.0);
}

void FluidLog(int level, const char* message, void*) {
  LOGf("FluidSynth %s: %s", level <= FLUID_ERR ? "error" : "warning", message);
}

// The ALSA library prints its complaints (no sound card, no PCM) to standard error; they go to the
// log instead. It is reached through the already loaded library, so no link dependency is added.
void QuietAlsaError(const char* file, int line, const char* function, int error, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  LOGf("ALSA %s:%d (%s) %d: %s", file ? file : "", line, function ? function : "", error, text);
}

void QuietAlsa() {
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler")))
    set(&QuietAlsaError);
}

void RouteFluidLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    QuietAlsa();
    fluid_set_log_function(FLUID_PANIC, &FluidLog, nullptr);
    fluid_set_log_function(FLUID_ERR, &FluidLog, nullptr);
    fluid_set_log_function(FLUID_WARN, &FluidLog, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
  });
}

// One synthesizer with its audio path. Messages arrive one at a time (the port layer serialises
// sends, holding its send lock); the engine's lock also covers finishing, which may come from the
// main thread.
//
// Writing a WAV file in real time, the synthesizer's output is rendered up to each message's time
// into a ring of frames under the engine's lock, and a writer thread of its own takes the rendered
// frames and writes them to the file without holding any lock a send takes, so a send never waits
// for the disk (only, should the disk fall seconds behind, for room in the ring). The writer also
// keeps the file rendered up to the clock, so a message after a long pause costs its sender only
// the last few milliseconds of rendering.
//
// In simulated time there is no writer thread: the one thread that runs the clock renders and, when
// the ring is full, writes. No real-time thread exists there to be held up, and a second thread
// would make the file differ from run to run (FluidSynth's low bits depend on what its allocations
// find in the heap), where a simulated run must render the same file every time.
class SynthEngine {
 public:
  ~SynthEngine() {
    std::string ignored;
    finish(ignored);
    stopWriter();
    if (driver_) delete_fluid_audio_driver(driver_);
    if (synth_) delete_fluid_synth(synth_);
    if (settings_) delete_fluid_settings(settings_);
  }

  bool start(const BuiltInSynthOptions& options, const std::string& soundFont, std::string& error) {
    RouteFluidLog();
    settings_ = new_fluid_settings();
    if (!settings_) return (error = "cannot create the synthesizer's settings", false);
    fluid_settings_setint(settings_, "synth.midi-channels", kChannels);
    fluid_settings_setnum(settings_, "synth.sample-rate", options.sampleRate);
    fluid_settings_setint(settings_, "synth.cpu-cores", 1);
    fluid_settings_setnum(settings_, "synth.gain", LinearGain(options.gainDb));
    // FluidSynth fills its dither table from rand() when it makes its first synthesizer, so the
    // rendered audio would depend on how often the libraries loaded before it (JACK's client
    // calls among them) drew from rand(). A fixed seed keeps a simulated run's WAV file the same
    // from run to run.
    std::srand(1);
    synth_ = new_fluid_synth(settings_);
    if (!synth_) return (error = "cannot create the synthesizer", false);
    if (fluid_synth_sfload(synth_, soundFont.c_str(), 1) == FLUID_FAILED)
      return (error = "cannot load the SoundFont " + soundFont, false);
    // Channel 10 of each half is the drum channel.
    fluid_synth_set_channel_type(synth_, 16 + 9, CHANNEL_TYPE_DRUM);
    fluid_synth_program_reset(synth_);
    sampleRate_ = options.sampleRate;

    if (!options.wavPath.empty()) {
      if (!wav_.open(options.wavPath, sampleRate_, error)) return false;
      driverName_ = "wav";
      startMs_ = MultimediaClock().now();
      toFile_ = true;
      renderInRealTime_ = !MultimediaClock().isSimulated();
      ring_.assign(2 * kRingFrames, 0);
      if (renderInRealTime_) writer_ = std::thread([this] { writeRendered(); });
      return true;
    }
    if (!options.systemAudio) {
      driverName_ = "none";
      return true;
    }
    std::vector<const char*> drivers;
    if (JackServerRunning()) drivers.push_back("jack");
    drivers.push_back("pulseaudio");
    drivers.push_back("alsa");
    fluid_settings_setint(settings_, "audio.jack.autoconnect", 1);
    fluid_settings_setstr(settings_, "audio.jack.id", "Sonaverde Synthesizer");
    for (const char* name : drivers) {
      fluid_settings_setstr(settings_, "audio.driver", name);
      // FluidSynth does not say when the JACK server it plays through goes away; a watch does. It
      // is there before the audio starts, so a server that stops at any moment after is noticed.
      if (std::strcmp(name, "jack") == 0) jackWatch_ = JackWatch::Open();
      driver_ = new_fluid_audio_driver(settings_, synth_);
      if (!driver_) jackWatch_.reset();
      if (driver_) {
        driverName_ = name;
        LOGf("Built-in Synthesizer: audio through %s", name);
        return true;
      }
    }
    error =
        "The built-in synthesizer has no audio output: no JACK server, PulseAudio or ALSA sound device was "
        "found.";
    return false;
  }

  bool handle(const uint8_t* bytes, size_t size, int channelOffset) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!synth_) return false;
    // Without audio or a file nothing ever renders, and FluidSynth would only queue the events until
    // its ring buffer overflows.
    if (driverName_ == "none") return true;
    if (toFile_) renderUntil(MultimediaClock().now());
    uint8_t status = bytes[0];
    if (status == 0xF0) {
      if (size < 3) return true;
      int handled = 0;
      fluid_synth_sysex(synth_, reinterpret_cast<const char*>(bytes + 1), static_cast<int>(size - 2), nullptr,
                        nullptr, &handled, 0);
      return true;
    }
    if (status == 0xFF) {
      fluid_synth_system_reset(synth_);
      return true;
    }
    if (status >= 0xF0) return true;  // clock, time code, song position: nothing to play
    int channel = (status & 0x0F) + channelOffset;
    int d1 = size > 1 ? bytes[1] : 0, d2 = size > 2 ? bytes[2] : 0;
    switch (status & 0xF0) {
      case 0x80:
        fluid_synth_noteoff(synth_, channel, d1);
        break;
      case 0x90:
        if (d2 == 0)
          fluid_synth_noteoff(synth_, channel, d1);
        else
          fluid_synth_noteon(synth_, channel, d1, d2);
        break;
      case 0xA0:
        fluid_synth_key_pressure(synth_, channel, d1, d2);
        break;
      case 0xB0:
        fluid_synth_cc(synth_, channel, d1, d2);
        break;
      case 0xC0:
        fluid_synth_program_change(synth_, channel, d1);
        break;
      case 0xD0:
        fluid_synth_channel_pressure(synth_, channel, d1);
        break;
      case 0xE0:
        fluid_synth_pitch_bend(synth_, channel, (d2 << 7) | d1);
        break;
    }
    return true;  // a note the synth declines (no preset) is not a failed send
  }

  // Why the synthesizer can no longer be heard: the JACK server its audio went to stopped.
  std::string lostReason() const {
    return jackWatch_ && jackWatch_->serverGone() ? "the JACK server stopped" : "";
  }

  bool finish(std::string& error) {
    stopWriter();  // everything rendered so far is in the file now
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (toFile_) {
        writerGone_ = true;
        renderUntil(MultimediaClock().now() + kTailMs);
      }
      toFile_ = false;  // later messages render nothing
    }
    std::lock_guard<std::mutex> file(fileMutex_);
    if (wav_.isOpen()) {
      writeFromRing();
      wav_.close(finishError_);
    }
    if (!finishError_.empty()) error = finishError_;
    return finishError_.empty();
  }

  const std::string& driverName() const { return driverName_; }

 private:
  static constexpr int64_t kRingFrames = int64_t{1} << 17;  // about 3 s at 44.1 kHz

  // The writer thread: writes what was rendered, and in real time first renders up to the clock
  // (as far as the ring has room, and only when no send is using the engine). It never waits for
  // the engine's lock, so a sender waiting for room in the ring always gets it. Ends after writing
  // what was rendered before the stop.
  void writeRendered() {
    for (;;) {
      bool stopping;
      {
        std::unique_lock<std::mutex> wake(wakeMutex_);
        if (!stopWriting_ && ringRead_.load() == ringWrite_.load())
          writerWake_.wait_for(wake, std::chrono::milliseconds(5));
        stopping = stopWriting_;
      }
      if (renderInRealTime_ && !stopping) {
        std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
        if (lock.owns_lock() && toFile_) renderUntil(MultimediaClock().now(), false);
      }
      {
        std::lock_guard<std::mutex> file(fileMutex_);
        writeFromRing();
      }
      if (stopping) return;
    }
  }
  void stopWriter() {
    {
      std::lock_guard<std::mutex> wake(wakeMutex_);
      stopWriting_ = true;
    }
    writerWake_.notify_all();
    if (writer_.joinable()) writer_.join();
  }

  // The ring's consumer (the writer thread, or finish after it has ended); fileMutex_ held.
  void writeFromRing() {
    int64_t read = ringRead_.load(std::memory_order_relaxed);
    const int64_t write = ringWrite_.load(std::memory_order_acquire);
    while (read < write) {
      const int64_t at = read % kRingFrames;
      const int frames = static_cast<int>(std::min(write - read, kRingFrames - at));
      wav_.write(ring_.data() + 2 * at, frames);
      read += frames;
      ringRead_.store(read, std::memory_order_release);
    }
  }

  // Renders the synth's output up to clock time t into the ring (WAV only; the engine's lock held).
  // A full ring waits for the writer, unless the caller is the writer itself (mayWait false), which
  // renders only what fits; without a writer thread the caller writes the ring out itself.
  void renderUntil(int32_t t, bool mayWait = true) {
    const int64_t target = static_cast<int64_t>(t - startMs_) * sampleRate_ / 1000;
    bool any = false;
    while (rendered_ < target) {
      const int64_t write = ringWrite_.load(std::memory_order_relaxed);
      const int64_t room = kRingFrames - (write - ringRead_.load(std::memory_order_acquire));
      if (room == 0) {
        if (!mayWait) break;
        if (writerGone_ || !renderInRealTime_) {
          std::lock_guard<std::mutex> file(fileMutex_);
          writeFromRing();
        } else {
          writerWake_.notify_one();
          std::this_thread::yield();
        }
        continue;
      }
      const int64_t at = write % kRingFrames;
      const int frames =
          static_cast<int>(std::min({int64_t{512}, target - rendered_, room, kRingFrames - at}));
      int16_t* out = ring_.data() + 2 * at;
      fluid_synth_write_s16(synth_, frames, out, 0, 2, out, 1, 2);
      ringWrite_.store(write + frames, std::memory_order_release);
      rendered_ += frames;
      any = true;
    }
    if (any) writerWake_.notify_one();
  }

  std::mutex mutex_;
  std::unique_ptr<JackWatch> jackWatch_;  // while the audio goes to JACK
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  fluid_audio_driver_t* driver_ = nullptr;
  std::string driverName_;
  int sampleRate_ = 44100;
  int32_t startMs_ = 0;
  // Guarded by mutex_: rendering to the file and the frames rendered so far.
  bool toFile_ = false;
  bool renderInRealTime_ = false;
  bool writerGone_ = false;  // finish renders the tail after the writer has ended
  int64_t rendered_ = 0;
  std::thread writer_;
  // The writer's wake-up: rendered frames or the stop.
  std::mutex wakeMutex_;
  std::condition_variable writerWake_;
  bool stopWriting_ = false;
  // The rendered frames not yet written (interleaved left/right): one producer at a time (under
  // mutex_), one consumer (under fileMutex_).
  std::vector<int16_t> ring_;
  std::atomic<int64_t> ringWrite_{0}, ringRead_{0};
  // The file and its failure, guarded by fileMutex_, which no send takes.
  std::mutex fileMutex_;
  WavWriter wav_;
  std::string finishError_;
};

class SynthPort : public MidiOutputPort {
 public:
  SynthPort(std::shared_ptr<SynthEngine> engine, int channelOffset)
      : engine_(std::move(engine)), channelOffset_(channelOffset) {}
  bool send(const uint8_t* bytes, size_t size) override {
    return engine_->handle(bytes, size, channelOffset_);
  }
  std::string lostReason() override { return engine_->lostReason(); }

 private:
  std::shared_ptr<SynthEngine> engine_;
  int channelOffset_;
};

class FluidBackend : public BuiltInSynthBackend {
 public:
  explicit FluidBackend(const BuiltInSynthOptions& options) : options_(options) {
    soundFont_ = options.soundFontPath.empty() ? kDefaultSoundFontPath : options.soundFontPath;
  }

  std::string name() const override { return "Built-in"; }

  std::string unavailableReason() override {
    if (access(soundFont_.c_str(), R_OK) != 0) return "SoundFont not found: " + soundFont_;
    // Only a regular file is looked into (a FIFO would hold the look for ever); FluidSynth's
    // complaints about what it finds go to the log.
    RouteFluidLog();
    struct stat info {};
    if (::stat(soundFont_.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        !fluid_is_soundfont(soundFont_.c_str()))
      return "not a SoundFont file: " + soundFont_;
    return {};
  }

  std::vector<MidiPortDescription> listPorts(bool isOutput) override {
    if (!isOutput || !unavailableReason().empty()) return {};
    return {{kBuiltInSynthName, name(), true, true}, {kBuiltInSynthNameB, name(), true, false}};
  }

  int16_t openOutput(const std::string& portName, std::unique_ptr<MidiOutputPort>& port) override {
    int offset = portName == kBuiltInSynthName ? 0 : portName == kBuiltInSynthNameB ? 16 : -1;
    if (offset < 0) return kMidiErrorBadDevice;
    std::lock_guard<std::mutex> lock(mutex_);
    std::shared_ptr<SynthEngine> engine = engine_.lock();
    if (!engine) {
      engine = std::make_shared<SynthEngine>();
      std::string error;
      if (!engine->start(options_, soundFont_, error)) {
        lastError_ = error;
        driverName_.clear();
        return kMidiErrorOpenFailed;
      }
      driverName_ = engine->driverName();
      engine_ = engine;
      lastEngine_ = engine;  // lives on after its ports close, until finish() renders the tail
    }
    port = std::make_unique<SynthPort>(engine, offset);
    return 0;
  }

  int16_t openInput(const std::string&, uint32_t, MidiInputReceiver&,
                    std::unique_ptr<MidiInputPort>&) override {
    return kMidiErrorBadDevice;
  }

  std::string lastError() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastError_;
  }

  bool finish(std::string& error) override {
    std::shared_ptr<SynthEngine> engine;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      engine = lastEngine_;
      if (!engine && !lastError_.empty()) {
        error = lastError_;
        return false;
      }
    }
    bool ok = !engine || engine->finish(error);
    std::lock_guard<std::mutex> lock(mutex_);
    if (lastEngine_ == engine) lastEngine_.reset();
    return ok;
  }

  std::string audioDriver() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return driverName_;
  }

 private:
  BuiltInSynthOptions options_;
  std::string soundFont_;
  std::mutex mutex_;
  std::weak_ptr<SynthEngine> engine_;
  std::shared_ptr<SynthEngine> lastEngine_;
  std::string lastError_;
  std::string driverName_;
};

}  // namespace

std::shared_ptr<BuiltInSynthBackend> MakeBuiltInSynthBackend(const BuiltInSynthOptions& options) {
  ForbidJackServerStart();
  return std::make_shared<FluidBackend>(options);
}
