// The ALSA sequencer and JACK MIDI backends, through RtMidi. Each is opened explicitly and may be
// missing: it then lists no ports and says why ("ALSA sequencer not available", "JACK server not
// running"), and the program goes on. Neither ever starts a JACK server.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/midi/MidiBackend.h"

enum class RtMidiSystem { Alsa, Jack };

// The client name the backends give the system ("Sonaverde"); ports of that client (our own) are
// not offered as devices.
extern const char* const kMidiClientName;

std::shared_ptr<MidiBackend> MakeRtMidiBackend(RtMidiSystem system);

// True when a JACK server answers (a client opened with JackNoStartServer); `why` gets the reason
// when not. Silences the JACK library's own messages to standard error.
bool JackServerRunning(std::string* why = nullptr);
// Makes sure the JACK client library never starts a server for this process.
void ForbidJackServerStart();
// Waits until a port named `portName` (of any client) is connected to the JACK port `target`, and
// then for the server to take the new connection into its cycle; false after timeoutMs.
bool WaitForJackConnection(const std::string& target, const std::string& portName, int timeoutMs);

// A JACK client of our own that notices the server stopping (its shutdown callback) and ports going
// away, for the lost-device check of the JACK backend's ports. Any thread.
class JackWatch {
 public:
  // Null when no server answers.
  static std::unique_ptr<JackWatch> Open();
  JackWatch(const JackWatch&) = delete;
  JackWatch& operator=(const JackWatch&) = delete;
  ~JackWatch();
  // Empty while the server runs and has a port of that name.
  std::string lostReason(const std::string& portName);
  bool serverGone() const { return serverGone_.load(); }

 private:
  JackWatch() = default;
  static void OnShutdown(void* self);
  void* client_ = nullptr;  // jack_client_t
  std::atomic<bool> serverGone_{false};
};
