// Chords and rests of the event pass: spelling a chord's notes, splitting chords and gaps into
// notated values, and each chord event's stem, seconds, accidentals and width.
#include <algorithm>
#include <optional>

#include "notation/LayoutPass.h"
#include "shared/Markers.h"
#include "time/BarBeatTick.h"

namespace {

// The remainder operator keeps the sign of a, so this shifts it into 0 to b - 1: Mod(-3, 7) is 4.
int Mod(int a, int b) { return ((a % b) + b) % b; }

bool HasNotehead(const NotationNote& note) { return note.ShownAccidental() != NoteAccidental::NoNotehead; }

// Undoes the clef, turning a staff position into a diatonic step that compares across clefs.
// Position 4 is step 41 in treble and 29 in bass; modulo 7 with C as 0 these are B and D.
int StepOf(const NotationNote& note) { return ((note.flags & NoteFlag::BassClef) ? 33 : 45) - note.position; }

bool SameLetter(const NotationNote& a, const NotationNote& b) { return Mod(StepOf(a) - StepOf(b), 7) == 0; }

// The same line in two clefs is a different note, so the clef has to match as well as the
// position.
bool SamePlace(const NotationNote& a, const NotationNote& b) {
  return a.position == b.position && (a.flags & NoteFlag::BassClef) == (b.flags & NoteFlag::BassClef);
}

// The accidental a key signature implies on a letter.
int ImpliedAccidental(int sharps, int letter) {
  static constexpr int kSharpened[7] = {3, 0, 4, 1, 5, 2, 6};
  static constexpr int kFlattened[7] = {6, 2, 5, 1, 4, 0, 3};
  for (int i = 0; i < sharps; ++i)
    if (kSharpened[i] == letter) return NoteAccidental::Sharp;
  for (int i = 0; i < -sharps; ++i)
    if (kFlattened[i] == letter) return NoteAccidental::Flat;
  return NoteAccidental::Natural;
}

// Accidentals a key signature never implies: they are always shown when nothing in the bar decides.
bool AlwaysShownAgainstKey(int sharps, int accidental) {
  if (sharps > 0) return accidental == NoteAccidental::Flat || accidental == NoteAccidental::DoubleFlat;
  if (sharps < 0) return accidental == NoteAccidental::Sharp || accidental == NoteAccidental::DoubleSharp;
  return false;
}

int EventWidthForValue(const NotationSizeTable& table, int code, int dots, bool triplet) {
  const int index = std::clamp(code - 1, 0, 6);
  // Codes 1 to 7 map to entries 0 to 6, while the triplet widths are limited to entry 5, so a
  // triplet of code 7 shares the width of code 6.
  const int base = triplet ? table.tripletWidth[static_cast<size_t>(std::min(index, 5))]
                           : table.valueWidth[static_cast<size_t>(index)];
  return base + dots * table.dotWidth;
}

uint16_t DotFlags(int dots) {
  return dots >= 2 ? NotationFlag::DoubleDotted : dots == 1 ? NotationFlag::Dotted : 0;
}

}  // namespace

int32_t LayoutPass::TimeAt(int32_t beat, int tick) const {
  const auto& grid = clicks();
  if (grid.empty()) return 0;
  // From the last click on there is no following click to measure ticks against, so the time stays
  // at that of the last click.
  if (beat >= static_cast<int32_t>(grid.size()) - 1) return grid.back().time;
  return BeatTicksToTime(grid, beat, tick);
}

// Appends to the event list, so the returned reference holds just until the next AddEvent, which
// may move the storage. Fields not set here keep their defaults.
NotationEvent& LayoutPass::AddEvent(uint8_t kind, int32_t beat, int tick, int32_t time) {
  NotationEvent& event = layout.sgEventHandle.emplace_back();
  event.kind = kind;
  event.beat = beat;
  event.tick = static_cast<int8_t>(tick);
  event.time = time;
  return event;
}

// Appends the chord's notes as one consecutive run and returns the index of its first. Events
// store that index rather than a pointer, because the note list can grow and move.
int32_t LayoutPass::SpellChord(int staff, const std::vector<StaffNote>& notes, size_t first, size_t count,
                               int32_t time) {
  const auto firstNote = static_cast<int32_t>(layout.sgNoteHandle.size());
  const int32_t track = layout.staffTracks[static_cast<size_t>(staff)];
  bool bass = staff == 1 || layout.staffType == 2;
  // A clef marker in force at this time swaps whichever clef the staff would have had.
  if (track >= 0 && !clefRegions.empty() && InClefMarker(time, track, clefRegions)) bass = !bass;
  for (size_t i = first; i < first + count; ++i) {
    const int pitch = notes[i].pitch;
    // The letter stays at -2 unless an enharmonic region covers this pitch class at this time and
    // supplies one.
    int letter = -2;
    int forced = 0;
    if (anyEnharmonicRegion && CheckEnharmonic(piece, time, pitch % 12, &forced)) letter = forced;
    const SpelledPitch spelled = SpellPitch(pitch, tonic, key.minor, letter);
    NotationNote& note = layout.sgNoteHandle.emplace_back();
    note.position = static_cast<int16_t>(StaffPositionOf(spelled.step, bass));
    // The accidental is stored twice, in the low bits and five bits up, so a note's own and shown
    // accidentals start out equal. DecideAccidentals later changes the shown one without losing
    // the spelling.
    note.flags = static_cast<uint16_t>(spelled.accidental | (spelled.accidental << 5) |
                                       (bass ? NoteFlag::BassClef : 0));
    note.pitch = static_cast<uint8_t>(pitch);
    note.staffNote = static_cast<int32_t>(i);
  }
  return firstNote;
}

namespace {

struct StemChoice {
  bool up = false;
  int highest = 0, lowest = 0;
  bool any = false;
};

// Compares how far the outermost noteheads lie from position 4 and points the stem away from the
// farther one. Positions 2 and 9 give 2 above and 5 below, so the stem goes up. A chord without
// noteheads keeps 0 for both ends and gets a stem down.
StemChoice ChooseStem(const NotationNote* notes, int count, int balanceTieUp) {
  StemChoice choice;
  int balance = 0;
  for (int i = 0; i < count; ++i) {
    if (!HasNotehead(notes[i])) continue;
    const int p = notes[i].position;
    // The first notehead seeds both ends; starting from the default 0 would wrongly pull in the
    // top line.
    if (!choice.any) choice.highest = choice.lowest = p;
    choice.highest = std::min(choice.highest, p);
    choice.lowest = std::max(choice.lowest, p);
    choice.any = true;
    balance += p < 4 ? 1 : p > 4 ? -1 : 0;
  }
  const int below = choice.lowest - 4, above = 4 - choice.highest;
  choice.up = below > above || (below == above && (balance > 0 || (balance == 0 && balanceTieUp > 0)));
  return choice;
}

}  // namespace

// Noteheads a second apart go on both sides of the stem; the chord grows on the side they move to.
void LayoutPass::RedoSeconds(NotationEvent& event, bool stemUp) {
  // Before the two-staff spacing: the widths it sets include what the seconds add.
  NotationNote* notes = layout.sgNoteHandle.data() + event.data;
  const bool whole = event.valueCode == 7;
  // The earlier shift is taken out first, so repeated calls do not pile up width. This reads the
  // old StemUp flag to know where the shift was added, and so must come before the flags are
  // cleared.
  if (event.flags & NotationFlag::Seconds) {
    if (whole)
      event.leftSpace = static_cast<int16_t>(event.leftSpace - table.secondShiftWhole);
    else if (event.flags & NotationFlag::StemUp)
      event.width = static_cast<int16_t>(event.width - table.secondShift);
    else
      event.leftSpace = static_cast<int16_t>(event.leftSpace - table.secondShift);
  }
  event.flags = static_cast<uint16_t>(event.flags & ~(NotationFlag::Seconds | NotationFlag::StemUp));
  if (stemUp) event.flags |= NotationFlag::StemUp;
  bool anyShifted = false, previousShifted = false;
  // Far enough from any staff position that the first notehead does not count as a second.
  int previous = -1000;
  for (int k = 0; k < event.noteCount; ++k) {
    // An up stem is walked from the chord's last note and a down stem from its first, so the
    // notehead at the starting end keeps its normal side.
    NotationNote& note = notes[stemUp ? event.noteCount - 1 - k : k];
    note.flags = static_cast<uint16_t>(note.flags & ~NoteFlag::Shifted);
    if (!HasNotehead(note)) continue;
    // A notehead after a shifted one stays put, so clusters alternate: positions 3, 4, 5 from the
    // first note shift just the 4.
    const bool shift = std::abs(note.position - previous) == 1 && !previousShifted;
    if (shift) note.flags |= NoteFlag::Shifted;
    anyShifted = anyShifted || shift;
    previousShifted = shift;
    previous = note.position;
  }
  if (!anyShifted) return;
  event.flags |= NotationFlag::Seconds;
  if (whole)
    event.leftSpace = static_cast<int16_t>(event.leftSpace + table.secondShiftWhole);
  else if (stemUp)
    event.width = static_cast<int16_t>(event.width + table.secondShift);
  else
    event.leftSpace = static_cast<int16_t>(event.leftSpace + table.secondShift);
}

namespace {

// The accidentals a chord shows, looking back through the bar (and for reminders the previous bar).
void DecideAccidentals(LayoutPass& pass, NotationEvent& event, size_t eventIndex) {
  auto& notesArray = pass.layout.sgNoteHandle;
  auto& events = pass.layout.sgEventHandle;
  const NotationBar& bar = pass.bar();
  NotationNote* notes = notesArray.data() + event.data;
  std::optional<int> columnLast[3];
  int columnsUsed = 0;
  for (int n = 0; n < event.noteCount; ++n) {
    NotationNote& note = notes[n];
    if (!HasNotehead(note)) continue;
    const int own = note.OwnAccidental();
    std::optional<bool> keep;  // decided by the bar
    for (int m = n - 1; m >= 0 && !keep; --m) {
      NotationNote& placed = notes[m];
      if (!HasNotehead(placed) || !SameLetter(placed, note) || placed.OwnAccidental() == own) continue;
      // Two forms of one letter in a chord, such as F and F sharp, need both signs, so the one
      // already passed as hidden is turned visible again.
      if (placed.ShownAccidental() == NoteAccidental::None) placed.SetShownAccidental(placed.OwnAccidental());
      keep = true;
    }
    for (size_t e = eventIndex; e-- > static_cast<size_t>(bar.firstEvent) && !keep;) {
      const NotationEvent& earlier = events[e];
      // A tied continuation states no accidental of its own; the chord where the tie began is the
      // one that counts.
      if (earlier.kind != NotationKind::Chord || (earlier.flags & NotationFlag::TiedFromPrevious)) continue;
      if (earlier.data == event.data) continue;
      const NotationNote* those = notesArray.data() + earlier.data;
      for (int k = 0; k < earlier.noteCount && !keep; ++k) {
        const NotationNote& other = those[k];
        if (!HasNotehead(other) || !SameLetter(other, note)) continue;
        const int shown = other.ShownAccidental();
        // A hidden accidental tells the reader nothing new, so the search goes on to an earlier
        // note of the letter.
        if (shown == NoteAccidental::None) continue;
        const bool sameStaff =
            (earlier.flags & NotationFlag::LowerStaff) == (event.flags & NotationFlag::LowerStaff);
        if (shown == own) {
          // The same sign on the same line and staff still holds, so it is not repeated. In
          // another octave or staff it settles nothing and the search continues.
          if (SamePlace(other, note) && sameStaff) keep = false;
          continue;
        }
        keep = true;
      }
    }
    if (!keep) {
      const int implied = ImpliedAccidental(pass.key.sharps, Mod(StepOf(note), 7));
      // In a key with two sharps F sharp is implied and stays hidden, while F natural differs from
      // the signature and is shown.
      keep = own != implied || AlwaysShownAgainstKey(pass.key.sharps, own);
      if (!*keep && pass.barIndex > 0) {
        // A reminder when the previous bar's latest note of the letter showed something else.
        const NotationBar& previousBar = pass.layout.sgBarHandle[pass.barIndex - 1];
        bool found = false;
        for (size_t e = static_cast<size_t>(bar.firstEvent);
             e-- > static_cast<size_t>(previousBar.firstEvent) && !found;) {
          const NotationEvent& earlier = events[e];
          if (earlier.kind != NotationKind::Chord || (earlier.flags & NotationFlag::TiedFromPrevious))
            continue;
          const NotationNote* those = notesArray.data() + earlier.data;
          for (int k = 0; k < earlier.noteCount && !found; ++k) {
            if (!HasNotehead(those[k]) || !SameLetter(those[k], note) || those[k].ShownAccidental() == 0)
              continue;
            found = true;
            // If the bar before last showed F sharp and this note is F natural, the natural
            // appears even though the key implies it; if both are F sharp, nothing is added.
            // Octave and staff play no part here.
            keep = those[k].ShownAccidental() != own;
          }
        }
      }
    }
    // Leaving before the column choice means a hidden accidental takes up no column and no space.
    if (!*keep) {
      note.SetShownAccidental(NoteAccidental::None);
      continue;
    }
    note.SetShownAccidental(own);
    // Columns: nearest the notehead unless an accidental less than six steps above is in the way.
    const int p = note.position;
    // Positions grow downwards through the chord, so the difference is the distance to the last
    // sign in that column: after 2, position 8 is clear and 7 is not.
    const auto clear = [&](int c) { return !columnLast[c] || p - *columnLast[c] > 5; };
    int column;
    if (clear(0)) {
      column = 0;
    } else if (columnLast[1] && clear(1) &&
               (clear(2) || (*columnLast[2] < *columnLast[0] && *columnLast[2] < *columnLast[1]))) {
      column = 2;
    } else if (columnLast[1] && *columnLast[1] >= *columnLast[0]) {
      column = 0;
    } else {
      column = 1;
    }
    columnLast[column] = p;
    note.flags =
        static_cast<uint16_t>(note.flags & ~(NoteFlag::AccidentalColumn2 | NoteFlag::AccidentalColumn3));
    if (column == 1) note.flags |= NoteFlag::AccidentalColumn2;
    if (column == 2) note.flags |= NoteFlag::AccidentalColumn3;
    // The shift relies on the three column flags being consecutive bits, in column order.
    event.flags |= static_cast<uint16_t>(NotationFlag::AccidentalColumn1 << column);
  }
  for (int c = 0; c < 3; ++c) columnsUsed += columnLast[c] ? 1 : 0;
  if (columnsUsed > 0) {
    // Added to the space RedoSeconds may already have reserved for seconds: two columns cost the
    // first column's width plus one further column's.
    event.leftSpace = static_cast<int16_t>(event.leftSpace + pass.table.firstAccidentalColumn +
                                           (columnsUsed - 1) * pass.table.furtherAccidentalColumn);
  }
}

}  // namespace

// Places the part of a chord that fits in the current bar as one or more tied events and returns
// what is left for the next bar, or a default item if nothing is. The notes must already be in the
// note list through SpellChord.
PendingItem LayoutPass::PlaceChord(int staff, const PendingItem& chord) {
  const NotationBar& current = bar();
  const int b = chord.beat - current.firstClick;
  const int toBarEnd = (current.beats - b) * 24 - chord.tick;
  // In a 4-beat bar, a chord at beat 3, tick 12 with 36 ticks has 12 left before the barline, so
  // 12 are placed and 24 carried.
  const int part = std::max(0, std::min(chord.lengthTicks, toBarEnd));
  const int carry = chord.lengthTicks - part;
  const std::vector<NotatedValue> values = NoteValuesInBar(meter, b, chord.tick, part);
  const NotationNote* notes = layout.sgNoteHandle.data() + chord.firstNote;
  for (size_t i = 0; i < values.size(); ++i) {
    const NotatedValue& v = values[i];
    const int32_t beat = current.firstClick + v.beat;
    const size_t index = layout.sgEventHandle.size();
    NotationEvent& event = AddEvent(NotationKind::Chord, beat, v.tick, TimeAt(beat, v.tick));
    // The events of a split chord share one run of notes, so a change to a note, such as its shown
    // accidental, reaches all of them.
    event.data = chord.firstNote;
    event.noteCount = static_cast<uint8_t>(chord.noteCount);
    event.valueCode = static_cast<uint8_t>(v.code);
    event.lengthTicks = static_cast<int16_t>(v.lengthTicks);
    event.beatExponent = static_cast<int8_t>(meter.exponent);
    event.flags = DotFlags(v.dots);
    if (v.triplet) event.flags |= NotationFlag::Triplet;
    if (staff == 1) event.flags |= NotationFlag::LowerStaff;
    // The first piece is tied back just when it continues from an earlier bar, and the last is
    // tied onwards just when something is carried over the barline.
    if (i > 0 || chord.tiedFromBefore) event.flags |= NotationFlag::TiedFromPrevious;
    if (i + 1 < values.size() || carry > 0) event.flags |= NotationFlag::TiedToNext;
    event.width = static_cast<int16_t>(EventWidthForValue(table, v.code, v.dots, v.triplet));
    const StemChoice stem = ChooseStem(notes, chord.noteCount, 0);
    event.stemEnd =
        static_cast<int8_t>(stem.up ? std::min(stem.highest - 7, 4) : std::max(stem.lowest + 7, 4));
    // Comes after the flags and width are set, since it adjusts both in place.
    RedoSeconds(event, stem.up);
    // A tied continuation repeats no accidental and reserves no space for one, also across a
    // barline.
    if (!(event.flags & NotationFlag::TiedFromPrevious)) DecideAccidentals(*this, event, index);
  }
  if (carry <= 0) return {};
  // The copy keeps the note run, so the continuation reuses the same notes without spelling them
  // again. It starts on the next bar's first beat, so it has to be placed once that bar is
  // current.
  PendingItem rest = chord;
  rest.beat = current.firstClick + current.beats;
  rest.tick = 0;
  rest.lengthTicks = carry;
  rest.tiedFromBefore = true;
  return rest;
}

// Splits a gap at the barline in the same way as PlaceChord, but with no ties, stems or notes.
PendingItem LayoutPass::PlaceRest(int staff, const PendingItem& gap) {
  const NotationBar& current = bar();
  const int b = gap.beat - current.firstClick;
  const int toBarEnd = (current.beats - b) * 24 - gap.tick;
  const int part = std::max(0, std::min(gap.lengthTicks, toBarEnd));
  const int carry = gap.lengthTicks - part;
  // The full bar length goes along with the part to fill, unlike for notes, so the values can
  // depend on how the gap relates to the whole bar.
  for (const NotatedValue& v : RestValuesInBar(meter, b, gap.tick, part, current.beats * 24)) {
    const int32_t beat = current.firstClick + v.beat;
    NotationEvent& event = AddEvent(NotationKind::Rest, beat, v.tick, TimeAt(beat, v.tick));
    event.valueCode = static_cast<uint8_t>(v.code);
    event.lengthTicks = static_cast<int16_t>(v.lengthTicks);
    event.beatExponent = static_cast<int8_t>(meter.exponent);
    event.flags = DotFlags(v.dots);
    if (v.triplet) event.flags |= NotationFlag::Triplet;
    if (staff == 1) event.flags |= NotationFlag::LowerStaff;
    event.width = static_cast<int16_t>(EventWidthForValue(table, v.code, v.dots, v.triplet));
  }
  // What crosses the barline comes back as a new gap on the next bar's first beat, with nothing
  // linking it to the rests placed here.
  if (carry <= 0) return {};
  PendingItem rest = gap;
  rest.beat = current.firstClick + current.beats;
  rest.tick = 0;
  rest.lengthTicks = carry;
  return rest;
}
