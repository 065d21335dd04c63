// Markers of the event pass: which markers the notation shows, their events, and their stacking
// above and below the staffs once all chords are placed.
#include <algorithm>
#include <climits>
#include <map>
#include <tuple>

#include "app/Logging.h"
#include "notation/LayoutPass.h"
#include "shared/Markers.h"
#include "time/BarBeatTick.h"

// Turns a piece's markers into notation events and gives them their heights on the page.
// PrepareMarkers copies the marker list, adds general markers and sorts the result; PlaceMarker
// makes one sorted marker into an event, with trackMatch choosing its side of a staff from the two
// track arguments (0 means no staff fits); PlaceMarkersVertically then stacks the events outwards
// from the notes. That last step reads kind, value and closing bit back from event.data and the
// placement from event.flags, so both methods must agree on the packing, and it must run after all
// chords and markers have events.
int trackMatch(int32_t marker0, int32_t marker1, int32_t upperTrack, int32_t lowerTrack) {
  if (marker0 == -1) {
    if (marker1 == -1) return MarkerPlacement::AboveUpper;
    LOGf("trackMatch: Unexpected combination, marker0=%d, marker1=%d", marker0, marker1);
    return 0;
  }
  if (marker1 == -1) {
    if (marker0 == upperTrack) return MarkerPlacement::AboveUpper;
    if (lowerTrack >= 0 && marker0 == lowerTrack) return MarkerPlacement::BelowLower;
    return 0;
  }
  // A marker that names both tracks, in either order, goes between the staffs. The lowerTrack test
  // keeps a one-staff layout, where lowerTrack is -1, from getting a place below a staff pair it
  // does not have.
  const bool pair =
      (marker0 == upperTrack && marker1 == lowerTrack) || (marker0 == lowerTrack && marker1 == upperTrack);
  return pair && lowerTrack >= 0 ? MarkerPlacement::BelowUpper : 0;
}

// The region is half open: a clef region from 480 to 960 covers 480 but not 960. Markers with a
// negative endTime are closing ones and are skipped. In a list from PrepareMarkers the start has
// moved one tick earlier while endTime has not, so that region answers true from 479 to 959.
bool InClefMarker(int32_t time, int32_t track, const std::vector<PassMarker>& markers) {
  for (const PassMarker& m : markers) {
    if (m.kind != MarkerKind::TrebleClef && m.kind != MarkerKind::BassClef) continue;
    // Clef regions that only repeat the staff's own clef are ignored and change nothing.
    if (m.ignored || m.args.size() < 2 || m.endTime < 0 || m.args[0] != track) continue;
    if (time >= m.time && time < m.endTime) return true;
  }
  return false;
}

namespace {

int ArticulationPriority(const PassMarker& m) { return m.args.size() >= 3 ? m.args[2] : 0; }

// Whether `later` sorts before `earlier`: by time, then kind; fingerings by finger, articulations
// staccato, tenuto, accent, fermata.
bool SortsBefore(const PassMarker& later, const PassMarker& earlier) {
  if (later.time != earlier.time) return later.time < earlier.time;
  if (later.kind != earlier.kind) return later.kind < earlier.kind;
  // Without a third argument on both sides there is nothing more to compare, so the two count as
  // equal and keep their order in the list.
  if (later.args.size() < 3 || earlier.args.size() < 3) return false;
  if (later.kind == MarkerKind::Fingering) return later.args[2] < earlier.args[2];
  if (later.kind == MarkerKind::Articulation) {
    const int a = ArticulationPriority(later), b = ArticulationPriority(earlier);
    if (a < 1 || a > 4 || b < 1 || b > 4) {
      LOGf("Unexpected value for articulation marker: %d or %d", a, b);
      return false;
    }
    return a < b;
  }
  return false;
}

// The two -1 tracks make trackMatch place the marker above the upper staff, and endTime 0 keeps it
// from being read as a closing marker, which needs a negative one. The value goes third because
// MarkerValueOf looks for it there.
void AddGeneral(std::vector<PassMarker>& markers, int32_t time, int32_t kind, int32_t value, bool withValue) {
  PassMarker m;
  m.time = m.originalTime = time;
  m.endTime = 0;
  m.kind = kind;
  m.args = {-1, -1};
  if (withValue) m.args.push_back(value);
  m.general = true;
  markers.push_back(std::move(m));
}

// A kind that is not listed here never gets an event, so a new kind needs a case here as well as
// in the height switch of PlaceMarker.
bool KindShown(int32_t kind, const NotationOptions& options) {
  switch (kind) {
    case MarkerKind::Dynamic:
    case MarkerKind::Articulation:
    case MarkerKind::Fingering:
    case MarkerKind::TextComment:
    case MarkerKind::Crescendo:
    case MarkerKind::Octave:
    case MarkerKind::TrebleClef:
    case MarkerKind::BassClef:
      return true;
    case MarkerKind::Tempo:
    case MarkerKind::RestoreTempo:
    case MarkerKind::WaitForSpecialSignalMarker:
      return options.showPerformanceMarkers;
    case MarkerKind::RehearsalPoint:
      return options.showRehearsalPoints;
    case MarkerKind::LoopBegin:
    case MarkerKind::LoopEnd:
      return options.showLoopRegion;
    default:
      return false;
  }
}

int32_t MarkerClassOf(int32_t kind) {
  switch (kind) {
    case MarkerKind::LoopBegin:
      return MarkerClass::LoopBegin;
    case MarkerKind::LoopEnd:
      return MarkerClass::LoopEnd;
    case MarkerKind::RestoreTempo:
      return MarkerClass::RestoreTempo;
    case MarkerKind::WaitForSpecialSignalMarker:
      return MarkerClass::SpecialSignal;
    case MarkerKind::RehearsalPoint:
      return MarkerClass::RehearsalPoint;
    default:
      return MarkerClass::Other;
  }
}

// Articulations, fingerings, dynamics and crescendos store their value counting from 1 and are
// used counting from 0, as an offset from a glyph base: a third argument of 4 on an articulation
// gives 3, the fermata. The second group is used as stored. A missing third argument counts as 0
// before the subtraction.
int32_t MarkerValueOf(const PassMarker& m) {
  const int32_t third = m.args.size() >= 3 ? m.args[2] : 0;
  switch (m.kind) {
    case MarkerKind::Articulation:
    case MarkerKind::Fingering:
    case MarkerKind::Dynamic:
    case MarkerKind::Crescendo:
      return third - 1;
    case MarkerKind::Octave:
    case MarkerKind::Tempo:
    case MarkerKind::RehearsalPoint:
      return third;
    default:
      return 0;
  }
}

// These kinds are stacked last in PlaceMarkersVertically and so end up outside the other markers.
bool IsGeneralKind(int32_t kind) {
  return kind == MarkerKind::RehearsalPoint || kind == MarkerKind::RestoreTempo ||
         kind == MarkerKind::WaitForSpecialSignalMarker || kind == MarkerKind::Tempo ||
         kind == MarkerKind::TextComment;
}

}  // namespace

std::vector<PassMarker> PrepareMarkers(const Piece& piece, const NotationOptions& options) {
  std::vector<PassMarker> markers;
  for (const SVRMarker* node = piece.markerList.get(); node; node = node->next.get()) {
    PassMarker m;
    // The two times part ways below: time is the sort key and may be shifted, while originalTime
    // stays as in the piece and gives the event its beat and time.
    m.time = m.originalTime = node->time;
    m.endTime = node->endTime;
    m.kind = node->kind;
    m.ignored = IsIgnored(*node);
    m.args = node->args;
    m.text = node->text;
    // A region's end sorts before a note that starts there, and a clef change before its note.
    if ((m.kind == MarkerKind::Crescendo || m.kind == MarkerKind::Octave) && m.endTime < 0) m.time -= 1;
    if ((m.kind == MarkerKind::TrebleClef || m.kind == MarkerKind::BassClef) && m.time > 1) m.time -= 1;
    markers.push_back(std::move(m));
  }
  if (options.showPerformanceMarkers) {
    for (int32_t t : piece.restoreTempoPointsHandle)
      AddGeneral(markers, t, MarkerKind::RestoreTempo, 0, false);
    for (int32_t t : piece.specialSignalPointsHandle)
      AddGeneral(markers, t, MarkerKind::WaitForSpecialSignalMarker, 0, false);
  }
  if (options.showRehearsalPoints) {
    int32_t number = 1;
    // Numbers follow the order of the list of points, from 1, and are fixed before the sort.
    for (int32_t t : piece.rehearsalPointsHandle)
      AddGeneral(markers, t, MarkerKind::RehearsalPoint, number++, true);
  }
  // A loop is shown only when both ends are set and differ; an empty loop would put both markers
  // on one spot.
  if (options.showLoopRegion && piece.loopStartPoint >= 0 && piece.loopEndPoint >= 0 &&
      piece.loopStartPoint != piece.loopEndPoint) {
    AddGeneral(markers, piece.loopStartPoint, MarkerKind::LoopBegin, 0, false);
    // The end marker sits one tick early, so a loop that ends at 1920 is marked at 1919, before
    // anything that starts at 1920. INT32_MAX stays whole, and PlaceMarker later clamps it to the
    // last click when it looks for the beat.
    AddGeneral(markers, piece.loopEndPoint == INT32_MAX ? INT32_MAX : piece.loopEndPoint - 1,
               MarkerKind::LoopEnd, 0, false);
  }
  // Insertion sort: stable, and linear on the nearly sorted list a file gives.
  for (size_t i = 1; i < markers.size(); ++i) {
    // SortsBefore is false for equal markers, so the inner loop stops at them and never swaps
    // them.
    for (size_t j = i; j > 0 && SortsBefore(markers[j], markers[j - 1]); --j)
      std::swap(markers[j], markers[j - 1]);
  }
  return markers;
}

// Makes one event for a marker in the open bar, or none when the marker is ignored, its kind is
// switched off or no shown staff matches its tracks. It packs what the vertical pass needs and
// measures the height; the position is left to PlaceMarkersVertically.
void LayoutPass::PlaceMarker(const PassMarker& m) {
  if (!barOpen || m.ignored || !KindShown(m.kind, options)) return;
  const int32_t a0 = m.args.size() > 0 ? m.args[0] : -1;
  const int32_t a1 = m.args.size() > 1 ? m.args[1] : -1;
  // With one staff the lower track is passed as -1, so markers for another track, or for a pair of
  // tracks, get 0 and are dropped.
  int placement = trackMatch(a0, a1, layout.staffTracks[0], twoStaffs ? layout.staffTracks[1] : -1);
  if (placement == 0) return;
  const int32_t value = MarkerValueOf(m);
  // trackMatch puts a single-track marker of the upper staff above it; on a lone staff dynamics
  // and crescendos go below instead.
  if (!twoStaffs && (m.kind == MarkerKind::Dynamic || m.kind == MarkerKind::Crescendo))
    placement = MarkerPlacement::BelowUpper;
  // An octave marker of value 3 goes below its staff and the other values go above it. trackMatch
  // gives the outer side of each staff, so one case per staff has to be turned round.
  if (m.kind == MarkerKind::Octave) {
    if (placement == MarkerPlacement::AboveUpper && value == 3) placement = MarkerPlacement::BelowUpper;
    if (placement == MarkerPlacement::BelowLower && value != 3) placement = MarkerPlacement::AboveLower;
  }
  const bool closing = IsRegionKind(m.kind) && m.endTime < 0;
  // The clamp keeps the beat lookup between 0 and the last click, which matters for a loop end of
  // INT32_MAX. It needs at least one click. AddEvent still gets the unclamped originalTime.
  const int32_t time = std::clamp(m.originalTime, 0, clicks().back().time);
  const BeatPosition at = TimeToBeatsTicks(piece, -1, time, bar().firstClick);
  NotationEvent& event = AddEvent(NotationKind::Marker, at.beat, at.ticks, m.originalTime);
  // Kind sits in the upper 16 bits, the closing flag in bit 15 and the value in the 15 bits below:
  // value 2 on a closing marker gives 0x8002 in the lower half. A value of -1 is masked to 0x7fff.
  event.data = (m.kind << 16) | (value & 0x7fff) | (closing ? 0x8000 : 0);
  event.extra = MarkerClassOf(m.kind);
  // This overwrites the flags, so the LowerStaff bit must be added afterwards. The comparison
  // relies on the two lower-staff placements having the larger numbers.
  event.flags = static_cast<uint16_t>(placement);
  if (placement >= MarkerPlacement::AboveLower) event.flags |= NotationFlag::LowerStaff;
  event.text = m.text;
  if (m.kind == MarkerKind::TrebleClef || m.kind == MarkerKind::BassClef) {
    // A closing clef marker shows the other clef: the end of a treble region draws a bass clef,
    // since the staff goes back to it.
    const bool treble = (m.kind == MarkerKind::TrebleClef) != closing;
    if (m.originalTime > 0) {
      // A clef change is measured one size smaller than the staff, or at size 0 if there is none
      // smaller. An unknown glyph width of -1 counts as 0, so only the extra space remains. A clef
      // at time 0 gets no width here.
      const int smaller = std::max(size - 1, 0);
      event.width =
          static_cast<int16_t>(std::max(0, metrics.GlyphWidth(smaller, treble ? NotationGlyph::TrebleClef
                                                                              : NotationGlyph::BassClef)) +
                               kNotationSizes[static_cast<size_t>(smaller)].clefChangeExtra);
    }
    // Clefs leave before the height is measured, as they take no part in the stacking.
    return;
  }
  int height = -1;
  switch (m.kind) {
    case MarkerKind::Articulation:
      height = metrics.GlyphHeight(size, NotationGlyph::ArticulationBase + value);
      break;
    case MarkerKind::Dynamic:
      height = metrics.GlyphHeight(size, NotationGlyph::DynamicBase + value);
      break;
    case MarkerKind::LoopBegin:
    case MarkerKind::LoopEnd:
      height = metrics.GlyphHeight(size, NotationGlyph::LoopMarker);
      break;
    case MarkerKind::Octave:
      height = metrics.GlyphHeight(size, NotationGlyph::OctaveBase + value);
      break;
    case MarkerKind::RestoreTempo:
      height = metrics.GlyphHeight(size, NotationGlyph::RestoreTempo);
      break;
    case MarkerKind::WaitForSpecialSignalMarker:
      height = metrics.GlyphHeight(size, NotationGlyph::SpecialSignal);
      break;
    default:
      height = metrics.MarkerTextHeight(size, m.kind, value, m.text);
      break;
  }
  // An unmeasured marker is logged and still gets an event, with only the allowance as its height.
  if (height < 0) {
    LOGf("%d: Failed to get height for %s/%d", m.originalTime, MarkerLogName(m.kind).c_str(), value);
    height = 0;
  }
  event.markerHeight = static_cast<int16_t>(height + table.markerHeightAllowance);
}

namespace {

// Slots are kept in order of time, so a region's slots form one contiguous range for lower_bound
// and upper_bound. At creates a slot with no room taken on first use.
struct Slots {
  std::map<int32_t, MarkerSlot> byTime;
  MarkerSlot& At(int32_t time) {
    MarkerSlot& slot = byTime[time];
    slot.time = time;
    return slot;
  }
};

int PlacementStaff(int placement) { return placement >= MarkerPlacement::AboveLower ? 1 : 0; }
bool PlacementAbove(int placement) {
  return placement == MarkerPlacement::AboveUpper || placement == MarkerPlacement::AboveLower;
}

}  // namespace

// First the chords and rests claim room in the slot of their time, above and below each staff.
// Then the markers, sorted into four groups, take places one after another, each beyond what its
// slots already hold. Finally closing markers copy their opening ones and the slots go to the
// layout in order of time.
void LayoutPass::PlaceMarkersVertically() {
  auto& events = layout.sgEventHandle;
  const auto& notes = layout.sgNoteHandle;
  Slots slots;
  std::map<std::pair<int32_t, int>, const NotationEvent*> chordAt;  // (time, staff) -> chord
  // How far a chord reaches, in staff positions: its notes, and its stem where the stem points.
  const auto reach = [&](const NotationEvent& e) {
    const bool beamed = e.flags & (NotationFlag::BeamedToNext | NotationFlag::BeamedToPrevious);
    int high = INT32_MAX, low = INT32_MIN;
    for (int k = 0; k < e.noteCount; ++k) {
      high = std::min<int>(high, notes[static_cast<size_t>(e.data + k)].position);
      low = std::max<int>(low, notes[static_cast<size_t>(e.data + k)].position);
    }
    // Positions count downwards, so the smallest is the highest. An unbeamed stem adds 7
    // positions: with the stem up and the top note at 4, the reach is -3. A beamed stem uses its
    // stemEnd. Values from 7 up add no stem.
    if (e.valueCode < 7) {
      if (e.flags & NotationFlag::StemUp)
        high = std::min(high, beamed ? static_cast<int>(e.stemEnd) : high - 7);
      else
        low = std::max(low, beamed ? static_cast<int>(e.stemEnd) : low + 7);
    }
    return std::make_pair(high, low);
  };
  // The triplet chords of each beat and staff: a triplet rest reaches as far as they do, since the
  // triplet's bracket spans the group.
  std::map<std::pair<int32_t, int>, std::pair<int, int>> tripletReach;  // (beat, staff) -> reach
  // This needs its own pass, because a triplet rest may come before the chords whose reach it
  // borrows.
  for (const NotationEvent& e : events) {
    if (e.kind != NotationKind::Chord || !(e.flags & NotationFlag::Triplet)) continue;
    const auto [high, low] = reach(e);
    const auto key = std::make_pair(e.beat, (e.flags & NotationFlag::LowerStaff) ? 1 : 0);
    const auto found = tripletReach.find(key);
    if (found == tripletReach.end())
      tripletReach.emplace(key, std::make_pair(high, low));
    else
      found->second = {std::min(found->second.first, high), std::max(found->second.second, low)};
  }
  for (const NotationEvent& e : events) {
    if (e.kind != NotationKind::Chord && e.kind != NotationKind::Rest) continue;
    const int staff = (e.flags & NotationFlag::LowerStaff) ? 1 : 0;
    int high = 1, low = 7;  // a rest needs no room
    if (e.kind == NotationKind::Chord) {
      chordAt.emplace(std::make_pair(e.time, staff), &e);
      std::tie(high, low) = reach(e);
    } else if (e.flags & NotationFlag::Triplet) {
      if (const auto found = tripletReach.find({e.beat, staff}); found != tripletReach.end())
        std::tie(high, low) = found->second;
    }
    // Reaches between positions 1 and 7 need no extra room. A high of -3 needs 1 - (-3) = 4 steps
    // above, which staffStep turns into pixels. Triplets add 4 steps for the bracket, above the
    // upper staff and below the lower one.
    int above = std::max(0, 1 - high), below = std::max(0, low - 7);
    if (e.flags & NotationFlag::Triplet) (staff == 0 ? above : below) += 4;
    MarkerSlot& slot = slots.At(e.time);
    // Several chords or rests can share a time and staff, so the slot keeps the largest claim.
    slot.above[static_cast<size_t>(staff)] =
        static_cast<int16_t>(std::max<int>(slot.above[static_cast<size_t>(staff)], above * table.staffStep));
    slot.below[static_cast<size_t>(staff)] =
        static_cast<int16_t>(std::max<int>(slot.below[static_cast<size_t>(staff)], below * table.staffStep));
  }

  std::vector<size_t> order[4];  // between-staff dynamics, crescendos, others, general markers
  for (size_t i = 0; i < events.size(); ++i) {
    NotationEvent& e = events[i];
    if (e.kind != NotationKind::Marker) continue;
    // Each marker time gets a slot, even with no note there, so the range searched for a marker
    // below is never empty.
    slots.At(e.time);
    const int32_t kind = e.data >> 16;
    if (kind == MarkerKind::TrebleClef || kind == MarkerKind::BassClef || (e.data & 0x8000)) continue;
    int placement = e.flags & NotationFlag::MarkerPlacementMask;
    if (kind == MarkerKind::Articulation) {
      const int value = e.data & 0x7fff;
      const int staff = PlacementStaff(placement);
      // Fermatas stay outside the staff pair whatever the stem does. On the lower staff the glyph
      // is another one, so the height measured by PlaceMarker is replaced.
      if (value == 3) {
        placement = staff == 0 ? MarkerPlacement::AboveUpper : MarkerPlacement::BelowLower;
        if (staff == 1)
          e.markerHeight =
              static_cast<int16_t>(std::max(0, metrics.GlyphHeight(size, NotationGlyph::FermataBelow)) +
                                   table.markerHeightAllowance);
      } else if (const auto found = chordAt.find({e.time, staff}); found != chordAt.end()) {
        // An articulation goes to the side away from the stem: a stem up on the upper staff sends
        // it below, a stem down on the lower staff sends it above. The chord must have exactly the
        // marker's time and staff, or the placement stays.
        const bool up = found->second->flags & NotationFlag::StemUp;
        if (staff == 0 && up) placement = MarkerPlacement::BelowUpper;
        if (staff == 1 && !up) placement = MarkerPlacement::AboveLower;
      }
      e.flags = static_cast<uint16_t>((e.flags & ~NotationFlag::MarkerPlacementMask) | placement);
    }
    const bool between = placement == MarkerPlacement::BelowUpper || placement == MarkerPlacement::AboveLower;
    if (kind == MarkerKind::Dynamic && between)
      order[0].push_back(i);
    else if (kind == MarkerKind::Crescendo)
      order[1].push_back(i);
    else if (IsGeneralKind(kind))
      order[3].push_back(i);
    else
      order[2].push_back(i);
  }

  // Finds the first later closing marker of the same kind and placement. If there is none, the
  // region is treated as a single point.
  const auto regionEnd = [&](size_t begin) {
    const NotationEvent& b = events[begin];
    for (size_t j = begin + 1; j < events.size(); ++j) {
      const NotationEvent& e = events[j];
      if (e.kind == NotationKind::Marker && (e.data & 0x8000) && (e.data >> 16) == (b.data >> 16) &&
          (e.flags & NotationFlag::MarkerPlacementMask) == (b.flags & NotationFlag::MarkerPlacementMask))
        return e.time;
    }
    return b.time;
  };
  // The order of the groups is the order of stacking: whatever is placed first lies nearest the
  // staff.
  for (const auto& group : order) {
    for (size_t i : group) {
      NotationEvent& e = events[i];
      const int placement = e.flags & NotationFlag::MarkerPlacementMask;
      const auto staff = static_cast<size_t>(PlacementStaff(placement));
      const bool above = PlacementAbove(placement);
      const int32_t end = (e.data >> 16) == MarkerKind::Crescendo ? regionEnd(i) : e.time;
      auto first = slots.byTime.lower_bound(e.time), last = slots.byTime.upper_bound(end);
      int room = 0;
      // A crescendo must clear the tallest slot it passes over, since it has one position for its
      // whole length.
      for (auto it = first; it != last; ++it)
        room = std::max<int>(room, above ? it->second.above[staff] : it->second.below[staff]);
      // With room 10, height 8 and a gap of 2, a marker above gets position 18 and one below gets
      // 12. In both cases the slot then holds 18, so the next marker starts beyond this one. All
      // slots of a region are raised to the same level.
      const int position = above ? room + e.markerHeight : room + table.markerBelowGap;
      e.markerPosition = static_cast<int16_t>(position);
      for (auto it = first; it != last; ++it) {
        if (above)
          it->second.above[staff] = static_cast<int16_t>(position);
        else
          it->second.below[staff] = static_cast<int16_t>(room + e.markerHeight);
      }
    }
  }
  // A region's closing marker stands where its opening one does.
  for (size_t i = 0; i < events.size(); ++i) {
    NotationEvent& e = events[i];
    if (e.kind != NotationKind::Marker || !(e.data & 0x8000)) continue;
    // Searching backwards finds the nearest opening marker of the kind. Without one the closing
    // marker keeps its own values.
    for (size_t j = i; j-- > 0;) {
      const NotationEvent& b = events[j];
      if (b.kind == NotationKind::Marker && !(b.data & 0x8000) && (b.data >> 16) == (e.data >> 16)) {
        e.markerPosition = b.markerPosition;
        e.markerHeight = b.markerHeight;
        break;
      }
    }
  }
  layout.markerSlots.clear();
  layout.markerSlots.reserve(slots.byTime.size());
  for (auto& [time, slot] : slots.byTime) layout.markerSlots.push_back(slot);
}
