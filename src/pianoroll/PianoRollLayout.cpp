/*
 * Computes what one frame of the roll shows, without drawing it. LayOutPianoRoll shades the
 * unreachable keys, derives the visible time range from the geometry, and hands it to helpers for
 * beat lines, notes and markers. RollY and RollTime convert between time and pixels for all of
 * them, and clicks and paging use RollTime too, so both directions must keep the same scale and
 * origin. The only state carried between frames is the caller's clickIndex.
 */
#include "pianoroll/PianoRollLayout.h"

#include <algorithm>
#include <array>

#include "pianoroll/KeyboardGeometry.h"
#include "shared/Markers.h"

namespace {

// gKeyboardGridSpacing: each key's bar within an octave, counted from A sharp.
constexpr std::array<int, 12> gKeyboardGridSpacing{12, 20, 32, 44, 52, 60, 68, 80, 92, 100, 108, 116};

struct ScaleRow {
  int msPerPixel;
  int markerStep;
  int markerRaise;
};
constexpr std::array<ScaleRow, 3> kScales{{{30, 12, 8}, {20, 14, 12}, {15, 18, 16}}};

// An index outside the table falls back to the first row, so a bad setting cannot read past it.
const ScaleRow& Scale(int scale) { return kScales[scale >= 0 && scale < 3 ? scale : 0]; }

// Counted from A sharp 0 (note 22); C and F are the keys right of the B-C and E-F boundaries.
int GridIndex(int note) { return (note - 22) % 12; }
bool RightOfBoundary(int note) { return GridIndex(note) == 2 || GridIndex(note) == 7; }

// Starts at note 22 because GridIndex is negative for note 21, whose column is bounded by the
// double line at the left edge instead. At C and F, where two white keys meet, the line widens to
// nine pixels, x - 4 to x + 4, with the pens going from Center outwards to Edge.
std::vector<GridLine> MakeGrid() {
  std::vector<GridLine> lines;
  lines.push_back({kGridLeft, GridPen::Center});
  lines.push_back({kGridLeft + 1, GridPen::Center});
  lines.push_back({kGridLeft + 2, GridPen::Middle});
  lines.push_back({kGridLeft + 3, GridPen::Middle});
  for (int note = kLowestKey + 1; note <= kHighestKey; ++note) {
    int x = 29 + gKeyboardGridSpacing[GridIndex(note)] + kOctaveWidth * ((note - 22) / 12);
    lines.push_back({x, GridPen::Center});
    if (RightOfBoundary(note)) {
      for (int d : {1, 2}) {
        lines.push_back({x - d, GridPen::Middle});
        lines.push_back({x + d, GridPen::Middle});
      }
      for (int d : {3, 4}) {
        lines.push_back({x - d, GridPen::Edge});
        lines.push_back({x + d, GridPen::Edge});
      }
    }
  }
  lines.push_back({kGridRight, GridPen::Center});
  lines.push_back({kGridRight + 1, GridPen::Middle});
  return lines;
}

// After Z the letters start again at A: index 26 gives A.
char RehearsalLetter(size_t index) { return static_cast<char>('A' + index % 26); }

}  // namespace

PianoRollGeometry PianoRollGeometryFor(int clientWidth, int clientHeight) {
  PianoRollGeometry g;
  g.clientWidth = clientWidth;
  g.clientHeight = clientHeight;
  // For a client width of 1000 this gives 54, and the right edge is then 946. A window narrower
  // than the keyboard gives a negative left edge.
  g.keyboardLeft = (clientWidth - 891) / 2;
  g.keyboardRight = g.keyboardLeft + kPianoRollKeyboardWidth;
  g.keyboardBottom = clientHeight - 37;
  g.keyboardTop = clientHeight - 205;
  g.rollBottom = g.keyboardTop;
  return g;
}

int NoteColumnX(int note) {
  if (!IsKeyboardKey(note)) return -1;
  // Just right of the double line at 30 to 33; the formula below would index the table with -1.
  if (note == kLowestKey) return 34;
  // A bar starts one pixel right of its grid line, which MakeGrid bases on 29 instead of 30. At C
  // and F the extra 4 clears the widened line: for note 60 the line covers 393 to 401 and the bar
  // starts at 30 + 32 + 336 + 4 = 402.
  return kGridLeft + gKeyboardGridSpacing[GridIndex(note)] + kOctaveWidth * ((note - 22) / 12) +
         (RightOfBoundary(note) ? 4 : 0);
}

int ScaleMsPerPixel(int scale) { return Scale(scale).msPerPixel; }
int MarkerStackStep(int scale) { return Scale(scale).markerStep; }
int MarkerRaise(int scale) { return Scale(scale).markerRaise; }

// Rounds to the nearest pixel from the base upwards: at 30 ms per pixel, 44 ms after the base is 1
// pixel up and 45 ms is 2. The sum is 64-bit so that distant times cannot overflow, and the clamp
// keeps the result within int with room for the small offsets callers add.
int RollY(int32_t t, int32_t base, int msPerPixel, int rollBottom) {
  int64_t q = (int64_t{t} - base + msPerPixel / 2) / msPerPixel;
  // Division truncates towards zero, so without this step times just before the base would land on
  // the base's own row. Now even 1 ms before it lies one pixel below.
  if (t < base) --q;
  int64_t y = rollBottom - q;
  return static_cast<int>(std::clamp<int64_t>(y, -(1 << 28), 1 << 28));
}

int32_t RollTime(int y, int32_t base, int msPerPixel, int rollBottom) {
  return static_cast<int32_t>(int64_t{msPerPixel} * (rollBottom - y) + base);
}

const std::vector<GridLine>& VerticalGridLines() {
  // Built on the first call and kept for the rest of the program, so callers may hold the
  // reference.
  static const std::vector<GridLine> lines = MakeGrid();
  return lines;
}

NoteBarKind NoteBar::kind() const {
  // Both rows are inclusive, hence the + 1.
  int height = bottom - top + 1;
  if (height < 3) return NoteBarKind::Short;
  if (height == 3) return NoteBarKind::ThreePixels;
  return NoteBarKind::Capped;
}

namespace {

void LayOutBeatLines(const Piece& piece, int32_t from, int32_t to, int32_t base, int ms, int rollBottom,
                     int32_t& clickIndex, std::vector<BeatLine>& out) {
  const auto& clicks = piece.clickTrackHandle;
  const int32_t count = static_cast<int32_t>(clicks.size());
  // The cached index is good while it lies at or just before the range's start.
  if (clickIndex < 0 || clickIndex >= count || clicks[clickIndex].time > from ||
      (clickIndex + 1 < count && clicks[clickIndex + 1].time < from)) {
    // Relies on clicks sorted by time. With clicks at 0, 500 and 1000 and from = 600, the search
    // finds index 2 and the cache takes 1; the loop below then skips 500 and starts drawing at
    // 1000. An empty list leaves index 0 and draws nothing.
    auto at = std::lower_bound(clicks.begin(), clicks.end(), from,
                               [](const ClickEntry& c, int32_t t) { return c.time < t; });
    clickIndex = static_cast<int32_t>(std::max<ptrdiff_t>(0, (at - clicks.begin()) - 1));
  }
  for (int32_t i = clickIndex; i < count && clicks[i].time <= to; ++i) {
    if (clicks[i].time < from) continue;
    out.push_back({RollY(clicks[i].time, base, ms, rollBottom), clicks[i].beat == 1,
                   piece.barNumbering + clicks[i].bar - 1});
  }
}

void LayOutNotes(const Piece& piece, const PianoRollOptions& options, int32_t to, int32_t base, int ms,
                 int rollBottom, std::vector<NoteBar>& out) {
  for (int staff = 0; staff < 2; ++staff) {
    const auto& notes = piece.staffHandle[staff];
    for (size_t i = static_cast<size_t>(std::max(0, piece.staffIndex[staff])); i < notes.size(); ++i) {
      const StaffNote& note = notes[i];
      // The notes must be in order of start time, since the first one beyond the range ends the
      // staff.
      if (note.start >= to) break;
      int x = NoteColumnX(note.pitch);
      if (x < 0) continue;
      int bottom = RollY(note.start, base, ms, rollBottom);
      // The end row belongs to the next note. At 30 ms per pixel a note of 300 ms fills 10 rows,
      // and one that follows directly starts on the row above.
      int top = RollY(note.end, base, ms, rollBottom) + 1;
      if (top > bottom) top = bottom - 1;  // a note whose end maps at or below its start: 2 pixels
      // Drops notes that ended below the roll. There is no test on the start, so a note begun
      // before the base but still sounding keeps its bar.
      if (top >= rollBottom) continue;
      out.push_back({x, top, bottom, note.pitch < options.lowestNote || note.pitch > options.highestNote});
    }
  }
}

void LayOutMarkers(const Piece& piece, const PianoRollOptions& options, int32_t from, int32_t to,
                   int32_t base, int rollBottom, std::vector<RollMarker>& out) {
  const int ms = ScaleMsPerPixel(options.scale);
  const int mode = options.followingMode;
  const bool learning =
      ShowSpecialMarkersForLearning(&piece, options.playAndFollow, mode, options.specialSignalDefined);
  const bool jamming = ShowSpecialMarkersForJamming(&piece, options.playAndFollow, mode,
                                                    options.jamObserveMarkers, options.specialSignalDefined);
  // While playing and following, the special signal and restore tempo markers depend on the mode;
  // rehearsal letters do not use this test.
  const bool shownNow =
      !options.playAndFollow || (mode == 2 && options.performObserveMarkers) || learning || jamming;

  std::vector<RollMarker> found;
  auto add = [&](RollMarkerKind kind, int32_t time, char letter) {
    if (time >= from && time <= to) found.push_back({kind, time, 0, 0, letter});
  };
  if (options.showPerformanceMarkers) {
    const auto& rehearsal = piece.rehearsalPointsHandle;
    for (size_t i = 0; i < rehearsal.size(); ++i)
      add(RollMarkerKind::Rehearsal, rehearsal[i], RehearsalLetter(i));
    if (shownNow && options.specialSignalDefined)
      for (int32_t t : piece.specialSignalPointsHandle) add(RollMarkerKind::SpecialSignal, t, 0);
    if (shownNow && !learning && !jamming)
      for (int32_t t : piece.restoreTempoPointsHandle) add(RollMarkerKind::RestoreTempo, t, 0);
  }
  // Loop points need a start of at least 0 and an end after it, and are hidden while playing and
  // following with the loop off.
  if (options.showLoopPoints && !(options.playAndFollow && !options.loopOn) && piece.loopStartPoint >= 0 &&
      piece.loopEndPoint > piece.loopStartPoint) {
    add(RollMarkerKind::LoopBegin, piece.loopStartPoint, 0);
    add(RollMarkerKind::LoopEnd, piece.loopEndPoint, 0);
  }
  // Brings markers of equal time together for the stacking below; being stable, it keeps them in
  // the order they were added, with rehearsal letters first.
  std::stable_sort(found.begin(), found.end(),
                   [](const RollMarker& a, const RollMarker& b) { return a.time < b.time; });
  const int step = MarkerStackStep(options.scale);
  const int raise = MarkerRaise(options.scale);
  int stacked = 0;
  for (size_t i = 0; i < found.size(); ++i) {
    // Markers at the same time move right instead of covering each other: at the small scale three
    // of them sit at x 868, 880 and 892.
    stacked = (i > 0 && found[i - 1].time == found[i].time) ? stacked + 1 : 0;
    found[i].x = kMarkerLeft + stacked * step;
    found[i].y = RollY(found[i].time, base, ms, rollBottom) - raise;
    out.push_back(found[i]);
  }
}

}  // namespace

PianoRollFrame LayOutPianoRoll(const Piece* piece, const PianoRollGeometry& geometry, int32_t base,
                               const PianoRollOptions& options, int32_t& clickIndex) {
  PianoRollFrame frame;
  frame.barNumbersOnRight = !options.showPerformanceMarkers && !options.showLoopPoints;
  if (options.highestNote < kHighestKey) {
    // Limited to 20 so that highest + 1 is a real key whenever NoteColumnX is asked; at 20 no key
    // is reachable and the whole grid is shaded. With 96 as the highest note, the shading runs
    // from 745, the line left of note 97, to 861.
    int highest = std::max(options.highestNote, kLowestKey - 1);
    frame.shading.push_back({highest < kLowestKey ? kGridLeft : NoteColumnX(highest + 1) - 1, kGridRight});
  }
  if (options.lowestNote > kLowestKey) {
    int lowest = std::min(options.lowestNote, kHighestKey + 1);
    frame.shading.push_back({kGridLeft, lowest > kHighestKey ? kGridRight : NoteColumnX(lowest) - 1});
  }
  if (!piece) return frame;
  const int ms = ScaleMsPerPixel(options.scale);
  // The range extends 8 pixels below the roll and 4 above it, so items just past an edge are still
  // laid out. At 30 ms per pixel it starts 240 ms before the base.
  const int32_t from = RollTime(geometry.rollBottom + 8, base, ms, geometry.rollBottom);
  const int32_t to = RollTime(geometry.rollTop - 4, base, ms, geometry.rollBottom);
  LayOutBeatLines(*piece, from, to, base, ms, geometry.rollBottom, clickIndex, frame.beatLines);
  LayOutNotes(*piece, options, to, base, ms, geometry.rollBottom, frame.noteBars);
  LayOutMarkers(*piece, options, from, to, base, geometry.rollBottom, frame.markers);
  return frame;
}

int32_t FindTimeFromPianoRollClick(const Piece* piece, const PianoRollGeometry& geometry, int32_t base,
                                   int msPerPixel, int x, int y) {
  if (!piece) return -1;
  if (x < geometry.keyboardLeft || x >= geometry.keyboardRight) return -1;
  // The strip from the top bar at 116 down to the roll's top at 129 also counts, so a click there
  // gives a time slightly above the visible roll.
  if (y < kPianoRollTopBarY || y >= geometry.keyboardTop) return -1;
  return RollTime(y, base, msPerPixel, geometry.rollBottom);
}

int32_t PianoRollPageAheadTime(const Piece& piece, const PianoRollGeometry& geometry, int32_t base,
                               int msPerPixel) {
  // A page is measured from the top bar: with the roll's bottom at 595 and 30 ms per pixel it is
  // 479 * 30 = 14370 ms. Near the end of the piece it is cut to endTime.
  int32_t target =
      std::min(RollTime(kPianoRollTopBarY, base, msPerPixel, geometry.rollBottom), piece.endTime);
  return target == base ? -1 : target;
}

int32_t PianoRollPageBackTime(const PianoRollGeometry& geometry, int32_t base, int msPerPixel) {
  // Twice the base minus the page-ahead time is the base minus one page; a result before the start
  // becomes 0.
  int32_t target = std::max(2 * base - RollTime(kPianoRollTopBarY, base, msPerPixel, geometry.rollBottom), 0);
  return target == base ? -1 : target;
}

// Truncation towards zero means that less than one pixel of difference, in either direction, does
// not scroll.
int32_t PianoRollScrollSteps(int32_t t, int32_t base, int msPerPixel) { return (t - base) / msPerPixel; }
