// While a run plays, the signals that would end the program (Ctrl-C's SIGINT, SIGTERM from a service
// manager or `kill`, SIGHUP when the terminal goes, SIGQUIT, and the others whose default is to end
// it: SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU) only ask it to stop, so it stops as Stop does: sounding
// notes are released and what was recorded is written. A second such signal ends the program at
// once, for a stop that does not come. (SIGPIPE and SIGXFSZ are ignored for the whole run: a write
// that fails is reported as such.)
#pragma once

#include <atomic>
#include <csignal>

class StopSignals {
 public:
  StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  ~StopSignals();

  // Set from the signal handler; lock-free, so the handler may store to it.
  static const std::atomic<bool>& requested();

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU};
  struct sigaction previous_[sizeof kSignals / sizeof kSignals[0]];
};
