// Asking JACK whether a server is running, without ever starting one.
#include <jack/jack.h>

#include <cstdlib>
#include <mutex>

#include "app/Logging.h"
#include "platform/midi/rtmidi/RtMidiBackend.h"

namespace {
void QuietJackError(const char* text) { LOGf("JACK: %s", text); }
void QuietJackInfo(const char*) {}
}  // namespace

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
  jack_client_t* client = jack_client_open("sonaverde-probe", JackNoStartServer, &status);
  if (!client) {
    if (why) *why = "JACK server not running";
    return false;
  }
  jack_client_close(client);
  return true;
}

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer cannot see how the uninstrumented audio libraries synchronise their own threads
// (JACK's lock-free ring buffers and process thread, FluidSynth's OpenMP worker pool), so it would
// report races inside them. This file is linked into every program that uses the device backends.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libgomp.so\n"
         "race:libjack.so\n"
         "race:libfluidsynth.so\n"
         "race:librtmidi.so\n";
}
#endif
