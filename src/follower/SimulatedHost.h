// The follower's host in simulated time, for the follower alone (sonaverde-cli follow --probe and
// --trace, the follower's evaluations): no ports, no play routine, no waiting, so the same input
// gives the same output. It stands in for the play routine: at the start and after every new
// reference point (callback 3) it asks kvGetTimeToNextOutput about the next beat, as SetWakeup asks
// about the next accompaniment event, and a reported automatic start or jump (callback 1) is taken
// up the way Play and Follow takes it up (stop, kvAutoStart).
//
// One host at a time, on one thread: the engine's callback is a plain function.
#pragma once

#include <cstdint>
#include <vector>

class SimulatedFollowerHost {
 public:
  // What the engine told the host during one input, in order.
  struct Callback {
    int32_t time, code, a, b, c;
  };

  SimulatedFollowerHost() = default;
  SimulatedFollowerHost(const SimulatedFollowerHost&) = delete;
  SimulatedFollowerHost& operator=(const SimulatedFollowerHost&) = delete;
  ~SimulatedFollowerHost();

  // Signs in to the follower with this host's callback, submits the open piece (gPiece) as opening
  // a piece does, and starts following at 0 with Play and Follow's tempo (the piece tempo within
  // the follower's limits); or, with startAutomatically, leaves the follower resting until the
  // soloist's notes tell it where they play (its automatic start). False when the follower cannot
  // follow the solo part.
  bool start(bool startAutomatically = false);
  // One soloist message at real time `time` (not before the previous one), through the program's
  // MIDI input routine as a keyboard's message goes, then an automatic start it reported is taken
  // up. Returns kvMidiInput's answer, or -1 when the input routine kept the message from the
  // follower (a muted channel, a key struck again within the contact-bounce time).
  int input(const uint8_t bytes[3], int32_t time);
  // The follower's music time at real time `time` (a probe).
  int32_t musicTimeAt(int32_t time);
  // Stops following and signs out (also on destruction).
  void stop();

  // During the latest input: the chord time callback 4 reported (-2: none), and, when recorded, the
  // callbacks other than code 0.
  int32_t matched() const { return matched_; }
  const std::vector<Callback>& callbacks() const { return callbacks_; }
  void recordCallbacks(bool on) { recording_ = on; }

 private:
  static int32_t EngineCallback(int32_t code, int32_t a, int32_t b, int32_t c);
  void askAboutNextBeat(int32_t musicTime);
  void takeUpAutomaticStart();

  int32_t now_ = 0;
  std::vector<uint32_t> beats_;  // the click track's times
  std::vector<Callback> callbacks_;
  bool recording_ = false;
  int32_t matched_ = -2;
  bool startReported_ = false;
  int32_t startTempo_ = 0;
  bool signedIn_ = false;
};
