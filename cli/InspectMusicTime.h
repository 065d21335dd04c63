// The musical-time part of "sonaverde-cli inspect": the beat grid, the staff note arrays the
// follower is given and the working point lists, and the options that choose the solo tracks.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "piece/Piece.h"

struct MusicTimeInspectOptions {
  bool beats = false;       // --beats
  bool staffNotes = false;  // --staff-notes
  std::string display;      // --display D0[,D1]: display tracks numbered like the settings
  std::string follow;       // --follow upper|lower|both
};

// Takes the option at args[i] when it is one of these (advancing i past its value). Returns 1 when
// taken, 0 when it is not one of these, -1 when its value is missing or bad.
int ParseMusicTimeInspectOption(const std::vector<std::string>& args, size_t& i,
                                MusicTimeInspectOptions& options);

// Applies --display and --follow to the loaded piece, as the DisplayTrack settings and the follow
// buttons do, and prepares it as score submission does (staff note arrays, working point lists).
// False with a message for a choice the piece refuses.
bool PrepareMusicTimeInspection(Piece& piece, const MusicTimeInspectOptions& options, std::string& error);

// Adds "workingPoints" and, when asked for, "beats" and "staffNotes".
void AddMusicTimeFields(nlohmann::ordered_json& out, const Piece& piece,
                        const MusicTimeInspectOptions& options);
