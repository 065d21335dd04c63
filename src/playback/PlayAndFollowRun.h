// A whole Play and Follow run without the desktop program: the CLI's follow command calls it after
// opening the piece, submitting it to the follower and connecting the outputs. UI thread (the
// caller's own loop runs the idle housekeeping).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "follower/InputSoloist.h"

struct FollowRunOptions {
  // Messages of a recorded soloist to play into the input path; empty: follow the live input port
  // already connected as the soloist's input, until `interrupted` is set.
  std::vector<SoloistMessage> soloist;
  // Also send the soloist's notes to the output (MIDI thru on the first solo track's channel), so
  // the soloist is heard with the accompaniment.
  bool soundSoloist = false;
  bool metronome = false;
  // Where to write the recorded performance ("" = not written).
  std::string recordPath;
  // Rest with Start Automatically on instead of pressing Play and Follow: the soloist's first notes
  // start it where the follower finds them (the settings must allow it: Perform mode, Start
  // Automatically on, submitted to the follower).
  bool startAutomatically = false;
  // How long to go on after the soloist's last message before stopping.
  int32_t tailMs = 1500;
  const std::atomic<bool>* interrupted = nullptr;
};

struct FollowRunResult {
  bool ok = false;
  std::string error;
  int32_t startMs = 0;  // clock time at which the soloist's time 0 fell
  int32_t stopMusicTime = 0;
};

// Plays the run to its end: Play and Follow from the current position (or from where the soloist's
// playing starts it), the soloist's messages at their times from now, stop after the last of them
// (or when interrupted, when the piece ends, or when the live input or every output was lost), then
// writes the recording when asked. Fails when Play and Follow does not start, also when the
// soloist's playing never starts it.
FollowRunResult RunPlayAndFollow(const FollowRunOptions& options);
