// Which tracks a new piece shows as notation and follows: from "SVRSetting " values, the legacy
// block, a keyboard-channel meta event, or a choice among the piano tracks.
#include <algorithm>
#include <array>
#include <vector>

#include "app/Logging.h"
#include "piece/LoadState.h"

namespace {

// The range test comes first, so callers may pass -1 or any other number that is no track and
// simply get false.
bool HasNotes(const Piece& piece, int32_t track) {
  return track >= 0 && track < piece.numberOfTracks && !piece.trackDataHandle[track].hasNoNotes;
}

// A value in non-empty numbering that names a real track without notes. A value outside the map, or
// one that maps to no track, names no track at all.
bool NamesTrackWithoutNotes(const Piece& piece, const std::vector<int>& trackMap, int32_t value) {
  if (value < 0 || static_cast<size_t>(value) >= trackMap.size()) return false;
  const int track = trackMap[value];
  // A map entry of -1 gives false here, so such a value stays in place and is dealt with when the
  // values are mapped to real tracks.
  return track >= 0 && !HasNotes(piece, track);
}

// Gives -1 when no track has notes; ChooseDisplayTracks turns that into result code 7.
int FirstTrackWithNotes(const Piece& piece) {
  for (int i = 0; i < piece.numberOfTracks; ++i)
    if (HasNotes(piece, i)) return i;
  return -1;
}

// Repairs both pairs in place, while they are still in non-empty numbering. The caller makes sure
// at least one display value is 0 or above. The order matters, as each test relies on the repairs
// before it: display -1/2 with follow -1/-1 becomes display 2/-1, then follow 2/-1.
void CheckSvrTracks(Piece& piece) {
  int32_t& d0 = piece.displayTrack[0];
  int32_t& d1 = piece.displayTrack[1];
  int32_t& f0 = piece.followTrack[0];
  int32_t& f1 = piece.followTrack[1];
  if (d0 == d1) {
    LOG("Both display tracks the same");
    d1 = -1;
  }
  if (f0 == f1) {
    LOG("Both follow tracks the same");
    f1 = -1;
  }
  if (d0 < 0) {
    LOG("Display 1 set but not display 0");
    d0 = d1;
    d1 = -1;
  }
  if (f0 < 0 && f1 < 0) {
    LOG("Both follow tracks unset");
    f0 = d0;
  } else if (f0 < 0) {
    LOG("Follow 1 set but not follow 0");
    f0 = f1;
    f1 = -1;
  }
  // From here on f0 is 0 or above, so it cannot match an unset d1 of -1 by accident.
  if (f0 != d0 && f0 != d1) {
    LOG("Follow 0 does not match either display track");
    f0 = d0;
  }
  if (f1 != -1 && f1 != d0 && f1 != d1) {
    LOG("Follow 1 does not match either display track");
    f1 = -1;
  }
  // The whole display pair is copied, whatever f1 held: display 1/4 with follow 4/1 becomes follow
  // 1/4.
  if (f0 == d1) {
    LOG("Follow tracks flipped");
    f0 = d0;
    f1 = d1;
  }
}

// Matches the channels of the meta event against each track's fileChannel, so the tracks must have
// been read before. Results are real track numbers and need no mapping.
void ChooseYamahaTracks(Piece& piece) {
  int32_t& d0 = piece.displayTrack[0];
  int32_t& d1 = piece.displayTrack[1];
  d0 = d1 = -1;
  for (int i = 0; i < piece.numberOfTracks; ++i) {
    const int channel = piece.trackDataHandle[i].fileChannel;
    // The loop does not stop at a match, so the last track on a channel wins: with tracks 1 and 3
    // both on it, 3 is taken.
    if (channel == piece.yamahaChannel[0]) d0 = i;
    if (channel == piece.yamahaChannel[1]) d1 = i;
  }
  if (d0 == d1) d1 = -1;
  if (d0 < 0 && d1 >= 0) {
    d0 = d1;
    d1 = -1;
  }
  LOGf("Yamaha channels: %d/%d => Display tracks %d/%d", piece.yamahaChannel[0], piece.yamahaChannel[1], d0,
       d1);
  const int32_t chosen0 = d0;
  const int32_t chosen1 = d1;
  if (d0 >= 0 && !HasNotes(piece, d0)) {
    LOGf("Yamaha track %d has no notes, setting ignored", d0);
    d0 = FirstTrackWithNotes(piece);
  }
  if (d1 >= 0 && !HasNotes(piece, d1)) {
    LOGf("Yamaha track %d has no notes, setting ignored", d1);
    d1 = -1;
  }
  if (d0 != chosen0 || d1 != chosen1)
    LOGf("Adjusted %s tracks, Display Tracks = %d/%d, were %d/%d", "Yamaha", d0, d1, chosen0, chosen1);
  piece.followTrack = piece.displayTrack;
}

// Piano tracks (program 0, not the drum channel) are the likely solo part.
void ChooseDefaultTracks(Piece& piece) {
  std::vector<int> candidates;
  // The first candidate on each of channels 0 to 3, or -1; used only when there are more than two
  // candidates.
  std::array<int, 4> onChannel{-1, -1, -1, -1};
  for (int i = 0; i < piece.numberOfTracks; ++i) {
    const TrackData& track = piece.trackDataHandle[i];
    // The track reader treats 255 as "no program yet", so a track still at 255 is no candidate,
    // even if it has notes.
    if (!HasNotes(piece, i) || track.initialProgram != 0 || track.channel == 9) continue;
    candidates.push_back(i);
    if (track.channel >= 0 && track.channel < 4 && onChannel[track.channel] < 0) onChannel[track.channel] = i;
  }
  const int count = static_cast<int>(candidates.size());
  const int first = count > 0 ? candidates[0] : -1;
  const int second = count > 1 ? candidates[1] : -1;
  LOGf("numGP = %d, firstGPTrk = %d, secondGPTrk = %d", count, first, second);
  if (count > 2)
    LOGf("firstGPTrkOnCh1 = %d, firstGPTrkOnCh2 = %d, firstGPTrkOnCh3 = %d, firstGPTrkOnCh4 = %d",
         onChannel[0], onChannel[1], onChannel[2], onChannel[3]);
  int32_t& d0 = piece.displayTrack[0];
  int32_t& d1 = piece.displayTrack[1];
  if (count == 0) {
    d0 = FirstTrackWithNotes(piece);
    d1 = -1;
  } else if (count == 1) {
    d0 = first;
    d1 = -1;
    // A single piano track is paired with the first other track with notes on the same channel,
    // whatever its program: piano track 2 and track 4 sharing a channel give 2/4.
    for (int i = 0; i < piece.numberOfTracks; ++i) {
      if (i != first && HasNotes(piece, i) &&
          piece.trackDataHandle[i].channel == piece.trackDataHandle[first].channel) {
        d1 = i;
        break;
      }
    }
  } else if (count == 2) {
    d0 = first;
    d1 = second;
  } else if (onChannel[0] >= 0 && onChannel[1] >= 0) {
    // With three or more candidates a pair on neighbouring channels is preferred to the first two:
    // tracks 1, 2 and 3 on channels 0, 0 and 1 give 1/3.
    d0 = onChannel[0];
    d1 = onChannel[1];
  } else if (onChannel[2] >= 0 && onChannel[3] >= 0) {
    d0 = onChannel[2];
    d1 = onChannel[3];
  } else {
    d0 = first;
    d1 = second;
  }
  piece.followTrack = piece.displayTrack;
}

// Stored values can still name a track that holds events but no notes (the legacy block's solo
// tracks are never checked, and a value naming no track becomes the first track with events): the
// piece must show a track with notes, and follow only what it shows.
void KeepToTracksWithNotes(Piece& piece) {
  int32_t& d0 = piece.displayTrack[0];
  int32_t& d1 = piece.displayTrack[1];
  int32_t& f0 = piece.followTrack[0];
  int32_t& f1 = piece.followTrack[1];
  // The second display track is checked first, because the first may be replaced by it below and
  // must then receive a track with notes.
  if (d1 >= 0 && !HasNotes(piece, d1)) {
    LOGf("Display track %d has no notes, setting ignored", d1);
    d1 = -1;
  }
  if (d0 >= 0 && !HasNotes(piece, d0)) {
    LOGf("Display track %d has no notes, setting ignored", d0);
    d0 = d1 >= 0 ? d1 : FirstTrackWithNotes(piece);
    if (d1 == d0) d1 = -1;
  }
  if (d0 < 0) return;
  // Follows the repairs above: if display 2/5 became 5/-1, follow 2/5 becomes 5/5 here and 5/-1 on
  // the next line.
  if (f0 != d0 && f0 != d1) f0 = d0;
  if (f1 == f0 || (f1 != d0 && f1 != d1)) f1 = -1;
}

}  // namespace

// Takes the first source that applies: given values, the legacy block, the keyboard channels, then
// the default choice. All tracks must have been read, since the choice depends on their notes and
// channels. Returns 0, or 7 when no track can be shown.
int ChooseDisplayTracks(Piece& piece, const std::array<int32_t, 4>& givenTracks, bool& vornLoaded,
                        bool& yamahaFlag, const std::vector<int>& trackMap) {
  std::array<int32_t, 4> given = givenTracks;  // display 0, display 1, follow 0, follow 1
  // -2 marks a value the file did not give. A given -1 still counts as given and so rules out the
  // other two stored sources.
  const bool anyGiven = given[0] != -2 || given[1] != -2 || given[2] != -2 || given[3] != -2;
  if (anyGiven) vornLoaded = yamahaFlag = false;

  // The second of each pair is tested before the first, so a value moved up has been tested
  // already: 3/4 with 3 lacking notes becomes 4/-2.
  if (NamesTrackWithoutNotes(piece, trackMap, given[1])) {
    LOGf("Display track %d has no notes, setting ignored", given[1]);
    given[1] = -2;
  }
  if (NamesTrackWithoutNotes(piece, trackMap, given[3])) {
    LOGf("Follow track %d has no notes, setting ignored", given[3]);
    given[3] = -2;
  }
  if (NamesTrackWithoutNotes(piece, trackMap, given[0])) {
    LOGf("Display track %d has no notes, setting ignored", given[0]);
    given[0] = given[1];
    given[1] = -2;
  }
  if (NamesTrackWithoutNotes(piece, trackMap, given[2])) {
    LOGf("Follow track %d has no notes, setting ignored", given[2]);
    given[2] = given[3];
    given[3] = -2;
  }

  bool svrTracks = false;
  if (anyGiven) {
    const std::array<int32_t, 4> were{piece.displayTrack[0], piece.displayTrack[1], piece.followTrack[0],
                                      piece.followTrack[1]};
    auto noneBelowZero = [](int32_t v) { return v < 0 ? -1 : v; };
    piece.displayTrack = {noneBelowZero(given[0]), noneBelowZero(given[1])};
    piece.followTrack = {noneBelowZero(given[2]), noneBelowZero(given[3])};
    // When only negative values were given, this stays false and the default choice below
    // overwrites the pairs.
    svrTracks = piece.displayTrack[0] >= 0 || piece.displayTrack[1] >= 0;
    if (svrTracks) {
      CheckSvrTracks(piece);
      LOGf("Using SVR tracks, Display/Follow Tracks = %d/%d/%d/%d, were %d/%d/%d/%d", piece.displayTrack[0],
           piece.displayTrack[1], piece.followTrack[0], piece.followTrack[1], were[0], were[1], were[2],
           were[3]);
    }
  }

  // For the log lines only: 5 tracks with the map {0, 2, 4, -1, -1} have 2 empty ones.
  const int emptyTracks =
      piece.numberOfTracks -
      static_cast<int>(std::count_if(trackMap.begin(), trackMap.end(), [](int t) { return t >= 0; }));
  const char* source = "default";
  if (svrTracks) {
    source = "SVR";
  } else if (vornLoaded) {
    source = "Vorn";
  } else if (yamahaFlag) {
    source = "Yamaha";
    ChooseYamahaTracks(piece);
  } else {
    ChooseDefaultTracks(piece);
  }

  if (svrTracks || vornLoaded) {
    // These values count only the tracks that hold events.
    const std::array<int32_t, 4> were{piece.displayTrack[0], piece.displayTrack[1], piece.followTrack[0],
                                      piece.followTrack[1]};
    // With the map {0, 2, 4, -1, -1}, value 1 becomes track 2. Value 3 names no track: it becomes
    // track 0 as a first value and -1 as a second.
    auto map = [&trackMap](int32_t value, bool first) -> int32_t {
      const bool none = value < 0 || static_cast<size_t>(value) >= trackMap.size() || trackMap[value] < 0;
      if (none) return first ? trackMap[0] : -1;
      return trackMap[value];
    };
    piece.displayTrack = {map(were[0], true), map(were[1], false)};
    piece.followTrack = {map(were[2], true), map(were[3], false)};
    LOGf("Adjusted %s tracks, %d empty tracks, Display/Follow Tracks = %d/%d/%d/%d, were %d/%d/%d/%d", source,
         emptyTracks, piece.displayTrack[0], piece.displayTrack[1], piece.followTrack[0],
         piece.followTrack[1], were[0], were[1], were[2], were[3]);
    // Must follow the mapping, because HasNotes takes real track numbers.
    KeepToTracksWithNotes(piece);
  } else {
    LOGf("Using %s tracks, %d empty tracks, Display/Follow Tracks = %d/%d/%d/%d", source, emptyTracks,
         piece.displayTrack[0], piece.displayTrack[1], piece.followTrack[0], piece.followTrack[1]);
  }

  if (piece.displayTrack[0] < 0 && piece.displayTrack[1] < 0) {
    LOG("No notes in any tracks");
    return 7;
  }
  return 0;
}
