// Closing a bar: its barline, the two-staff spacing of simultaneous events, beams, and the bar's
// widths.
#include <algorithm>

#include "notation/LayoutPass.h"

namespace {

// Ticks from a common origin at 24 to the beat, so beat 3, tick 12 gives 84. Since beat is a click
// index and not a beat within the bar, positions compare directly.
int Position(const NotationEvent& e) { return e.beat * 24 + e.tick; }

bool IsChordOrRest(const NotationEvent& e) {
  return e.kind == NotationKind::Chord || e.kind == NotationKind::Rest;
}

bool IsWholeBarRest(const NotationEvent& e) { return e.kind == NotationKind::Rest && e.valueCode == 7; }

// Markers and wait points take no horizontal room of their own; barlines and other kinds do count
// as the next event when distances are measured.
bool Spacing(const NotationEvent& e) {
  return e.kind != NotationKind::Marker && e.kind != NotationKind::WaitPoint;
}

bool OnLowerStaff(const NotationEvent& e) { return (e.flags & NotationFlag::LowerStaff) != 0; }

// Width of an event followed by the next one x beat ticks later.
int WidthForDistance(const NotationSizeTable& table, int x) {
  const auto value = [&](int entry) { return table.valueWidth[static_cast<size_t>(entry)]; };
  const auto plainEntry = [](int ticks) {  // 1 + the lowest set bit of x
    int bit = 0;
    while (bit < 30 && !(ticks & (1 << bit))) ++bit;
    // For 24 the lowest set bit is 3, so the entry is 4; 48 gives 5 and 96 gives 6.
    return std::min(1 + bit, 6);
  };
  switch (x) {
    case 3:
    case 6:
      return value(1);
    case 12:
    case 24:
    case 48:
    case 96:
      return value(plainEntry(x));
    case 4:
      return table.tripletWidth[2];
    case 8:
      return table.tripletWidth[3];
    case 16:
      return table.tripletWidth[4];
    case 32:
      return table.tripletWidth[5];
    case 64:  // a triplet half: between a half and a whole
      return (value(5) + value(6)) / 2;
    case 9:
    case 18:
    case 36:
    case 72:
    case 144:
      // Two thirds of a dotted length is its undotted value: 36 ticks becomes 24, entry 4, plus
      // the width of one dot.
      return table.dotWidth + value(plainEntry(x * 2 / 3));
    case 21:
      // A double-dotted length: 12 + 6 + 3 ticks, so entry 3 for the 12 and two dot widths.
      return 2 * table.dotWidth + value(3);
    default:
      // Distances that match no notated value get the narrowest entry in the table's order,
      // including 0 when nothing follows.
      return value(0);
  }
}

// The part of an event's width that noteheads beside the stem add (stem up).
int SecondsWidth(const NotationSizeTable& table, const NotationEvent& e) {
  // With the stem down, and for whole notes, RedoSeconds puts the shift into leftSpace instead, so
  // adding it here would count it twice.
  return (e.flags & NotationFlag::Seconds) && (e.flags & NotationFlag::StemUp) && e.valueCode != 7
             ? table.secondShift
             : 0;
}

// Orders the bar's events by position (stable); a whole-bar rest goes before chords and rests at its
// position.
void OrderBar(std::vector<NotationEvent>& events, size_t first, size_t end) {
  // Insertion sort: each event moves left past later ones and stops at an equal position, which
  // keeps events of the same moment in the order they were added.
  for (size_t i = first + 1; i < end; ++i) {
    size_t j = i;
    while (j > first) {
      const NotationEvent& moving = events[j];
      const NotationEvent& before = events[j - 1];
      const bool earlier = Position(moving) < Position(before) ||
                           (Position(moving) == Position(before) && IsWholeBarRest(moving) &&
                            IsChordOrRest(before) && !IsWholeBarRest(before));
      if (!earlier) break;
      std::swap(events[j], events[j - 1]);
      --j;
    }
  }
}

// Sets widths from the distance to the next event on either staff and merges simultaneous events
// into one slot. It needs the bar in position order and the barline already in the range, because
// the last chord measures its distance to it.
void SpaceTwoStaffBar(std::vector<NotationEvent>& events, size_t first, size_t end,
                      const NotationSizeTable& table) {
  const auto nextSpacing = [&](size_t i) {
    size_t j = i + 1;
    while (j < end && !Spacing(events[j])) ++j;
    return j;
  };
  const auto previousSpacing = [&](size_t i) -> long {
    long j = static_cast<long>(i) - 1;
    while (j >= static_cast<long>(first) && !Spacing(events[static_cast<size_t>(j)])) --j;
    return j;
  };
  // Going from the back means b already has its final width when the event before it is compared
  // with it.
  for (size_t i = end; i-- > first;) {
    NotationEvent& a = events[i];
    if (!IsChordOrRest(a)) continue;
    const size_t j = nextSpacing(i);
    if (j >= end) continue;
    NotationEvent& b = events[j];
    const int x = Position(b) - Position(a);
    // Width as if alone: to the next event at a later position.
    size_t k = j;
    while (k < end && (Position(events[k]) == Position(a) || !Spacing(events[k]))) ++k;
    const int alone = k < end ? Position(events[k]) - Position(a) : 0;
    const int own = WidthForDistance(table, IsWholeBarRest(a) ? 96 : alone) + SecondsWidth(table, a);
    // Next event later, or no chord or rest: the width follows the real gap. A quarter with an
    // eighth starting 12 ticks later on the other staff gets the width for 12 ticks, not 24.
    if (x != 0 || !IsChordOrRest(b)) {
      a.width =
          static_cast<int16_t>(WidthForDistance(table, IsWholeBarRest(a) ? 96 : x) + SecondsWidth(table, a));
      continue;
    }
    // Simultaneous on the two staffs: one slot.
    if (b.width < own) {
      if (a.valueCode <= b.valueCode) b.width = static_cast<int16_t>(own);
    } else if (b.valueCode <= a.valueCode) {
      b.width = static_cast<int16_t>(own);
    }
    // Zero width makes CloseBar skip this event, so the slot is counted once, through b.
    a.width = 0;
    if (a.leftSpace != 0 || b.leftSpace != 0) {
      const long p = previousSpacing(i);
      int16_t shared = std::max(a.leftSpace, b.leftSpace);
      if (p >= static_cast<long>(first) && IsChordOrRest(events[static_cast<size_t>(p)])) {
        const long pp = previousSpacing(static_cast<size_t>(p));
        // If the event before stands alone at its position, the other staff is empty there and
        // accidentals can hang over that space. With a needing 10, b needing 0 and the lone event
        // on b's staff, the shared space is 0; on a's staff it is 10.
        const bool pShares = pp >= static_cast<long>(first) && Position(events[static_cast<size_t>(pp)]) ==
                                                                   Position(events[static_cast<size_t>(p)]);
        if (!pShares)
          shared =
              OnLowerStaff(events[static_cast<size_t>(p)]) == OnLowerStaff(a) ? a.leftSpace : b.leftSpace;
      }
      a.leftSpace = b.leftSpace = shared;
    }
  }
}

}  // namespace

// Gathers neighbouring short chords of one staff within a beat group, gives them a common stem
// direction and end, and links them with flags. Chords carrying a beam flag are skipped as
// starting points, so a chord joins one group.
void BeamBar(LayoutPass& pass, size_t first, size_t end) {
  auto& events = pass.layout.sgEventHandle;
  const auto& notes = pass.layout.sgNoteHandle;
  const NotationBar& bar = pass.bar();
  const bool byThrees = pass.meter.GroupedInThrees() && bar.beatExponent >= 3;
  const auto groupOf = [&](const NotationEvent& e) {
    const int beatInBar = e.beat - bar.firstClick;
    // In threes, beats 0 to 2 of the bar form group 0 and beats 3 to 5 form group 1; otherwise
    // each beat is its own group.
    return byThrees ? beatInBar / 3 : beatInBar;
  };
  const auto beamed = [](const NotationEvent& e) {
    return (e.flags & (NotationFlag::BeamedToNext | NotationFlag::BeamedToPrevious)) != 0;
  };
  for (size_t i = first; i < end; ++i) {
    if (events[i].kind != NotationKind::Chord || events[i].valueCode > 4 || beamed(events[i])) continue;
    const bool lower = OnLowerStaff(events[i]);
    std::vector<size_t> group{i};
    for (size_t j = i + 1; j < end; ++j) {
      const NotationEvent& e = events[j];
      // The two staffs are interleaved in the list, so the other staff's chords and rests are
      // passed over; a rest on the same staff ends the group.
      if (OnLowerStaff(e) != lower && (e.kind == NotationKind::Chord || e.kind == NotationKind::Rest))
        continue;
      if (e.kind == NotationKind::Rest) break;
      if (e.kind != NotationKind::Chord) continue;
      if (e.valueCode > 4 || groupOf(e) != groupOf(events[i])) break;
      group.push_back(j);
    }
    if (group.size() < 2) continue;
    // Positions grow downwards, so the highest note has the smallest number. The starting values
    // also cover a group without noteheads: it gets stems down, ending at 4.
    int highest = 1000, lowest = -1000, balance = 0, shortest = 7;
    for (size_t g : group) {
      const NotationEvent& e = events[g];
      shortest = std::min<int>(shortest, e.valueCode);
      for (int k = 0; k < e.noteCount; ++k) {
        const NotationNote& n = notes[static_cast<size_t>(e.data + k)];
        if (n.ShownAccidental() == NoteAccidental::NoNotehead) continue;
        highest = std::min<int>(highest, n.position);
        lowest = std::max<int>(lowest, n.position);
        balance += n.position < 4 ? 1 : n.position > 4 ? -1 : 0;
      }
    }
    const int below = lowest - 4, above = 4 - highest;
    const bool up = below > above || (below == above && (balance > 0 || (balance == 0 && !lower)));
    const int lengthen = shortest < 3 ? 3 - shortest : 0;
    // Positions 3 and 6 lie 1 above and 2 below the middle, so stems go up and end at 3 - 7 = -4.
    // A valueCode below 3 lengthens them, and the limit of 4 makes stems of far-off notes reach
    // the middle of the staff.
    const int stemEnd = up ? std::min(highest - 7 - lengthen, 4) : std::max(lowest + 7 + lengthen, 4);
    for (size_t n = 0; n < group.size(); ++n) {
      NotationEvent& e = events[group[n]];
      const bool wasUp = (e.flags & NotationFlag::StemUp) != 0;
      // RedoSeconds also sets the StemUp flag, so it runs just when the direction changes; the
      // width and shifted noteheads follow the new side.
      if (wasUp != up) pass.RedoSeconds(e, up);
      e.stemEnd = static_cast<int8_t>(stemEnd);
      if (n > 0) e.flags |= NotationFlag::BeamedToPrevious;
      if (n + 1 < group.size()) e.flags |= NotationFlag::BeamedToNext;
    }
  }
}

void LayoutPass::CloseBar(int32_t clickIndex, bool last) {
  // A bar that is already closed is left alone, so a repeated call adds no second barline.
  if (!barOpen) return;
  auto& events = layout.sgEventHandle;
  const ClickEntry& click = clicks()[static_cast<size_t>(clickIndex)];
  int32_t beat = clickIndex;
  // A piece that stops inside a bar gets its final barline at the bar's full end: first click 40,
  // 4 beats and click 42 give 42 + 4 - 2 = 44.
  if (last && click.beat > 1) beat = clickIndex + bar().beats - (clickIndex - bar().firstClick);
  NotationEvent& barline =
      AddEvent(last ? NotationKind::FinalBarline : NotationKind::Barline, beat, 0, click.time);
  barline.width = static_cast<int16_t>(last ? table.finalBarlineWidth : table.barlineWidth);

  NotationBar& current = bar();
  const auto first = static_cast<size_t>(current.firstEvent);
  // Taken after the barline is added, so the barline is sorted, counted and measured with the bar.
  const size_t end = events.size();
  // Beams come before the two-staff spacing: a beam can turn a chord's stem, which moves its seconds
  // and so changes its width, and the spacing must see the final widths.
  if (twoStaffs) OrderBar(events, first, end);
  BeamBar(*this, first, end);
  if (twoStaffs) SpaceTwoStaffBar(events, first, end, table);

  current.eventCount = static_cast<int16_t>(end - first);
  current.slotCount = 0;
  int asFirst = table.barMargin, inside = table.barMargin;
  for (size_t i = first; i < end; ++i) {
    const NotationEvent& e = events[i];
    if (e.flags & NotationFlag::NeverShown) continue;
    if (e.width == 0) continue;
    int w = e.width + e.leftSpace;
    // The lines put a bar margin after every barline; after one inside the bar it is room here.
    if (e.kind == NotationKind::DoubleBarline && e.extra == MarkerClass::InsertedDoubleBarline)
      w += table.barMargin;
    ++current.slotCount;
    asFirst += w;
    // Events marked StartOfBar count just in the width as first bar: a margin of 10, 20 for such
    // events and 100 for the rest give 130 as first and 110 inside.
    if (!(e.flags & NotationFlag::StartOfBar)) inside += w;
  }
  current.widthAsFirst = static_cast<int16_t>(asFirst);
  current.widthInside = static_cast<int16_t>(inside);
  barOpen = false;
}
