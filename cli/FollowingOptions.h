// What both forms of follow take about the following itself: which solo tracks (--display,
// --follow), the following mode (--mode), automatic jumping (--jump) and the piece tempo (--tempo).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "InspectMusicTime.h"
#include "piece/Piece.h"

struct FollowingOptions {
  MusicTimeInspectOptions tracks;  // only --display and --follow: the beat grid and staff notes are inspect's
  int32_t mode = -1;               // -1: the settings' default
  int32_t jump = -1;               // -1: the settings' default
  int32_t tempoPercent = 0;        // 0: the piece's own tempo
};

// Takes the option at args[i] when it is one of these (advancing i past its value). Returns 1 when
// taken, 0 when it is not one of these, -1 when its value is missing or bad (`why` says so).
int ParseFollowingOption(const std::vector<std::string>& args, size_t& i, FollowingOptions& options,
                         std::string& why);

// Applies them to the loaded piece and the settings: the solo tracks chosen and prepared as score
// submission does, the piece tempo set, the mode and jumping stored. False with a message for a
// track choice the piece refuses.
bool ApplyFollowingOptions(Piece& piece, const FollowingOptions& options, std::string& error);
