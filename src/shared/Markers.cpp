/*
 * Works out which markers of a piece are in force and answers questions about its regions, hands
 * and notes. Markers form a singly linked list in which each node owns the next, and the look-ups
 * stop at the first node later than the asked time, so the list must be in time order. A region is
 * a begin and an end node of one kind, told apart by endTime. MarkIgnoredMarkers sets the flags
 * that SetSVRRegionMarkerEndTimes then skips, and MarkerTempo reads the end times stored there, so
 * the flags come first, then the end times, then the tempo look-up. The hand tracks and the staff
 * type are shared by the whole program.
 */
#include "shared/Markers.h"

#include <algorithm>
#include <map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/Logging.h"
#include "shared/Enharmonic.h"
#include "shared/MarkerGlobals.h"
#include "shared/Names.h"

int16_t gRightHandTrack = -1;
int16_t gLeftHandTrack = -1;
int16_t gStaffType = 0;

// Has to repeat the initial values of the three definitions above, or a reset would differ from a
// fresh start.
void ResetMarkerGlobals() {
  gRightHandTrack = -1;
  gLeftHandTrack = -1;
  gStaffType = 0;
}

namespace {

// The pointer does not own the node; it dangles once RemoveNodes has destroyed that node.
SVRMarker* Next(SVRMarker* m) { return m->next.get(); }
const SVRMarker* Next(const SVRMarker* m) { return m->next.get(); }

// Guard for direct indexing: when it holds, args[0] and args[1] exist, and for Tempo args[2] as
// well.
bool HasEnoughArgs(const SVRMarker& m) { return m.args.size() >= MinimumMarkerArgs(m.kind); }

// A node with fewer than two arguments matches nothing, so a malformed marker can never close
// another one's region.
bool SameTracks(const SVRMarker& a, const SVRMarker& b) {
  return a.args.size() >= 2 && b.args.size() >= 2 && a.args[0] == b.args[0] && a.args[1] == b.args[1];
}

// Gives -1 for a missing argument, so log lines can print a marker of any length.
int32_t Arg(const SVRMarker& m, size_t i) { return i < m.args.size() ? m.args[i] : -1; }

// Unlinks every node in `doomed`, keeping the order of the rest.
void RemoveNodes(Piece& piece, const std::unordered_set<const SVRMarker*>& doomed) {
  if (doomed.empty()) return;
  // Points at the owning pointer itself, the list head or some node's next, so removing the first
  // node needs no special case.
  std::unique_ptr<SVRMarker>* link = &piece.markerList;
  while (*link) {
    if (doomed.count(link->get())) {
      // Taking the node out first lets its successor move into the link before the node dies at
      // the end of this block. The link does not advance here, so a doomed node right behind is
      // checked too.
      std::unique_ptr<SVRMarker> gone = std::move(*link);
      *link = std::move(gone->next);
    } else {
      link = &(*link)->next;
    }
  }
}

// Every region kind but Crescendo: identical crescendo nodes at one time are both kept.
bool IsDuplicateCheckedKind(int32_t kind) { return IsRegionKind(kind) && kind != MarkerKind::Crescendo; }

// The node that closes the region opened by `begin`: the next node of the same kind that `sameRegion`
// accepts and that is an end node. Further begins on the way are reported and skipped.
template <typename Same, typename OnSecondBegin>
const SVRMarker* FindRegionEnd(const SVRMarker& begin, Same sameRegion, OnSecondBegin onSecondBegin) {
  for (const SVRMarker* m = Next(&begin); m; m = Next(m)) {
    // Nodes of other kinds or other regions may lie in between; regions can overlap freely.
    if (m->kind != begin.kind || !sameRegion(*m)) continue;
    if (!IsBeginNode(*m)) return m;
    onSecondBegin(*m);
  }
  // The list ended with the region still open. FindCoveringRegion then treats the region as
  // covering nothing.
  return nullptr;
}

// The begin node of a region of `kind` that covers `time`, among the begins `accepts` takes.
template <typename Accepts, typename Same, typename OnSecondBegin>
const SVRMarker* FindCoveringRegion(const Piece& piece, int32_t kind, int32_t time, Accepts accepts,
                                    Same sameRegion, OnSecondBegin onSecondBegin) {
  for (const SVRMarker* m = piece.markerList.get(); m && m->time <= time; m = Next(m)) {
    if (m->kind != kind || !IsBeginNode(*m) || !accepts(*m)) continue;
    // The end is searched for in the list and not read from endTime, so this look-up does not
    // depend on SetSVRRegionMarkerEndTimes having run.
    const SVRMarker* end = FindRegionEnd(
        *m, [&](const SVRMarker& n) { return sameRegion(*m, n); },
        [&](const SVRMarker& n) { onSecondBegin(*m, n); });
    // A region includes its start and excludes its end: one from 480 to 960 covers 480 and 959 but
    // not 960. If this one has closed already, a later begin may still cover the time.
    if (end && time < end->time) return m;
  }
  return nullptr;
}

}  // namespace

// The kinds that come as begin and end pairs. A kind left out here is passed over by the
// zero-length, duplicate and end-time steps.
bool IsRegionKind(int32_t kind) {
  switch (kind) {
    case MarkerKind::Crescendo:
    case MarkerKind::Octave:
    case MarkerKind::Tempo:
    case MarkerKind::DisplayNotesEnharmonically:
    case MarkerKind::DontFollowTrack:
    case MarkerKind::TrebleClef:
    case MarkerKind::BassClef:
    case MarkerKind::Quantization:
      return true;
    default:
      return false;
  }
}

size_t MinimumMarkerArgs(int32_t kind) {
  return kind == MarkerKind::Crescendo || kind == MarkerKind::Octave || kind == MarkerKind::Tempo ? 3 : 2;
}

std::string MarkerLogName(int32_t kind) { return Val2Name(kind, MarkerName); }

// The steps build on each other: old flags are cleared, empty regions leave the list so that they
// cannot cancel a neighbour, then duplicates and needless clefs are flagged. Nodes are really
// destroyed, so pointers into the list taken before the call may dangle afterwards.
void MarkIgnoredMarkers(Piece& piece, int32_t a, int32_t b) {
  for (SVRMarker* m = piece.markerList.get(); m; m = Next(m)) m->flags &= ~kMarkerIgnored;

  // Zero-length regions: a begin with its own identical end at the same time covers nothing. The
  // end may come after the begin, or before it: quantization can move a region's end onto its
  // begin's time, and an end node goes first among the nodes of one time. An end before the begin
  // is the begin's own when no open region of the same kind and arguments is waiting for it (else
  // the two join regions, below).
  std::unordered_set<const SVRMarker*> doomed;
  using RegionKey = std::pair<int32_t, std::vector<int32_t>>;
  // Whether a begin with this kind and these exact arguments still waits for its end.
  std::map<RegionKey, bool> open;
  // The latest end per key that met no open begin, kept in case a begin at the same time follows
  // it.
  std::map<RegionKey, const SVRMarker*> unclaimedEnd;
  for (SVRMarker* m = piece.markerList.get(); m; m = Next(m)) {
    if (doomed.count(m) || !IsRegionKind(m->kind)) continue;
    const RegionKey key{m->kind, m->args};
    if (!IsBeginNode(*m)) {
      // A key seen for the first time reads as false, so its end counts as unclaimed. With a
      // region open since 0, an end at 480 closes that region, and an identical begin at 480
      // starts a new one: both stay in the list, and the duplicate step below joins the regions.
      // With nothing open, the same two nodes are an empty region and are removed.
      if (open[key])
        open[key] = false;
      else
        unclaimedEnd[key] = m;
      continue;
    }
    const SVRMarker* end = nullptr;
    // The time has to be compared because an unclaimed end from an earlier time may still be in
    // the map.
    if (auto before = unclaimedEnd.find(key); before != unclaimedEnd.end() && before->second->time == m->time)
      end = before->second;
    // Runs only when no earlier end was found, and looks no further than the nodes of this same
    // time.
    for (const SVRMarker* n = Next(m); !end && n && n->time == m->time; n = Next(n)) {
      if (!doomed.count(n) && n->kind == m->kind && !IsBeginNode(*n) && n->args == m->args) end = n;
    }
    if (!end) {
      open[key] = true;
      continue;
    }
    LOGf("%d: Removing zero-length %s marker for tracks %d/%d", m->time, MarkerLogName(m->kind).c_str(),
         Arg(*m, 0), Arg(*m, 1));
    doomed.insert(m);
    doomed.insert(end);
    // One end can belong to one begin only; leaving it here would let the next identical begin
    // claim it again.
    unclaimedEnd.erase(key);
  }
  // Removal waits until the walk is over, since the loop and the maps still hold pointers to the
  // doomed nodes.
  RemoveNodes(piece, doomed);

  // Identical markers at one time cancel: an end and a begin with the same values join their
  // regions. A new tempo where an old one ends replaces it, so that one stays.
  for (SVRMarker* m = piece.markerList.get(); m; m = Next(m)) {
    if (!IsDuplicateCheckedKind(m->kind) || !HasEnoughArgs(*m)) continue;
    for (SVRMarker* n = Next(m); n && n->time == m->time; n = Next(n)) {
      if (n->kind != m->kind || n->args.size() != m->args.size()) continue;
      if (m->kind == MarkerKind::Tempo) {
        if (!SameTracks(*m, *n)) continue;
        // The earlier node gives way even when the values differ. At 960, an old 80 followed by a
        // new 120 leaves only the 120 in force; with 100 and 100 both are ignored and the first
        // region runs on.
        m->flags |= kMarkerIgnored;
        if (Arg(*m, 2) == Arg(*n, 2)) n->flags |= kMarkerIgnored;
      } else {
        if (n->args != m->args) continue;
        // With both nodes ignored, equal regions 0 to 480 and 480 to 960 act as one:
        // SetSVRRegionMarkerEndTimes passes over the pair at 480 and gives the first begin the end
        // time 960.
        m->flags |= kMarkerIgnored;
        n->flags |= kMarkerIgnored;
      }
      break;
    }
  }

  // A clef region that names the clef its staff has anyway changes nothing.
  int32_t trebleTrack = -1;
  // A track stays -1 when no staff has that clef, which switches off the matching half of the test
  // below.
  int32_t bassTrack = -1;
  if (gStaffType == 0) {
    trebleTrack = a;
    bassTrack = b;
  } else if (gStaffType == 1) {
    trebleTrack = a;
  } else if (gStaffType == 2) {
    // The only staff's track arrives as a, also when that staff has a bass clef; b is not used
    // then.
    bassTrack = a;
  }
  for (SVRMarker* m = piece.markerList.get(); m; m = Next(m)) {
    if (!IsBeginNode(*m) || !HasEnoughArgs(*m)) continue;
    const bool redundant =
        (m->kind == MarkerKind::TrebleClef && trebleTrack >= 0 && m->args[0] == trebleTrack) ||
        (m->kind == MarkerKind::BassClef && bassTrack >= 0 && m->args[0] == bassTrack);
    if (!redundant) continue;
    m->flags |= kMarkerIgnored;
    // The end has to be ignored along with its begin, or it would still count as in force and
    // could close another region of the same tracks.
    const SVRMarker* end = FindRegionEnd(
        *m, [&](const SVRMarker& n) { return HasEnoughArgs(n) && SameTracks(*m, n); },
        [&](const SVRMarker& n) {
          LOGf("MarkIgnoredMarkers: Encountered two successive begins for %s marker at times %d and %d",
               MarkerLogName(m->kind).c_str(), m->time, n.time);
        });
    if (end) {
      // FindRegionEnd returns const because the read-only look-ups use it too. The node belongs to
      // the non-const piece, so writing to it is allowed.
      const_cast<SVRMarker*>(end)->flags |= kMarkerIgnored;
    } else {
      LOGf("%d: MarkIgnoredMarkers: Matching end not found for %s marker", m->time,
           MarkerLogName(m->kind).c_str());
    }
  }
}

void SetSVRRegionMarkerEndTimes(Piece& piece) {
  for (SVRMarker* m = piece.markerList.get(); m; m = Next(m)) {
    // Tested before the kind, so point markers with too few arguments are logged as well.
    if (!HasEnoughArgs(*m)) {
      LOGf("%d: Unexpected nArgs=%d for %s marker", m->time, static_cast<int>(m->args.size()),
           MarkerLogName(m->kind).c_str());
      continue;
    }
    if (!IsRegionKind(m->kind) || !IsBeginNode(*m) || IsIgnored(*m)) continue;
    const SVRMarker* close = nullptr;
    for (const SVRMarker* n = Next(m); n; n = Next(n)) {
      // Only kind and tracks have to agree. The third argument may differ, which is what lets a
      // new tempo value end the old one.
      if (n->kind == m->kind && !IsIgnored(*n) && HasEnoughArgs(*n) && SameTracks(*m, *n)) {
        close = n;
        break;
      }
    }
    if (!close) {
      LOGf("%d: SetMarkerEndTimes: Matching end not found for %s/%d marker", m->time,
           MarkerLogName(m->kind).c_str(), m->args.size() > 2 ? m->args[2] : 0);
    } else if (!IsBeginNode(*close) || m->kind == MarkerKind::Tempo) {
      // For Tempo the next marker closes the region even when it is a begin: 80 from 0 and a begin
      // of 120 at 960 give the first region the end time 960. End nodes are never written, so they
      // keep the -1 that identifies them.
      m->endTime = close->time;
    } else {
      // The begin keeps the endTime it had before, as it does when no closing node is found.
      LOGf("SetMarkerEndTimes: Encountered two successive begins for %s marker at times %d and %d",
           MarkerLogName(m->kind).c_str(), m->time, close->time);
    }
  }
}

bool IsInIgnoreSoloistRange(const Piece& piece, int32_t track, int32_t time) {
  // Only the first argument identifies the track here, for begins and ends alike.
  auto ofTrack = [track](const SVRMarker& m) { return !m.args.empty() && m.args[0] == track; };
  return FindCoveringRegion(
             piece, MarkerKind::DontFollowTrack, time, ofTrack,
             [&](const SVRMarker&, const SVRMarker& n) { return ofTrack(n); },
             [&](const SVRMarker& begin, const SVRMarker& n) {
               LOGf(
                   "IsInIgnoreSoloistRange: encountered two successive DontFollow begin markers for "
                   "track %d at %d & %d",
                   track, begin.time, n.time);
             }) != nullptr;
}

bool CheckEnharmonic(const Piece& piece, int32_t time, int pitchClass, int* letter) {
  if (pitchClass < 0 || pitchClass > 11) return false;
  // Spelling regions are not tied to tracks: the first end node of this kind closes the region
  // whatever its arguments.
  auto any = [](const SVRMarker&) { return true; };
  const SVRMarker* region = FindCoveringRegion(
      piece, MarkerKind::DisplayNotesEnharmonically, time, any,
      [](const SVRMarker&, const SVRMarker&) { return true; },
      [](const SVRMarker& begin, const SVRMarker& n) {
        LOGf("CheckEnharmonic: encountered two successive Enharmonic begin markers at %d & %d", begin.time,
             n.time);
      });
  // Two leading arguments and one choice for each of the 12 pitch classes make 14; the index below
  // reaches 13 at most.
  if (!region || region->args.size() < 14) return false;
  const int32_t choice = region->args[static_cast<size_t>(pitchClass) + 2];
  if (choice < 0 || choice > 4) {
    // Only 0..4 name a spelling; anything else came from a damaged or foreign file.
    LOGf("%d: CheckEnharmonic: choice %d for pitch class %d is out of range, ignored", region->time, choice,
         pitchClass);
    return false;
  }
  const std::optional<int> chosen = EnharmonicLetter(pitchClass, choice);
  // Choices 0 and 1, and a third spelling where none exists, end here with *letter untouched.
  // Pitch class 3 with choice 3 gives 2, the letter E, so the note shows as E-flat.
  if (!chosen) return false;
  if (letter) *letter = *chosen;
  return true;
}

float MarkerTempo(const Piece& piece, int32_t time) {
  for (const SVRMarker* m = piece.markerList.get(); m && m->time <= time; m = Next(m)) {
    // The test on endTime also keeps end nodes out, since theirs is -1. The first covering region
    // in the list wins.
    if (m->kind == MarkerKind::Tempo && m->endTime >= 0 && time < m->endTime && m->args.size() >= 3) {
      // The argument is a percentage: 80 gives 0.8, so a third argument of 100 changes nothing.
      return static_cast<float>(m->args[2]) / 100.0f;
    }
  }
  return 1.0f;
}

namespace {

// Mean note number of the track's note-ons (integer division), or -1 when it has none.
int MeanPitch(const Piece& piece, int32_t track) {
  if (track < 0 || static_cast<size_t>(track) >= piece.trackDataHandle.size()) return -1;
  int64_t sum = 0;
  int64_t count = 0;
  for (const MidiEvent& event : piece.trackDataHandle[static_cast<size_t>(track)].midiDataHandle) {
    if (GetStatusType(event) != 0x90) continue;
    sum += event.data1;
    ++count;
  }
  // Fractions are dropped: notes 60 and 61 give 60. Tracks whose means differ by less than one can
  // therefore tie, and GetRightHandPart then takes the first.
  return count ? static_cast<int>(sum / count) : -1;
}

}  // namespace

int32_t GetRightHandPart(const Piece& piece) {
  const int32_t first = piece.displayTrack[0];
  const int32_t second = piece.displayTrack[1];
  if (second < 0) return first;
  const int firstMean = MeanPitch(piece, first);
  const int secondMean = MeanPitch(piece, second);
  // A first track without notes yields to the second, even if that one has none either.
  if (firstMean < 0) return second;
  if (secondMean >= 0 && firstMean < secondMean) return second;
  return first;
}

void SetRightLeftHands(const Piece* piece) {
  if (!piece) {
    gRightHandTrack = gLeftHandTrack = -1;
    return;
  }
  gRightHandTrack = static_cast<int16_t>(GetRightHandPart(*piece));
  if (piece->displayTrack[1] < 0) {
    gLeftHandTrack = -1;
  } else {
    // The left hand gets whichever display track the right hand did not take, so the right hand
    // has to be set first.
    gLeftHandTrack = static_cast<int16_t>(gRightHandTrack == piece->displayTrack[0] ? piece->displayTrack[1]
                                                                                    : piece->displayTrack[0]);
  }
}

bool isSoloTrack(int32_t track, const Piece& piece) {
  // Without this, a negative track would match a follow track that is itself negative.
  if (track < 0) return false;
  return track == piece.followTrack[0] || (piece.followTrack[1] >= 0 && track == piece.followTrack[1]);
}

int32_t FindNextNoteTime(const Piece& piece, int32_t time) {
  int32_t best = -1;
  for (const std::vector<StaffNote>& staff : piece.staffHandle) {
    // The halving search needs each staff sorted by start. If the staves' next notes start at 500
    // and 490, the result is 490.
    auto at = std::lower_bound(staff.begin(), staff.end(), time,
                               [](const StaffNote& note, int32_t t) { return note.start < t; });
    if (at != staff.end() && (best < 0 || at->start < best)) best = at->start;
  }
  return best;
}

bool ShowSpecialMarkersForLearning(const Piece* piece, bool playAndFollow, int mode,
                                   bool specialSignalDefined) {
  // The piece is tested first, so the chain stops before it would read through a null pointer.
  return piece && playAndFollow && mode == 0 && specialSignalDefined &&
         !piece->specialSignalPointsHandle.empty();
}

bool ShowSpecialMarkersForJamming(const Piece* piece, bool playAndFollow, int mode, bool jamObserveMarkers,
                                  bool specialSignalDefined) {
  // Wait-for points are enough by themselves; special-signal points count only once the signal is
  // defined.
  return piece && playAndFollow && mode == 1 && jamObserveMarkers &&
         (!piece->waitForPointsHandle.empty() ||
          (specialSignalDefined && !piece->specialSignalPointsHandle.empty()));
}
