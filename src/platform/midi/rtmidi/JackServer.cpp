// Asking JACK whether a server is running, without ever starting one.
#include <jack/jack.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "app/Logging.h"
#include "platform/midi/rtmidi/RtMidiBackend.h"

namespace {
void QuietJackError(const char* text) { LOGf("JACK: %s", text); }
void QuietJackInfo(const char*) {}
}  // namespace

// call_once lets the first caller do the setup and holds concurrent callers until it is done, so
// none of them goes on to open a client with the variable still unset. The last argument of setenv
// replaces a value inherited from the environment.
void ForbidJackServerStart() {
  static std::once_flag once;
  std::call_once(once, [] {
    setenv("JACK_NO_START_SERVER", "1", 1);
    jack_set_error_function(&QuietJackError);
    jack_set_info_function(&QuietJackInfo);
  });
}

bool JackServerRunning(std::string* why) {
  ForbidJackServerStart();
  jack_status_t status{};
  // Opening a client is itself the test. The reason given on failure is the same whatever status
  // says.
  jack_client_t* client = jack_client_open("sonaverde-probe", JackNoStartServer, &status);
  if (!client) {
    if (why) *why = "JACK server not running";
    return false;
  }
  jack_client_close(client);
  return true;
}

std::unique_ptr<JackWatch> JackWatch::Open() {
  ForbidJackServerStart();
  jack_status_t status{};
  jack_client_t* client = jack_client_open("sonaverde-watch", JackNoStartServer, &status);
  if (!client) return nullptr;
  std::unique_ptr<JackWatch> watch(new JackWatch);
  // From here the watch owns the client, so the early return below closes it through the
  // destructor.
  watch->client_ = client;
  // JACK wants this callback set before activation. It keeps the raw pointer, which stays good
  // when the unique_ptr is moved to the caller because the object itself stays where it is.
  jack_on_shutdown(client, &JackWatch::OnShutdown, watch.get());
  if (jack_activate(client) != 0) return nullptr;
  return watch;
}

// On JACK's own thread, when the server goes away: from now on nothing more is asked of it.
void JackWatch::OnShutdown(void* self) { static_cast<JackWatch*>(self)->serverGone_.store(true); }

JackWatch::~JackWatch() {
  if (client_) jack_client_close(static_cast<jack_client_t*>(client_));
}

std::string JackWatch::lostReason(const std::string& portName) {
  // Checked first, so that a stopped server is not asked about the port.
  if (serverGone_.load()) return "the JACK server stopped";
  if (!jack_port_by_name(static_cast<jack_client_t*>(client_), portName.c_str()))
    return "the JACK port is gone";
  return {};
}

// The programs that link the backends get the suppressions from here.
#include "platform/midi/ThreadSanitizerSuppressions.h"

bool WaitForJackConnection(const std::string& target, const std::string& portName, int timeoutMs) {
  ForbidJackServerStart();
  jack_status_t status{};
  jack_client_t* client = jack_client_open("sonaverde-probe", JackNoStartServer, &status);
  if (!client) return false;
  bool connected = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // JACK names a port "client:port", so the colon makes the whole port part match: ":Out 1" fits
  // "Synth:Out 1" but not "Synth:My Out 1".
  const std::string suffix = ":" + portName;
  while (!connected && std::chrono::steady_clock::now() < deadline) {
    // Looked up again on each round, so a target that appears late is still found.
    if (jack_port_t* port = jack_port_by_name(client, target.c_str())) {
      if (const char** peers = jack_port_get_all_connections(client, port)) {
        for (const char** peer = peers; *peer; ++peer) {
          std::string name(*peer);
          if (name.size() >= suffix.size() &&
              name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            connected = true;
        }
        jack_free(peers);
      }
    }
    if (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (connected) {
    // The server's process cycle takes the new graph from its next period on: wait two.
    jack_nframes_t frames = jack_get_buffer_size(client);
    jack_nframes_t rate = jack_get_sample_rate(client);
    // Two periods in microseconds: 1024 frames at 48000 Hz give 2048000000 / 48000 = 42666. This
    // sleep comes on top of timeoutMs.
    if (rate > 0) std::this_thread::sleep_for(std::chrono::microseconds(2000000ull * frames / rate));
  }
  jack_client_close(client);
  return connected;
}
