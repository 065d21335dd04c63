/*
 * Turns the inspect options into solo track choices on a loaded piece, then reports the resulting
 * musical-time data as JSON. Parsing only records the options, because whether a track number is
 * valid depends on the piece. Preparation applies the display choice, then the follow choice, and
 * builds the staff notes from the outcome. The JSON step only reads the piece, so staff notes show
 * what preparation left there and it has to run first.
 */
#include "InspectMusicTime.h"

#include "Arguments.h"
#include "piece/LoadFinish.h"
#include "playback/StripActions.h"
#include "shared/MarkerGlobals.h"
#include "shared/Markers.h"
#include "shared/StaffNotes.h"
#include "time/BarBeatTick.h"

namespace {

using json = nlohmann::ordered_json;

// Tracks that hold events, in order: display and follow settings count these.
std::vector<int32_t> NonEmptyTracks(const Piece& piece) {
  // The position in this list is the display number and the value is the track index: if track 0
  // has no events and tracks 1 and 2 do, the list is {1, 2} and display track 0 means track 1.
  std::vector<int32_t> tracks;
  for (int32_t i = 0; i < piece.numberOfTracks; ++i) {
    if (!piece.trackDataHandle[static_cast<size_t>(i)].midiDataHandle.empty()) tracks.push_back(i);
  }
  return tracks;
}

// The checks all come before the first write to the piece, so a refused choice leaves its tracks
// as they were.
bool ApplyDisplay(Piece& piece, const std::string& display, std::string& error) {
  const size_t comma = display.find(',');
  int32_t d0 = -1, d1 = -1;
  // Without a comma, find gives npos and substr takes the whole text, so "2" sets d0 to 2 and d1
  // stays -1, meaning no second track.
  if (!ParseInteger(display.substr(0, comma), -1, 100000, d0) ||
      (comma != std::string::npos && !ParseInteger(display.substr(comma + 1), -1, 100000, d1))) {
    error = "--display takes D0 or D0,D1 (display track numbers from 0, counting tracks with events)";
    return false;
  }
  const std::vector<int32_t> tracks = NonEmptyTracks(piece);
  int32_t chosen[2] = {-1, -1};
  const int32_t wanted[2] = {d0, d1};
  for (int k = 0; k < 2; ++k) {
    if (wanted[k] < 0) continue;
    if (static_cast<size_t>(wanted[k]) >= tracks.size()) {
      error = "--display: there is no display track " + std::to_string(wanted[k]);
      return false;
    }
    chosen[k] = tracks[static_cast<size_t>(wanted[k])];
    if (piece.trackDataHandle[static_cast<size_t>(chosen[k])].hasNoNotes) {
      // This message gives the track's index in the piece, not the display number the user typed.
      error = "--display: track " + std::to_string(chosen[k]) + " has no notes";
      return false;
    }
  }
  // "-1,0" fails the first test and "0,0" the second; "0,-1" passes as a single display track.
  if (chosen[0] < 0 || chosen[0] == chosen[1]) {
    error = "--display needs a first display track, and two different ones";
    return false;
  }
  piece.displayTrack = {chosen[0], chosen[1]};
  // Both displayed tracks are followed until a --follow choice narrows this.
  piece.followTrack = piece.displayTrack;
  // A newly chosen display track is examined as when the choice is stored in the file, so the
  // follower is given the same quantized notes either way.
  if (AutoQuantizeNewDisplayTracks(piece)) QuantizeMarkerTimes(piece);
  return true;
}

// Like the follow buttons: one hand alone, or both displayed tracks. The followed hand comes
// first among the display tracks, so that its notes are the ones submitted.
// The follow buttons' choice (playback/StripActions.h), as the control strip makes it.
bool ApplyFollow(Piece& piece, const std::string& follow, std::string& error) {
  // The option parser lets only the three words through, so what is left here is "lower".
  const FollowHands hands = follow == "both" ? kFollowBoth : follow == "upper" ? kFollowUpper : kFollowLower;
  if (ChooseFollowedTracks(piece, hands)) return true;
  error = "--follow lower needs a second display track";
  return false;
}

json StaffJson(const std::vector<StaffNote>& notes) {
  // Starting from an explicit array makes an empty staff print as [] rather than null.
  json out = json::array();
  for (const StaffNote& n : notes) {
    out.push_back({{"start", n.start},
                   {"end", n.end},
                   {"beat", n.beat},
                   {"tick", n.tick},
                   {"pitch", n.pitch},
                   {"velocity", n.velocity},
                   {"durationBeats", n.durationBeats},
                   {"durationTicks", n.durationTicks}});
  }
  return out;
}

}  // namespace

int ParseMusicTimeInspectOption(const std::vector<std::string>& args, size_t& i,
                                MusicTimeInspectOptions& options) {
  const std::string& arg = args[i];
  if (arg == "--beats") {
    options.beats = true;
    return 1;
  }
  if (arg == "--staff-notes") {
    options.staffNotes = true;
    return 1;
  }
  if (arg == "--display" || arg == "--follow") {
    // A missing value returns before i moves; a bad one returns after i has passed it.
    if (i + 1 >= args.size()) return -1;
    const std::string& value = args[++i];
    if (arg == "--display") {
      options.display = value;
      // Only emptiness is refused here; the numbers are checked when the choice is applied to a
      // piece.
      return value.empty() ? -1 : 1;
    }
    if (value != "upper" && value != "lower" && value != "both") return -1;
    options.follow = value;
    return 1;
  }
  return 0;
}

bool PrepareMusicTimeInspection(Piece& piece, const MusicTimeInspectOptions& options, std::string& error) {
  if (!options.display.empty() && !ApplyDisplay(piece, options.display, error)) return false;
  // Follow comes after display because it chooses among the display tracks just set.
  if (!options.follow.empty() && !ApplyFollow(piece, options.follow, error)) return false;
  // This runs even when neither option was given, so the piece's own track choice is prepared too.
  if (!BuildScoreStaffNotes(piece)) {
    error = "the staff notes could not be built";
    return false;
  }
  return true;
}

void AddMusicTimeFields(nlohmann::ordered_json& out, const Piece& piece,
                        const MusicTimeInspectOptions& options) {
  out["workingPoints"] = {{"waitFor", piece.waitForPointsHandle},
                          {"rehearsal", piece.rehearsalPointsHandle},
                          {"specialSignal", piece.specialSignalPointsHandle},
                          {"restoreTempo", piece.restoreTempoPointsHandle}};
  if (options.beats) {
    json beats = json::array();
    for (const ClickEntry& click : piece.clickTrackHandle) {
      beats.push_back({{"time", click.time},
                       {"bar", click.bar},
                       {"displayBar", DisplayBarNumber(piece, click.bar)},
                       {"beat", click.beat}});
    }
    out["beats"] = beats;
  }
  if (options.staffNotes) {
    out["staffNotes"] = {{"upper", StaffJson(piece.staffHandle[0])},
                         {"lower", StaffJson(piece.staffHandle[1])}};
  }
}
