// What both forms of follow take about the following itself: which solo tracks (--display,
// --follow), the following mode (--mode), automatic jumping (--jump), the piece tempo (--tempo),
// how the musician starts (--start) and Adaptive following (--adaptive).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "InspectMusicTime.h"
#include "piece/Piece.h"

// How a musician starts: auto, the program rests with Start Automatically on and the soloist's
// first notes start Play and Follow where the follower finds them; wait, Play and Follow pressed at
// the start with Wait for First Note from Soloist on; press, Play and Follow pressed at the start.
enum class FollowStart { kDefault, kAuto, kWait, kPress };

struct FollowingOptions {
  MusicTimeInspectOptions tracks;  // only --display and --follow: the beat grid and staff notes are inspect's
  int32_t mode = -1;               // -1: the settings' default
  int32_t jump = -1;               // -1: the settings' default
  int32_t tempoPercent = 0;        // 0: the piece's own tempo
  FollowStart start = FollowStart::kDefault;
  bool adaptive = false;  // --adaptive: the Adaptive following preference on
};

// Takes the option at args[i] when it is one of these (advancing i past its value). Returns 1 when
// taken, 0 when it is not one of these, -1 when its value is missing or bad (`why` says so).
int ParseFollowingOption(const std::vector<std::string>& args, size_t& i, FollowingOptions& options,
                         std::string& why);

// Applies them to the loaded piece and the settings: the solo tracks chosen and prepared as score
// submission does, the piece tempo set, the mode, jumping and the start's settings stored. `start`
// gets the start to make: --start's, or without it auto for a soloist file in Perform mode (a
// musician who just starts playing; only Perform mode starts automatically), wait for live input
// (the first note starts the accompaniment) and press otherwise. False with a message for a track
// choice the piece refuses or for --start auto outside Perform mode.
bool ApplyFollowingOptions(Piece& piece, const FollowingOptions& options, bool liveInput, FollowStart& start,
                           std::string& error);
