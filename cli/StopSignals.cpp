/*
 * While an object lives, stop signals set one shared flag; its destructor puts the earlier
 * handlers back.
 */
#include "StopSignals.h"

namespace {

std::atomic<bool> sgStopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnStopSignal(int signal) {
  if (sgStopRequested.exchange(true)) {
    std::signal(signal, SIG_DFL);
    // The signal stays blocked while its handler runs, so the default action strikes on return.
    std::raise(signal);
  }
}

}  // namespace

StopSignals::StopSignals() {
  // Cleared before the handlers go in, so a signal arriving during setup is kept.
  sgStopRequested = false;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
    sigaction(kSignals[i], &action, &previous_[i]);
}

StopSignals::~StopSignals() {
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
    sigaction(kSignals[i], &previous_[i], nullptr);
}

const std::atomic<bool>& StopSignals::requested() { return sgStopRequested; }
