// The full layout's event pass: nine time-ordered streams (clicks, wait-for points, key signatures,
// time signatures, the notes and the rests of each staff, markers) merged into bars of events.
#include <algorithm>
#include <climits>
#include <cmath>

#include "notation/LayoutPass.h"
#include "shared/MarkerGlobals.h"
#include "time/BarBeatTick.h"
#include "time/Quantization.h"

namespace {

// Has static lifetime because LayoutPass keeps its metrics as a reference and binds it to this
// object when the options bring none.
const BuiltInNotationMetrics kBuiltInMetrics;

// Counts decimal digits without the sign and stops at 4: 0 gives 1, 120 gives 3 and 25000 gives 4.
int Digits(int32_t n) {
  int digits = 1;
  for (n = std::abs(n); n >= 10 && digits < 4; n /= 10) ++digits;
  return digits;
}

// Returns the last meter entry at or before the time, or null if there is none, so callers need a
// fallback. The scan relies on entries in time order and ends at the entry whose clicks value is
// INT32_MAX.
const MeterEntry* MeterAt(const Piece& piece, int32_t time) {
  const MeterEntry* found = nullptr;
  for (const MeterEntry& m : piece.metersHandle) {
    if (m.clicks == INT32_MAX || m.time > time) break;
    found = &m;
  }
  return found;
}

// The gaps between a staff's notes: the rests to lay out.
std::vector<PendingItem> GapsOf(const std::vector<StaffNote>& notes, const std::vector<ClickEntry>& clicks,
                                const Piece& piece) {
  std::vector<PendingItem> gaps;
  // End of the latest-ending note so far, not of the last one, so a long note that sounds over
  // shorter ones leaves no false gap.
  int64_t previousEnd = 0;  // beat ticks from the start
  const auto add = [&](int64_t from, int64_t to) {
    if (to <= from) return;
    PendingItem gap;
    // Positions count 24 ticks to a beat. If one note ends at 84 and the next starts at 96, the
    // gap gets beat 3, tick 12 and length 12.
    gap.beat = static_cast<int32_t>(from / 24);
    gap.tick = static_cast<int>(from % 24);
    gap.lengthTicks = static_cast<int>(to - from);
    gaps.push_back(gap);
  };
  for (const StaffNote& n : notes) {
    const int64_t start = int64_t{n.beat} * 24 + n.tick;
    add(previousEnd, start);
    previousEnd = std::max(previousEnd, start + int64_t{n.durationBeats} * 24 + n.durationTicks);
  }
  const auto last = static_cast<int64_t>(clicks.size()) - 1;
  int64_t end = last * 24;
  // Needs at least one click; LayOutNotationBars has turned away pieces with fewer than two before
  // it calls this.
  const ClickEntry& closing = clicks.back();
  if (closing.beat > 1) {
    // An incomplete last bar is filled to its full number of beats.
    const MeterEntry* meter = MeterAt(piece, closing.time);
    const int beatsPerBar = meter && meter->numerator > 0 ? meter->numerator : 4;
    // The last click itself starts a beat still to be filled, hence the + 1. In a bar of four
    // beats with the last click on beat 3, two beats or 48 ticks are added. A last click on beat 1
    // is just the closing bar line and adds nothing.
    end += int64_t{std::max(0, beatsPerBar - closing.beat + 1)} * 24;
  }
  add(previousEnd, end);
  return gaps;
}

}  // namespace

// Keeps references to the piece, the options and the layout, so these must outlive the pass. The
// answer of TwoStaffs() is taken once, here, so the staff type has to be settled before
// construction.
LayoutPass::LayoutPass(const Piece& p, const NotationOptions& o, NotationLayout& l)
    : piece(p),
      options(o),
      metrics(o.metrics ? *o.metrics : kBuiltInMetrics),
      layout(l),
      table(NotationSize(o.notationSize)),
      size(ClampNotationSize(o.notationSize)),
      twoStaffs(l.TwoStaffs()) {}

void LayoutPass::OpenBar(int32_t clickIndex) {
  const auto& grid = clicks();
  const auto last = static_cast<int32_t>(grid.size()) - 1;
  NotationBar& b = layout.sgBarHandle.emplace_back();
  barIndex = layout.sgBarHandle.size() - 1;
  barOpen = true;
  b.time = grid[static_cast<size_t>(clickIndex)].time;
  // Taken before the clef is added, so that the clef and key signature below belong to this bar.
  // DoubleBarlineBefore also relies on the event just before this index being the previous bar's
  // last.
  b.firstEvent = static_cast<int32_t>(layout.sgEventHandle.size());
  b.firstClick = clickIndex;
  int32_t next = clickIndex + 1;
  while (next < last && grid[static_cast<size_t>(next)].beat != 1) ++next;
  // Runs to the next click on beat 1 or to the last click. If the last click is on beat 3 of a
  // four-beat bar, two clicks are counted and the correction below adds 4 - 3 + 1 = 2, giving 4,
  // which agrees with the rests that GapsOf makes.
  int beats = next - clickIndex;
  const MeterEntry* inForce = MeterAt(piece, b.time);
  if (next == last && grid[static_cast<size_t>(last)].beat > 1) {
    const int beatsPerBar = inForce && inForce->numerator > 0 ? inForce->numerator : 4;
    beats += std::max(0, beatsPerBar - grid[static_cast<size_t>(last)].beat + 1);
  }
  b.beats = static_cast<int16_t>(beats);
  // The exponent is a power of two, so the fallback 2 means quarter-note beats.
  b.beatExponent = static_cast<int8_t>(inForce ? inForce->denominatorPower : 2);

  NotationEvent& clef = AddEvent(NotationKind::Clef, clickIndex, 0, b.time);
  clef.width = static_cast<int16_t>(table.clefWidth);
  // Added to each bar because the line breaks are not known yet. CloseLine later hides events with
  // this flag except in the first bar of a line.
  clef.flags = NotationFlag::StartOfBar;
  if (key.sharps != 0) {
    NotationEvent& signature = AddEvent(NotationKind::KeySignature, clickIndex, 0, b.time);
    signature.data = key.sharps;
    signature.width = static_cast<int16_t>(std::abs(key.sharps) * table.keyPerAccidental + table.keyBase);
    signature.flags = NotationFlag::StartOfBar;
  }
}

// Makes sure one double barline stands before a key or time change. Both kinds of change may fall
// on the same place, in which case the second call finds the work done and adds nothing.
void LayoutPass::DoubleBarlineBefore(int32_t time, int32_t beat, int tick) {
  auto& events = layout.sgEventHandle;
  NotationBar& current = bar();
  if (beat == current.firstClick && tick == 0) {
    // At the bar's start the barline that ends the previous bar becomes a double barline. The first
    // bar has none: its first key and time signatures need no double barline.
    if (barIndex == 0 || current.firstEvent == 0) return;
    NotationEvent& previous = events[static_cast<size_t>(current.firstEvent) - 1];
    // Also ends here when an earlier change has already turned it into a double barline, so the
    // widths below grow once.
    if (previous.kind != NotationKind::Barline) return;
    // BreakNotationLines works from the two stored bar widths, so both must grow along with the
    // barline. With widths of 3 and 8, for example, each gains 5.
    const int growth = table.doubleBarlineWidth - previous.width;
    previous.kind = NotationKind::DoubleBarline;
    previous.width = static_cast<int16_t>(table.doubleBarlineWidth);
    NotationBar& before = layout.sgBarHandle[barIndex - 1];
    before.widthAsFirst = static_cast<int16_t>(before.widthAsFirst + growth);
    before.widthInside = static_cast<int16_t>(before.widthInside + growth);
    return;
  }
  // Inside the bar: one double barline per place, shared by a key and a time change there.
  for (size_t i = events.size(); i-- > static_cast<size_t>(current.firstEvent);) {
    // Searches backwards from the newest event and stops at the first one at another place. A time
    // signature found here does not end the search, since its double barline comes before it.
    const NotationEvent& e = events[i];
    if (e.beat != beat || e.tick != tick) break;
    if (e.kind == NotationKind::DoubleBarline || e.kind == NotationKind::KeySignature ||
        e.kind == NotationKind::KeyCancelled)
      return;
  }
  NotationEvent& inserted = AddEvent(NotationKind::DoubleBarline, beat, tick, time);
  inserted.width = static_cast<int16_t>(table.doubleBarlineWidth);
  inserted.extra = MarkerClass::InsertedDoubleBarline;
}

// Does nothing without an open bar or when the key stays the same. Otherwise it adds the double
// barline first and the signature after it, because events are placed from left to right in the
// order they were added.
void LayoutPass::ChangeKey(const NotationKey& newKey, int32_t time) {
  if (!barOpen || newKey == key) return;
  auto& events = layout.sgEventHandle;
  for (size_t i = static_cast<size_t>(bar().firstEvent); i < events.size(); ++i) {
    NotationEvent& e = events[i];
    if (e.kind == NotationKind::KeySignature && (e.flags & NotationFlag::StartOfBar))
      e.flags |= NotationFlag::NeverShown;
  }
  const BeatPosition at = TimeToBeatsTicks(piece, -1, time, bar().firstClick);
  DoubleBarlineBefore(time, at.beat, at.ticks);
  // A key without accidentals has nothing to draw, so the event carries the old key's count
  // instead. Going from 3 sharps to none stores 3 and gets room for three signs. This has to read
  // the old key before it is replaced below.
  const bool cancel = newKey.sharps == 0;
  NotationEvent& e =
      AddEvent(cancel ? NotationKind::KeyCancelled : NotationKind::KeySignature, at.beat, at.ticks, time);
  e.data = cancel ? key.sharps : newKey.sharps;
  e.width = static_cast<int16_t>(std::abs(e.data) * table.keyPerAccidental + table.keyBase);
  key = newKey;
  tonic = TonicOf(key);
}

void LayoutPass::ChangeMeter(const MeterEntry& entry, int32_t time) {
  // The cap of 15 keeps the denominator at 32768 or less, so it fits the lower 16 bits of the
  // event's data.
  const int denominator = 1 << std::min<int>(entry.denominatorPower, 15);
  if (!barOpen || entry.numerator == 0) return;
  // The first time signature is shown even if it equals the meter the pass starts with; later
  // repeats of the meter in force are dropped.
  if (seenTimeSignature && entry.numerator == meter.beatsPerBar && denominator == meterDenominator) return;
  seenTimeSignature = true;
  auto& events = layout.sgEventHandle;
  const BeatPosition at = TimeToBeatsTicks(piece, -1, time, bar().firstClick);
  for (size_t i = static_cast<size_t>(bar().firstEvent); i < events.size(); ++i) {
    NotationEvent& e = events[i];
    // Two meter entries can be quantized to the same place. The later one wins, and the earlier
    // signature stays in the list but is hidden.
    if (e.kind == NotationKind::TimeSignature && e.beat == at.beat && e.tick == at.ticks)
      e.flags |= NotationFlag::NeverShown;
  }
  DoubleBarlineBefore(time, at.beat, at.ticks);
  NotationEvent& e = AddEvent(NotationKind::TimeSignature, at.beat, at.ticks, time);
  // Numerator in the upper half, denominator in the lower: 6/8 gives 6 * 65536 + 8 = 393224.
  e.data = (entry.numerator << 16) | denominator;
  const bool twoDigits = entry.numerator >= 10 || denominator >= 10;
  e.width =
      static_cast<int16_t>(table.timeSignatureWidth + (twoDigits ? 2 * table.timeSignatureTwoDigit : 0));
  meter.beatsPerBar = entry.numerator;
  meter.exponent = entry.denominatorPower;
  meterDenominator = denominator;
}

// Room left of the staff for the bar numbers and, with two staffs, the brace. The displayed number
// of the last bar sets the width, so a piece ending in bar 120 reserves three digits. Without
// clicks, bar 1 is used.
int NotationLeftMargin(const Piece& piece, int size, bool twoStaffs, const NotationMetrics& metrics) {
  const NotationSizeTable& table = NotationSize(size);
  const int32_t lastBar = piece.clickTrackHandle.empty() ? 1 : piece.clickTrackHandle.back().bar;
  const int digits = Digits(DisplayBarNumber(piece, lastBar));
  int margin = metrics.BarNumberDigitWidth(size) * digits + table.barNumberSpace + 18;
  if (twoStaffs) margin += table.braceWidth + table.braceGap;
  return margin;
}

// Builds the bars and their events from left to right by repeatedly taking the earliest item of
// nine streams. Clicks open and close bars, and the other streams add to the bar that is open. A
// chord or rest that crosses a bar line is placed in parts, with the remainder waiting in
// carriedNote or carriedRest. The layout is reset first, so a false result also discards what it
// held before. Lines are not made here but by BreakNotationLines.
bool LayOutNotationBars(Piece& piece, const NotationOptions& options, NotationLayout& layout) {
  layout = NotationLayout{};
  layout.notationSize = ClampNotationSize(options.notationSize);
  if (piece.clickTrackHandle.size() < 2) return false;
  if (!BuildNotationStaffNotes(piece, layout.staffNotes, layout.staffTracks)) return false;
  layout.staffType = gStaffType;
  if (!layout.TwoStaffs()) layout.staffNotes.staff[1].clear();

  // The marker list stays as it is from here on: quantizing can use an index of its regions.
  const QuantizationLookupScope lookups(piece);
  LayoutPass pass(piece, options, layout);
  pass.markers = PrepareMarkers(piece, options);
  for (const PassMarker& m : pass.markers) {
    if (m.kind == MarkerKind::TrebleClef || m.kind == MarkerKind::BassClef) pass.clefRegions.push_back(m);
    // An ignored marker does not count as an enharmonic region, whereas clef markers are collected
    // above whether ignored or not.
    if (m.kind == MarkerKind::DisplayNotesEnharmonically && !m.ignored) pass.anyEnharmonicRegion = true;
  }
  // Must be set before the first OpenBar, which writes the opening signature from this key.
  pass.key = StartingKey(piece);
  pass.tonic = TonicOf(pass.key);

  const auto& clicks = piece.clickTrackHandle;
  const auto lastClick = static_cast<int32_t>(clicks.size()) - 1;
  const int staffCount = layout.TwoStaffs() ? 2 : 1;

  std::vector<int32_t> keyTimes, meterTimes;
  // With a custom key signature the list stays empty, so the key stream yields nothing and the
  // starting key holds throughout.
  if (!piece.useCustomKeySignature) {
    for (const KeySignatureEntry& k : piece.keySignatureHandle)
      keyTimes.push_back(QuantizeTime(piece, -1, k.time));
  }
  size_t meterCount = 0;
  while (meterCount < piece.metersHandle.size() && piece.metersHandle[meterCount].clicks != INT32_MAX) {
    // One time for each meter entry before the end mark, so meterAt can index both lists, as keyAt
    // does for the key signatures.
    meterTimes.push_back(QuantizeTime(piece, -1, piece.metersHandle[meterCount].time));
    ++meterCount;
  }
  std::array<std::vector<PendingItem>, 2> gaps;
  for (int s = 0; s < staffCount; ++s)
    gaps[static_cast<size_t>(s)] = GapsOf(layout.staffNotes.staff[static_cast<size_t>(s)], clicks, piece);

  const int fifths = TranspositionFifths(piece.transposeKeyboardPlays);
  size_t clickAt = 0, waitAt = 0, keyAt = 0, meterAt = 0, markerAt = 0;
  std::array<size_t, 2> noteAt{}, gapAt{};
  // A lengthTicks of 0 means nothing is carried. There is one slot per staff, enough because a
  // remainder is placed before the next item of that stream is read.
  std::array<PendingItem, 2> carriedNote{}, carriedRest{};
  const auto& waits = piece.waitForPointsHandle;
  const auto itemTime = [&](const PendingItem& item) { return pass.TimeAt(item.beat, item.tick); };

  // The order decides ties: at equal times the lower stream goes first. A click thus opens the new
  // bar before key and time changes, carried chords or rests at that same time are placed in it.
  enum Stream { Clicks, Waits, Keys, Meters, Notes0, Notes1, Rests0, Rests1, Markers, None };
  for (;;) {
    std::array<int64_t, 9> head;
    // INT64_MAX marks a stream with nothing left, and the loop ends when all nine are in that
    // state.
    head.fill(INT64_MAX);
    if (clickAt < clicks.size()) head[Clicks] = clicks[clickAt].time;
    if (waitAt < waits.size()) head[Waits] = waits[waitAt];
    if (keyAt < keyTimes.size()) head[Keys] = keyTimes[keyAt];
    if (meterAt < meterTimes.size()) head[Meters] = meterTimes[meterAt];
    for (int s = 0; s < staffCount; ++s) {
      const auto& notes = layout.staffNotes.staff[static_cast<size_t>(s)];
      if (carriedNote[static_cast<size_t>(s)].lengthTicks > 0)
        head[Notes0 + s] = itemTime(carriedNote[static_cast<size_t>(s)]);
      else if (noteAt[static_cast<size_t>(s)] < notes.size())
        head[Notes0 + s] = pass.TimeAt(notes[noteAt[static_cast<size_t>(s)]].beat,
                                       notes[noteAt[static_cast<size_t>(s)]].tick);
      if (carriedRest[static_cast<size_t>(s)].lengthTicks > 0)
        head[Rests0 + s] = itemTime(carriedRest[static_cast<size_t>(s)]);
      else if (gapAt[static_cast<size_t>(s)] < gaps[static_cast<size_t>(s)].size())
        head[Rests0 + s] = itemTime(gaps[static_cast<size_t>(s)][gapAt[static_cast<size_t>(s)]]);
    }
    if (markerAt < pass.markers.size()) head[Markers] = pass.markers[markerAt].time;
    int stream = None;
    for (int i = 0; i < 9; ++i) {
      if (head[static_cast<size_t>(i)] != INT64_MAX &&
          (stream == None || head[static_cast<size_t>(i)] < head[static_cast<size_t>(stream)]))
        stream = i;
    }
    if (stream == None) break;
    // At the last click the rests still pending come first: the last bar closes after them.
    if (stream == Clicks && static_cast<int32_t>(clickAt) == lastClick && pass.barOpen) {
      // A tie would otherwise go to the click. GapsOf can start a rest exactly on the last click
      // when it fills an incomplete bar. The click is not used up meanwhile, so the second staff's
      // rest gets its turn on the next round.
      for (int s = 0; s < staffCount && stream == Clicks; ++s) {
        if (head[static_cast<size_t>(Rests0 + s)] <= head[Clicks]) stream = Rests0 + s;
      }
    }

    switch (stream) {
      case Clicks: {
        const auto index = static_cast<int32_t>(clickAt++);
        const bool last = index == lastClick;
        // The old bar is closed before the new one opens. The first click opens a bar whatever its
        // beat number, so a piece may begin in the middle of a bar, and the last click opens none.
        if (pass.barOpen && (clicks[static_cast<size_t>(index)].beat == 1 || last))
          pass.CloseBar(index, last);
        if (!last && !pass.barOpen) pass.OpenBar(index);
        break;
      }
      case Waits: {
        const int32_t time = waits[waitAt++];
        if (!pass.barOpen) break;
        int32_t beat = TimeToBeat(&piece, time);
        // A point at or after the last click is dropped, because the next click is needed below to
        // measure the beat.
        if (beat < 0 || beat >= lastClick) break;
        const int32_t t0 = clicks[static_cast<size_t>(beat)].time,
                      t1 = clicks[static_cast<size_t>(beat) + 1].time;
        // Rounds to the nearest of 24 ticks. Between clicks at 1000 and 1600, a point at 1150
        // falls on tick 6; one at 1595 rounds to 24 and so becomes tick 0 of the next beat.
        int tick = t1 > t0 ? static_cast<int>(std::lround((time - t0) * 24.0 / (t1 - t0))) : 0;
        if (tick >= 24) {
          tick -= 24;
          ++beat;
        }
        pass.AddEvent(NotationKind::WaitPoint, beat, tick, pass.TimeAt(beat, tick));
        break;
      }
      case Keys: {
        const KeySignatureEntry& k = piece.keySignatureHandle[keyAt];
        pass.ChangeKey(TransposedKey(fifths, k.sharpsFlats, k.minor), keyTimes[keyAt]);
        ++keyAt;
        break;
      }
      case Meters:
        pass.ChangeMeter(piece.metersHandle[meterAt], meterTimes[meterAt]);
        ++meterAt;
        break;
      case Notes0:
      case Notes1: {
        const auto s = static_cast<size_t>(stream - Notes0);
        PendingItem item = carriedNote[s];
        // A carried part keeps the note records made when the chord was first met, so it is
        // neither grouped nor spelled again.
        if (item.lengthTicks <= 0) {
          const auto& notes = layout.staffNotes.staff[s];
          const size_t first = noteAt[s];
          size_t count = 1;
          // Notes with the same beat and tick form one chord. Its length is that of the first note
          // in the group, whatever the others last.
          while (first + count < notes.size() && notes[first + count].beat == notes[first].beat &&
                 notes[first + count].tick == notes[first].tick)
            ++count;
          noteAt[s] += count;
          item.beat = notes[first].beat;
          item.tick = notes[first].tick;
          item.lengthTicks = notes[first].durationBeats * 24 + notes[first].durationTicks;
          item.firstNote = pass.SpellChord(static_cast<int>(s), notes, first, count, notes[first].start);
          item.noteCount = static_cast<int>(std::min<size_t>(count, 255));
          item.tiedFromBefore = false;
        }
        // What PlaceChord returns is the part beyond the bar line, which then becomes this
        // stream's head. Without an open bar the chord is dropped.
        carriedNote[s] = pass.barOpen ? pass.PlaceChord(static_cast<int>(s), item) : PendingItem{};
        break;
      }
      case Rests0:
      case Rests1: {
        const auto s = static_cast<size_t>(stream - Rests0);
        PendingItem item = carriedRest[s];
        // The gap index advances only when a new gap is taken, not for a carried remainder.
        if (item.lengthTicks <= 0) item = gaps[s][gapAt[s]++];
        carriedRest[s] = pass.barOpen ? pass.PlaceRest(static_cast<int>(s), item) : PendingItem{};
        break;
      }
      case Markers:
        pass.PlaceMarker(pass.markers[markerAt++]);
        break;
      default:
        break;
    }
  }
  pass.CloseBar(lastClick, true);
  // Runs after the merge, when the events of the whole piece are in place.
  pass.PlaceMarkersVertically();
  layout.sgBarHandle.shrink_to_fit();
  layout.sgEventHandle.shrink_to_fit();
  layout.sgNoteHandle.shrink_to_fit();
  return true;
}
