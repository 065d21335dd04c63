#include "shared/StaffNotes.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <memory>
#include <new>

#include "shared/MarkerGlobals.h"
#include "shared/Markers.h"
#include "time/AutoQuantize.h"
#include "time/BarBeatTick.h"
#include "time/Grid.h"
#include "time/Quantization.h"

namespace {

constexpr int32_t kNoTime = INT32_MAX;

int64_t PositionOf(int32_t beat, int32_t ticks) { return int64_t{beat} * kBeatTicks + ticks; }

// A note as built, with its beat index in full width (StaffNote keeps 16 bits).
struct BuiltNote {
  StaffNote note;
  int32_t beat = 0;
  int64_t Position() const { return PositionOf(beat, note.tick); }
  int64_t EndPosition() const {
    return Position() + int64_t{note.durationBeats} * kBeatTicks + note.durationTicks;
  }
};

// For each event of a track, the index of the next note-off of the same key and of the next
// note-on after it (kNoEvent: none), so finding a note's end is a look-up rather than a walk over
// the rest of the track, which made a track of note-ons without note-offs quadratic.
constexpr uint32_t kNoEvent = UINT32_MAX;

struct NoteLinks {
  std::vector<uint32_t> nextOff;
  std::vector<uint32_t> nextOn;

  explicit NoteLinks(const std::vector<MidiEvent>& events) : nextOff(events.size()), nextOn(events.size()) {
    uint32_t off[128];
    std::fill(std::begin(off), std::end(off), kNoEvent);
    uint32_t on = kNoEvent;
    for (size_t i = events.size(); i-- > 0;) {
      nextOff[i] = off[events[i].data1 & 0x7F];
      nextOn[i] = on;
      const uint8_t type = GetStatusType(events[i]);
      if (type == 0x80) off[events[i].data1 & 0x7F] = static_cast<uint32_t>(i);
      if (type == 0x90) on = static_cast<uint32_t>(i);
    }
  }
  // The next note-off of `key` after event i (whose key it need not be).
  uint32_t NextOffOf(const std::vector<MidiEvent>& events, size_t i, uint8_t key) const {
    return (events[i].data1 & 0x7F) == key ? nextOff[i] : kNoEvent;
  }
};

struct Source {
  int32_t track = -1;
  const std::vector<MidiEvent>* events = nullptr;
  std::unique_ptr<NoteLinks> links;
  size_t next = 0;
  std::vector<std::pair<int32_t, int32_t>> ignoredRanges;  // (start, end), closed by a sentinel
  bool hasPrevious = false;
  BuiltNote previous;

  int32_t NextTime() const { return events && next < events->size() ? (*events)[next].time : kNoTime; }
};

bool IsUsableTrack(const Piece& piece, int32_t track) {
  return track >= 0 && track < piece.numberOfTracks &&
         static_cast<size_t>(track) < piece.trackDataHandle.size();
}

std::vector<std::pair<int32_t, int32_t>> IgnoredRanges(const Piece& piece, int32_t track) {
  std::vector<std::pair<int32_t, int32_t>> ranges;
  for (const SVRMarker* m = piece.markerList.get(); m; m = m->next.get()) {
    // An ignored begin (joined to the region before it) is covered by that region's range.
    if (m->kind == MarkerKind::DontFollowTrack && m->endTime >= 0 && !IsIgnored(*m) && !m->args.empty() &&
        m->args[0] == track) {
      ranges.emplace_back(m->time, m->endTime);
    }
  }
  if (!ranges.empty()) ranges.emplace_back(INT32_MAX, INT32_MAX);
  return ranges;
}

bool InIgnoredRange(const Source& source, int32_t time) {
  for (const auto& [start, end] : source.ignoredRanges) {
    if (start > time) break;
    if (time < end) return true;
  }
  return false;
}

// Puts the new last note of a staff into its place: after every note of an earlier position, and
// within its chord before the first note with a lower pitch, or away when the chord already has
// the pitch. Notes normally come in position order, so the place is at the end; grids that change
// within a beat (region markers from a file) can quantize a later note to an earlier position, and
// the array must stay in start order for the look-ups that search it.
void PlaceInChord(std::vector<BuiltNote>& staff) {
  const size_t last = staff.size() - 1;
  const int64_t position = staff[last].Position();
  size_t place = last;
  while (place > 0 && staff[place - 1].Position() > position) --place;
  size_t first = place;
  while (first > 0 && staff[first - 1].Position() == position) --first;
  const int8_t pitch = static_cast<int8_t>(staff[last].note.pitch);
  for (size_t i = first; i < place; ++i) {
    const int8_t other = static_cast<int8_t>(staff[i].note.pitch);
    if (other == pitch) {
      staff.pop_back();
      return;
    }
    if (other < pitch) {
      place = i;
      break;
    }
  }
  std::rotate(staff.begin() + static_cast<std::ptrdiff_t>(place),
              staff.begin() + static_cast<std::ptrdiff_t>(last), staff.end());
}

// Fills in the end, durationBeats and durationTicks of `note` (start, tick already set, its beat
// `startBeat` in full width) for the note-on events[noteOn] of `track`; clickIndex is the first
// click after the note-on.
void FindNoteDuration(const Piece& piece, int32_t track, const std::vector<MidiEvent>& events,
                      const NoteLinks& links, size_t noteOn, int32_t clickIndex, int32_t startBeat,
                      StaffNote& note) {
  const std::vector<ClickEntry>& clicks = piece.clickTrackHandle;
  if (clicks.empty() || noteOn >= events.size()) return;
  const uint8_t key = events[noteOn].data1;
  const int32_t lastClick = static_cast<int32_t>(clicks.size()) - 1;
  clickIndex = std::clamp(clickIndex, 0, lastClick);

  // The note sounds on to the beat boundary at or after its quantized note-off.
  int32_t end = clicks.back().time;
  if (const uint32_t i = links.NextOffOf(events, noteOn, key); i != kNoEvent) {
    const int32_t off = QuantizeTimeQuick(piece, track, events[i].time, clickIndex);
    // The first click from clickIndex on at or after the note-off and after the note's start
    // (click times rise).
    const int64_t least = std::max<int64_t>(off, int64_t{note.start} + 1);
    const auto found = std::lower_bound(clicks.begin() + clickIndex, clicks.end(), least,
                                        [](const ClickEntry& c, int64_t t) { return c.time < t; });
    if (found != clicks.end()) end = found->time;
  }
  // ... unless a later note of the track begins first: a gap shorter than the rest of the beat
  // belongs to the note.
  for (uint32_t i = links.nextOn[noteOn]; i != kNoEvent && events[i].time < end; i = links.nextOn[i]) {
    const int32_t q = QuantizeTimeQuick(piece, track, events[i].time, clickIndex);
    if (q > note.start) {
      end = q;
      break;
    }
  }

  const BeatPosition endPosition = TimeToBeatsTicks(piece, track, end, clickIndex);
  int32_t endBeat = endPosition.beat;
  int32_t endTick = endPosition.ticks;
  if (endTick < note.tick) {
    endTick += kBeatTicks;
    --endBeat;
  }
  int32_t durationTicks = endTick - note.tick;
  const int32_t durationBeats = endBeat - startBeat;
  if (durationBeats == 0 && durationTicks == 0) {
    durationTicks = GetSmallestTime(piece, track, events[noteOn].time);
    const size_t beat = static_cast<size_t>(std::clamp<int32_t>(startBeat, 0, lastClick));
    const int32_t beatLength = beat + 1 < clicks.size() ? clicks[beat + 1].time - clicks[beat].time : 0;
    end += static_cast<int32_t>(int64_t{beatLength} * durationTicks / kBeatTicks);
  }
  note.durationBeats = static_cast<int16_t>(durationBeats);
  note.durationTicks = static_cast<int8_t>(durationTicks);
  note.end = QuantizeTimeQuick(piece, track, end, clickIndex);
}

}  // namespace

// GetNotes' work; throws std::bad_alloc when the staffs cannot grow.
static bool BuildNotes(const Piece& piece, StaffNotesResult& result, const GetNotesOptions& options) {
  result = StaffNotesResult{};
  const std::vector<ClickEntry>& clicks = piece.clickTrackHandle;
  std::array<Source, 2> sources;
  const int32_t first = piece.displayTrack[0];
  const int32_t second = piece.displayTrack[1];
  if (IsUsableTrack(piece, first)) sources[0].track = first;
  if (IsUsableTrack(piece, second) && (options.alwaysUseSecondDisplayTrack || piece.followTrack[1] >= 0)) {
    sources[1].track = second;
  }
  for (Source& source : sources) {
    if (source.track < 0) continue;
    source.events = &piece.trackDataHandle[static_cast<size_t>(source.track)].midiDataHandle;
    source.links = std::make_unique<NoteLinks>(*source.events);
    if (options.leaveOutIgnoredRanges) source.ignoredRanges = IgnoredRanges(piece, source.track);
  }

  const QuantizationLookupScope lookups(piece);
  std::array<std::vector<BuiltNote>, 2> staffs;
  size_t clickCursor = 0;
  for (;;) {
    const int32_t t0 = sources[0].NextTime();
    const int32_t t1 = sources[1].NextTime();
    if (t0 == kNoTime && t1 == kNoTime) break;
    const int from = t1 <= t0 ? 1 : 0;  // on equal times the second display track first
    Source& source = sources[from];
    const size_t eventIndex = source.next++;
    const MidiEvent& event = (*source.events)[eventIndex];
    int outStaff = from == 1 && options.twoStaffs ? 1 : 0;
    if (options.twoStaffs && options.swapStaffs) outStaff = 1 - outStaff;

    while (clickCursor < clicks.size() && clicks[clickCursor].time <= event.time) ++clickCursor;
    const int32_t clickIndex = static_cast<int32_t>(clickCursor);
    if (GetStatusType(event) != 0x90) continue;
    if (InIgnoredRange(source, event.time)) continue;

    std::vector<BuiltNote>& staff = staffs[outStaff];
    BuiltNote built;
    built.note.pitch = static_cast<uint8_t>(event.data1 + piece.transposeKeyboardPlays);
    built.note.velocity = options.keepVelocities ? event.data2 : 0;
    BeatPosition position = TimeToBeatsTicks(piece, source.track, event.time, clickIndex);
    if (!staff.empty() && source.hasPrevious) {
      // Legato snap: a note that starts just short of where the previous one ends, within the
      // same beat, starts where it ends.
      const int64_t p = source.previous.Position();
      const int64_t e = source.previous.EndPosition();
      const int64_t c = PositionOf(position.beat, position.ticks);
      if (c != p && c != e && e % kBeatTicks != 0 && e / kBeatTicks == position.beat) {
        position = {static_cast<int32_t>(e / kBeatTicks), static_cast<int32_t>(e % kBeatTicks)};
      }
    }
    built.beat = position.beat;
    built.note.beat = static_cast<int16_t>(position.beat);
    built.note.tick = static_cast<int8_t>(position.ticks);
    built.note.start = BeatTicksToTime(clicks, position.beat, position.ticks);
    if (source.hasPrevious && source.previous.Position() == built.Position()) {
      built.note.end = source.previous.note.end;
      built.note.durationBeats = source.previous.note.durationBeats;
      built.note.durationTicks = source.previous.note.durationTicks;
    } else {
      FindNoteDuration(piece, source.track, *source.events, *source.links, eventIndex, clickIndex, built.beat,
                       built.note);
    }
    source.previous = built;
    source.hasPrevious = true;
    staff.push_back(built);
    PlaceInChord(staff);
  }

  for (int s = 0; s < 2; ++s) {
    if (s == 1 && !options.twoStaffs) break;
    result.staff[s].reserve(staffs[s].size());
    for (const BuiltNote& built : staffs[s]) result.staff[s].push_back(built.note);
  }
  return true;
}

bool GetNotes(const Piece& piece, StaffNotesResult& result, const GetNotesOptions& options) {
  try {
    return BuildNotes(piece, result, options);
  } catch (const std::bad_alloc&) {
    result = StaffNotesResult{};  // nothing half-built
    return false;
  }
}

int16_t DecideStaffType(const Piece& piece) {
  if (piece.displayTrack[1] >= 0) return 0;
  int low = 0, high = 0, upperMiddle = 0, lowerMiddle = 0;
  if (IsUsableTrack(piece, piece.displayTrack[0])) {
    for (const MidiEvent& event :
         piece.trackDataHandle[static_cast<size_t>(piece.displayTrack[0])].midiDataHandle) {
      if (GetStatusType(event) != 0x90) continue;
      const int key = event.data1;
      if (key < 52)
        ++low;
      else if (key >= 70)
        ++high;
      else if (key >= 61)
        ++upperMiddle;
      else if (key <= 59)
        ++lowerMiddle;
    }
  }
  if (low + high >= 1) return high >= low ? 1 : 2;
  return upperMiddle >= lowerMiddle ? 1 : 2;
}

void PrepareNotesForDisplay(const Piece& piece, StaffNotesResult& notes,
                            const std::array<int32_t, 2>& staffTracks) {
  for (int s = 0; s < 2; ++s) {
    // The staff's octave lines, in list order: (start, end, displacement).
    std::vector<std::array<int32_t, 3>> lines;
    for (const SVRMarker* m = piece.markerList.get(); m; m = m->next.get()) {
      if (m->kind != MarkerKind::Octave || IsIgnored(*m) || m->endTime < 0 || m->args.size() <= 2 ||
          m->args[0] != staffTracks[s]) {
        continue;
      }
      int32_t displacement = 0;
      switch (m->args[2]) {
        case 0:
          displacement = -24;
          break;
        case 1:
          displacement = -12;
          break;
        case 3:
          displacement = 12;
          break;
        default:
          break;
      }
      lines.push_back({m->time, m->endTime, displacement});
    }
    for (StaffNote& note : notes.staff[s]) {
      for (const auto& [start, end, displacement] : lines) {
        if (start > note.start) break;
        if (note.start >= end) continue;
        const int written = note.pitch + displacement;
        // Moving the note out of MIDI's range would wrap it to a wrong pitch; it stays where it
        // sounds instead (clamping would pile notes onto one pitch).
        if (written >= 0 && written <= 127) note.pitch = static_cast<uint8_t>(written);
      }
    }
    std::vector<StaffNote>& staff = notes.staff[s];
    for (size_t i = 0; i < staff.size();) {
      size_t j = i;
      size_t shortest = i;
      while (j < staff.size() && staff[j].start == staff[i].start) {
        if (staff[j].durationBeats < staff[shortest].durationBeats ||
            (staff[j].durationBeats == staff[shortest].durationBeats &&
             staff[j].durationTicks < staff[shortest].durationTicks)) {
          shortest = j;
        }
        ++j;
      }
      for (size_t k = i; k < j; ++k) {
        staff[k].durationBeats = staff[shortest].durationBeats;
        staff[k].durationTicks = staff[shortest].durationTicks;
        staff[k].end = staff[shortest].end;
      }
      i = j;
    }
  }
}

bool BuildNotationStaffNotes(Piece& piece, StaffNotesResult& notes, std::array<int32_t, 2>& staffTracks) {
  for (int32_t track : piece.displayTrack) {
    if (IsUsableTrack(piece, track) && !piece.trackDataHandle[static_cast<size_t>(track)].autoQuantized) {
      AutoQuantize(piece, track);
    }
  }
  gStaffType = DecideStaffType(piece);
  const bool swap = piece.displayTrack[1] >= 0 && gRightHandTrack != piece.displayTrack[0];
  staffTracks =
      swap ? std::array<int32_t, 2>{piece.displayTrack[1], piece.displayTrack[0]} : piece.displayTrack;
  MarkIgnoredMarkers(piece, staffTracks[0], staffTracks[1]);
  SetSVRRegionMarkerEndTimes(piece);
  GetNotesOptions options;
  options.twoStaffs = gStaffType == 0;
  options.swapStaffs = swap;
  options.alwaysUseSecondDisplayTrack = piece.displayTrack[1] >= 0;
  if (!GetNotes(piece, notes, options)) return false;
  PrepareNotesForDisplay(piece, notes, staffTracks);
  return true;
}

bool BuildScoreStaffNotes(Piece& piece) {
  SetRightLeftHands(&piece);
  MarkIgnoredMarkers(piece, piece.displayTrack[0], piece.displayTrack[1]);
  SetSVRRegionMarkerEndTimes(piece);
  GetNotesOptions options;
  options.twoStaffs = piece.followTrack[1] >= 0;
  options.swapStaffs = gRightHandTrack != piece.displayTrack[0];
  options.leaveOutIgnoredRanges = true;
  options.keepVelocities = true;
  StaffNotesResult notes;
  if (!GetNotes(piece, notes, options)) return false;
  piece.staffHandle = std::move(notes.staff);
  piece.staffIndex = {0, 0};
  const QuantizationLookupScope lookups(piece);
  QuantizeAllSpecialMarkers(piece);
  return true;
}
