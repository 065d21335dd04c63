#include "FollowingOptions.h"

#include "Arguments.h"
#include "app/Settings.h"
#include "piece/PieceGlobals.h"
#include "playback/Position.h"

int ParseFollowingOption(const std::vector<std::string>& args, size_t& i, FollowingOptions& options,
                         std::string& why) {
  const std::string& arg = args[i];
  if (const int taken = ParseMusicTimeInspectOption(args, i, options.tracks); taken != 0) {
    if (taken > 0 && !options.tracks.beats && !options.tracks.staffNotes) return 1;
    why = "bad --display or --follow";
    return -1;
  }
  const bool hasValue = i + 1 < args.size();
  if (arg == "--mode") {
    if (hasValue && (options.mode = FollowingModeOf(args[++i])) != -2) return 1;
    why = "--mode takes learn, jam or perform";
    return -1;
  }
  if (arg == "--jump") {
    if (hasValue && (options.jump = JumpingOf(args[++i])) != -2) return 1;
    why = "--jump takes off, few or anywhere";
    return -1;
  }
  if (arg == "--tempo") {
    // The tempo slider's range, as for play --tempo.
    if (hasValue && ParseInteger(args[++i], 1, 1000, options.tempoPercent)) return 1;
    why = "--tempo takes a percentage from 1 to 1000";
    return -1;
  }
  if (arg == "--adaptive") {
    options.adaptive = true;
    return 1;
  }
  if (arg == "--start") {
    const std::string word = hasValue ? args[++i] : "";
    options.start = word == "auto"    ? FollowStart::kAuto
                    : word == "wait"  ? FollowStart::kWait
                    : word == "press" ? FollowStart::kPress
                                      : FollowStart::kDefault;
    if (options.start != FollowStart::kDefault) return 1;
    why = "--start takes auto, wait or press";
    return -1;
  }
  return 0;
}

bool ApplyFollowingOptions(Piece& piece, const FollowingOptions& options, bool liveInput, FollowStart& start,
                           std::string& error) {
  GlobalSettings& settings = gGlobalSettings;
  const int32_t mode = options.mode >= 0 ? options.mode : settings.followingMode;
  start = options.start;
  if (start == FollowStart::kDefault)
    start = liveInput ? FollowStart::kWait : mode == 2 ? FollowStart::kAuto : FollowStart::kPress;
  if (start == FollowStart::kAuto && mode != 2) {
    error = "--start auto needs Perform mode: only Perform mode starts automatically";
    return false;
  }
  if (!PrepareMusicTimeInspection(piece, options.tracks, error)) return false;
  // As the tempo slider sets it before playing: Play and Follow hands the piece tempo to the follower.
  if (options.tempoPercent > 0)
    StorePieceTempo(piece, static_cast<int32_t>(int64_t{options.tempoPercent} * 0x10000 / 100));
  settings.followingMode = mode;
  if (options.jump >= 0) settings.automaticJumping = options.jump;
  // Waiting for the first note is a preference of Jam and Perform mode; starting automatically is
  // Perform mode's, and the follower only starts itself while Play and Follow is not running.
  const bool wait = start == FollowStart::kWait;
  settings.performWaitForFirstNote = wait;
  settings.jamWaitForFirstNote = wait;
  if (start == FollowStart::kAuto) settings.startAutomatically = true;
  if (options.adaptive) settings.adaptiveFollowing = true;
  return true;
}
