// The piano roll's and the keyboard's geometry as tables: key columns, key positions, y for a time
// in each scale, note bars, beat lines, markers, shading, clicks and paging; pedal positions and
// velocity meter levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pianoroll/KeyboardGeometry.h"
#include "pianoroll/PianoRollLayout.h"

namespace {

// Pitch 60 lies three octaves above 24, so its column is 66 + 3 * 112 = 402. Pitches outside 21 to
// 108 give -1, which callers must not take for a position.
TEST(PianoRollColumns, ColumnOfEachPitch) {
  struct Case {
    int note, x;
  };
  // A0 34; then gKeyboardGridSpacing from A sharp, 112 to the octave, 4 more right of B-C and E-F.
  for (auto [note, x] :
       std::vector<Case>{{21, 34},  {22, 42},   {23, 50},   {24, 66},  {25, 74},  {26, 82},  {27, 90},
                         {28, 98},  {29, 114},  {30, 122},  {31, 130}, {32, 138}, {33, 146}, {34, 154},
                         {60, 402}, {107, 834}, {108, 850}, {20, -1},  {109, -1}, {0, -1},   {127, -1}}) {
    EXPECT_EQ(NoteColumnX(note), x) << "note " << note;
  }
}

TEST(PianoRollColumns, EveryBarSitsOnItsKeyAndBetweenGridLines) {
  const KeyboardPlacement roll = PianoRollKeyboardPlacement();
  // Gathered once from the grid itself, so the pixel check below compares the bars with the lines
  // that are really laid out.
  std::vector<int> gridX;
  for (const GridLine& line : VerticalGridLines()) gridX.push_back(line.x);
  for (int note = kLowestKey; note <= kHighestKey; ++note) {
    // Bars and keys come from separate functions, NoteColumnX and KeyLeft, and have different
    // widths, so their centres are what must agree. A shift in either one alone breaks the
    // picture.
    int barCentre = NoteColumnX(note) + kNoteBarWidth / 2;
    int keyCentre = KeyLeft(roll, note) + KeyWidth(note) / 2;
    EXPECT_EQ(barCentre, keyCentre) << "note " << note;
    // Each pixel column of the bar is tried, because a grid line could cut through its inside
    // while both edges stay clear.
    for (int x = NoteColumnX(note); x < NoteColumnX(note) + kNoteBarWidth; ++x)
      EXPECT_EQ(std::count(gridX.begin(), gridX.end(), x), 0) << "grid line through the bar of " << note;
  }
  // 87 key lines, 8 more at each of the 15 boundaries, and the two double lines.
  EXPECT_EQ(VerticalGridLines().size(), 87u + 15u * 8u + 4u + 2u);
}

TEST(KeyboardLayout, KeyPositionsAndShapes) {
  const KeyboardPlacement notation = NotationKeyboardPlacement(false, true);
  const KeyboardPlacement roll = PianoRollKeyboardPlacement();
  struct Case {
    int note, notationLeft, rollLeft;
    KeyShape shape;
  };
  // In each row the roll's key lies 16 pixels right of the notation's. The shape follows the black
  // keys beside a white key: A0 has one on its right alone and so shares C's shape, unlike the A
  // at 33, and the top C at 108 has none.
  for (auto c : std::vector<Case>{{21, 14, 30, KeyShape::LeftNotched},
                                  {22, 24, 40, KeyShape::Black},
                                  {23, 30, 46, KeyShape::RightNotched},
                                  {24, 46, 62, KeyShape::LeftNotched},
                                  {26, 62, 78, KeyShape::BothNotched},
                                  {33, 126, 142, KeyShape::BothNotched},
                                  {108, 830, 846, KeyShape::PlainWhite}}) {
    EXPECT_EQ(KeyLeft(notation, c.note), c.notationLeft) << c.note;
    EXPECT_EQ(KeyLeft(roll, c.note), c.rollLeft) << c.note;
    EXPECT_EQ(KeyShapeOf(c.note), c.shape) << c.note;
  }
  EXPECT_EQ(KeyLeft(roll, 20), -1);
  EXPECT_EQ(KeyLeft(roll, 109), -1);
  EXPECT_EQ(KeyTop(roll), 2);
  EXPECT_EQ(KeyTop(notation), 15);
  // Passing true as the first argument moves the notation keyboard's keys down by 59 pixels.
  EXPECT_EQ(KeyTop(NotationKeyboardPlacement(true, true)), 15 + 59);
  // The last white key ends inside the keyboard picture.
  EXPECT_LE(KeyLeft(notation, 108) + kWhiteKeyWidth, notation.width);
  // Key 108 starts at 846 in the roll, and its full white width must still fit, or it would be
  // drawn past the picture's edge.
  EXPECT_LE(KeyLeft(roll, 108) + kWhiteKeyWidth, roll.width);
}

TEST(KeyboardLayout, PedalPositionsAndLevels) {
  // The pedals sit 17 pixels further right in the roll than in the notation view, while the keys
  // differ by 16, so one offset can't serve for both.
  EXPECT_EQ(PedalLefts(PianoRollKeyboardPlacement()), (std::array<int, 3>{376, 419, 474}));
  EXPECT_EQ(PedalLefts(NotationKeyboardPlacement(false, true)), (std::array<int, 3>{359, 402, 457}));
  struct Case {
    int value, index;
  };
  // Four pictures: 0 is up, 1 to 63 and 64 to 126 are the two steps between, and 127 alone is
  // fully down. Values outside 0 to 127 fall back to 0, so a bad controller value can't index past
  // the last picture.
  for (auto [value, index] :
       std::vector<Case>{{0, 0}, {1, 1}, {63, 1}, {64, 2}, {126, 2}, {127, 3}, {255, 0}, {-1, 0}, {128, 0}}) {
    EXPECT_EQ(PedalIndex(value), index) << "value " << value;
  }
}

TEST(KeyboardLayout, VelocityMeterLevels) {
  struct Case {
    int velocity, level;
  };
  // The rows fit velocity / 10 + 1 with a ceiling of 12: 64 gives 7, and 127 would give 13 but
  // stays at 12.
  for (auto [velocity, level] :
       std::vector<Case>{{1, 1}, {5, 1}, {10, 2}, {60, 7}, {64, 7}, {100, 11}, {117, 12}, {127, 12}}) {
    EXPECT_EQ(VelocityMeterLevel(velocity), level) << "velocity " << velocity;
  }
  const KeyboardPlacement notation = NotationKeyboardPlacement(true, true);
  // The meter is inset by 5 pixels on a white key and by 3 on a black one.
  EXPECT_EQ(MeterLeft(notation, 21), KeyLeft(notation, 21) + 5);
  EXPECT_EQ(MeterLeft(notation, 22), KeyLeft(notation, 22) + 3);
}

TEST(PianoRollGeometryTest, Placement) {
  PianoRollGeometry g = PianoRollGeometryFor(1920, 1080);
  // The 892-pixel keyboard is centred: (1920 - 892) / 2 = 514. A window exactly that wide leaves
  // no margin, as the last check shows.
  EXPECT_EQ(g.keyboardLeft, 514);
  EXPECT_EQ(g.keyboardRight, 514 + 892);
  EXPECT_EQ(g.keyboardTop, 875);
  EXPECT_EQ(g.keyboardBottom, 1043);
  EXPECT_EQ(g.rollTop, 129);
  // The roll ends where the keyboard begins, so a note arrives at the keys when its y reaches this
  // value.
  EXPECT_EQ(g.rollBottom, 875);
  EXPECT_EQ(PianoRollGeometryFor(892, 600).keyboardLeft, 0);
}

TEST(PianoRollMapping, YForTimeInEachScale) {
  struct Case {
    int scale;
    int32_t t;
    int y;
  };
  const int32_t base = 10000;
  const int bottom = 800;
  // After the base, time rounds to the nearest pixel with halves going up: at 30 ms a pixel, 14 ms
  // stays at 800 and 15 ms gives 799. Before the base, a started pixel counts in full, so 1 ms
  // already gives 801.
  for (auto [scale, t, y] : std::vector<Case>{{0, 10000, 800},
                                              {0, 10014, 800},
                                              {0, 10015, 799},
                                              {0, 10045, 798},
                                              {0, 9999, 801},
                                              {0, 9985, 801},
                                              {0, 9955, 802},
                                              {1, 10010, 799},
                                              {1, 10009, 800},
                                              {1, 10500, 775},
                                              {2, 10007, 800},
                                              {2, 10008, 799},
                                              {2, 10500, 767},
                                              {7, 10015, 799}}) {
    EXPECT_EQ(RollY(t, base, ScaleMsPerPixel(scale), bottom), y) << "scale " << scale << " t " << t;
  }
  EXPECT_EQ(ScaleMsPerPixel(0), 30);
  EXPECT_EQ(ScaleMsPerPixel(1), 20);
  EXPECT_EQ(ScaleMsPerPixel(2), 15);
  // The inverse of RollY, counted in whole pixels: one pixel above the bottom is 30 ms later, and
  // 100 pixels below it at 15 ms a pixel is 1500 ms earlier.
  EXPECT_EQ(RollTime(799, base, 30, bottom), 10030);
  EXPECT_EQ(RollTime(800, base, 20, bottom), 10000);
  EXPECT_EQ(RollTime(900, base, 15, bottom), 8500);
}

// A piece with a beat grid (500 ms beats, 4/4) and a few staff notes.
std::unique_ptr<Piece> RollPiece() {
  auto piece = NewEmptyPiece(1);
  piece->endTime = 20000;
  // Emptied first so that the grid holds just the 41 beats added below, a count the beat line test
  // depends on.
  piece->clickTrackHandle.clear();
  for (int i = 0; i * 500 <= 20000; ++i) {
    ClickEntry c;
    c.time = i * 500;
    // Bars and beats count from 1: i = 5 gives bar 2, beat 2.
    c.bar = static_cast<int16_t>(i / 4 + 1);
    c.beat = static_cast<int16_t>(i % 4 + 1);
    piece->clickTrackHandle.push_back(c);
  }
  auto note = [](int32_t start, int32_t end, int pitch) {
    StaffNote n;
    n.start = start;
    n.end = end;
    n.pitch = static_cast<uint8_t>(pitch);
    return n;
  };
  // Besides two ordinary notes there are two off the piano (20 and 109), a short one below a
  // raised lowest note (30), one without length (72) and one too late to be visible. Tests address
  // them by index, so new notes belong at the end.
  piece->staffHandle[0] = {note(1000, 1500, 60),  note(1000, 1040, 64), note(2000, 2500, 20),
                           note(2000, 2500, 109), note(3000, 3060, 30), note(3000, 3000, 72),
                           note(25000, 25500, 60)};
  return piece;
}

TEST(PianoRollFrameTest, NoteBarsInEachScale) {
  auto piece = RollPiece();
  PianoRollGeometry g = PianoRollGeometryFor(1920, 1080);
  PianoRollOptions options;
  options.lowestNote = 36;
  int32_t clickIndex = 0;
  struct Case {
    int scale;
    int quarterHeight;  // the 500 ms note
  };
  // The height is the difference between the rounded y values. At scale 0 the note runs from 300 /
  // 30 = 10 to 800 / 30, rounded to 27, which makes 17 pixels; at scale 2 it runs from 20 to 53,
  // which makes 33.
  for (auto [scale, quarterHeight] : std::vector<Case>{{0, 17}, {1, 25}, {2, 33}}) {
    options.scale = scale;
    PianoRollFrame frame = LayOutPianoRoll(piece.get(), g, 700, options, clickIndex);
    ASSERT_EQ(frame.noteBars.size(), 4u) << "scale " << scale << ": "
                                         << "pitches 20 and 109 and the note beyond the top are left out";
    const NoteBar& quarter = frame.noteBars[0];
    EXPECT_EQ(quarter.x, NoteColumnX(60));
    EXPECT_EQ(quarter.bottom, RollY(1000, 700, ScaleMsPerPixel(scale), g.rollBottom));
    EXPECT_EQ(quarter.bottom - quarter.top + 1, quarterHeight) << "scale " << scale;
    EXPECT_EQ(quarter.kind(), NoteBarKind::Capped);
    EXPECT_FALSE(quarter.outsideRange);
    // From base 700 the 40 ms note spans 1, 2 and 3 pixels in the three scales, so the largest
    // scale alone reaches the three-pixel form.
    EXPECT_EQ(frame.noteBars[1].kind(), scale == 2 ? NoteBarKind::ThreePixels : NoteBarKind::Short)
        << "40 ms";
    EXPECT_TRUE(frame.noteBars[2].outsideRange) << "below the MIDI keyboard: gray";
    // Even a note that starts and ends at 3000 gets two pixels, so it can't vanish from the roll.
    EXPECT_EQ(frame.noteBars[3].bottom - frame.noteBars[3].top + 1, 2) << "a note without length";
    // A note reaches the keyboard's top edge when it is to be played.
    frame = LayOutPianoRoll(piece.get(), g, 1000, options, clickIndex);
    EXPECT_EQ(frame.noteBars[0].bottom, g.rollBottom);
  }
}

TEST(PianoRollFrameTest, BarsBelowTheKeyboardAndTheStaffCursor) {
  auto piece = RollPiece();
  PianoRollGeometry g = PianoRollGeometryFor(1920, 1080);
  int32_t clickIndex = 0;
  // Base 1600: the quarter from 1000 to 1500 lies entirely below the keyboard's top.
  PianoRollFrame frame = LayOutPianoRoll(piece.get(), g, 1600, PianoRollOptions{}, clickIndex);
  // A bar whose top is at or under the keyboard's edge is dropped altogether, leaving the notes at
  // 3000.
  for (const NoteBar& bar : frame.noteBars) EXPECT_LT(bar.top, g.rollBottom);
  EXPECT_EQ(frame.noteBars.size(), 2u);
  // At base 0 the earlier notes would be in view, so it is the cursor at index 4 that removes
  // them, leaving pitches 30 and 72.
  piece->staffIndex[0] = 4;
  frame = LayOutPianoRoll(piece.get(), g, 0, PianoRollOptions{}, clickIndex);
  EXPECT_EQ(frame.noteBars.size(), 2u) << "drawing starts at the staff cursor";
}

TEST(PianoRollFrameTest, BeatLinesAndBarNumbers) {
  auto piece = RollPiece();
  // The piece's first bar is shown as 5, so the downbeat four beats later reads 6.
  piece->barNumbering = 5;
  PianoRollGeometry g = PianoRollGeometryFor(1920, 1080);
  int32_t clickIndex = 0;
  PianoRollFrame frame = LayOutPianoRoll(piece.get(), g, 0, PianoRollOptions{}, clickIndex);
  // Visible: t(883) = -240 to t(125) = 22500: every beat of the piece.
  ASSERT_EQ(frame.beatLines.size(), 41u);
  EXPECT_EQ(frame.beatLines[0].y, g.rollBottom);
  EXPECT_TRUE(frame.beatLines[0].downbeat);
  EXPECT_EQ(frame.beatLines[0].barNumber, 5);
  EXPECT_FALSE(frame.beatLines[1].downbeat);
  EXPECT_TRUE(frame.beatLines[4].downbeat);
  EXPECT_EQ(frame.beatLines[4].barNumber, 6);
  EXPECT_EQ(frame.beatLines[4].y, RollY(2000, 0, 30, g.rollBottom));
  // Scrolled on, the cached index moves with the range, whatever it held.
  clickIndex = 40;
  frame = LayOutPianoRoll(piece.get(), g, 10000, PianoRollOptions{}, clickIndex);
  ASSERT_FALSE(frame.beatLines.empty());
  EXPECT_EQ(frame.beatLines[0].y, RollY(10000, 10000, 30, g.rollBottom));
  EXPECT_EQ(clickIndex, 19);
  EXPECT_FALSE(frame.barNumbersOnRight);
  // With both kinds of marker switched off, the bar numbers move to the right.
  PianoRollOptions bare;
  bare.showPerformanceMarkers = false;
  bare.showLoopPoints = false;
  EXPECT_TRUE(LayOutPianoRoll(piece.get(), g, 0, bare, clickIndex).barNumbersOnRight);
}

TEST(PianoRollFrameTest, WhichMarkersShow) {
  auto piece = RollPiece();
  // Three different markers share 2000, which fixes their order at equal times (rehearsal, special
  // signal, loop begin) and gives the stacking check below its material.
  piece->rehearsalPointsHandle = {2000, 8000};
  piece->specialSignalPointsHandle = {2000};
  piece->restoreTempoPointsHandle = {4000};
  piece->loopStartPoint = 2000;
  piece->loopEndPoint = 6000;
  PianoRollGeometry g = PianoRollGeometryFor(1920, 1080);
  using K = RollMarkerKind;
  struct Case {
    const char* name;
    PianoRollOptions options;
    std::vector<K> kinds;
  };
  // Most option sets copy the one before, so changes add up: the looping case also follows and
  // does not observe markers. Inserting a set in between changes those after it.
  PianoRollOptions resting;
  resting.specialSignalDefined = true;
  PianoRollOptions noSignal = resting;
  noSignal.specialSignalDefined = false;
  PianoRollOptions followingPerform = resting;
  followingPerform.playAndFollow = true;
  PianoRollOptions followingNoObserve = followingPerform;
  followingNoObserve.performObserveMarkers = false;
  PianoRollOptions followingLooping = followingNoObserve;
  followingLooping.loopOn = true;
  PianoRollOptions hidden = resting;
  hidden.showPerformanceMarkers = false;
  hidden.showLoopPoints = false;
  // While following, loop points show just when looping is on. Not observing markers drops the
  // special signal and tempo restore, but rehearsal marks stay.
  for (const Case& c : std::vector<Case>{
           {"resting",
            resting,
            {K::Rehearsal, K::SpecialSignal, K::LoopBegin, K::RestoreTempo, K::LoopEnd, K::Rehearsal}},
           {"no special signal",
            noSignal,
            {K::Rehearsal, K::LoopBegin, K::RestoreTempo, K::LoopEnd, K::Rehearsal}},
           {"perform observing",
            followingPerform,
            {K::Rehearsal, K::SpecialSignal, K::RestoreTempo, K::Rehearsal}},
           {"perform not observing", followingNoObserve, {K::Rehearsal, K::Rehearsal}},
           {"following a loop", followingLooping, {K::Rehearsal, K::LoopBegin, K::LoopEnd, K::Rehearsal}},
           {"all off", hidden, {}}}) {
    int32_t clickIndex = 0;
    PianoRollFrame frame = LayOutPianoRoll(piece.get(), g, 0, c.options, clickIndex);
    std::vector<K> kinds;
    for (const RollMarker& m : frame.markers) kinds.push_back(m.kind);
    EXPECT_EQ(kinds, c.kinds) << c.name;
  }
  // Markers at one time stand side by side, one stacking step apart, above their time's y.
  for (int scale : {0, 1, 2}) {
    // Changing this set is harmless by now, as the table above holds its own copies.
    resting.scale = scale;
    int32_t clickIndex = 0;
    PianoRollFrame frame = LayOutPianoRoll(piece.get(), g, 0, resting, clickIndex);
    ASSERT_GE(frame.markers.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(frame.markers[i].x, kMarkerLeft + i * MarkerStackStep(scale));
      EXPECT_EQ(frame.markers[i].y,
                RollY(2000, 0, ScaleMsPerPixel(scale), g.rollBottom) - MarkerRaise(scale));
    }
    // The marker at 4000 starts again at the left, since stacking counts only within one time.
    EXPECT_EQ(frame.markers[3].x, kMarkerLeft);
    EXPECT_EQ(frame.markers[0].letter, 'A');
  }
}

TEST(PianoRollFrameTest, RangeShading) {
  PianoRollGeometry g = PianoRollGeometryFor(1920, 1080);
  PianoRollOptions options;
  int32_t clickIndex = 0;
  // With the default range nothing is shaded. Shading needs no piece, so a null one is enough
  // here.
  EXPECT_TRUE(LayOutPianoRoll(nullptr, g, 0, options, clickIndex).shading.empty());
  // A 61-key keyboard, C2 to C7.
  options.lowestNote = 36;
  options.highestNote = 96;
  PianoRollFrame frame = LayOutPianoRoll(nullptr, g, 0, options, clickIndex);
  ASSERT_EQ(frame.shading.size(), 2u);
  // The upper range comes first. Its left edge is one pixel before the column of 97, the first
  // pitch out of reach: 746 - 1 = 745.
  EXPECT_EQ(frame.shading[0].left, NoteColumnX(97) - 1);
  EXPECT_EQ(frame.shading[0].right, kGridRight);
  EXPECT_EQ(frame.shading[1].left, kGridLeft);
  // The lower range stops one pixel before the lowest playable column: 178 - 1 = 177.
  EXPECT_EQ(frame.shading[1].right, NoteColumnX(36) - 1);
  EXPECT_LE(NoteColumnX(96) + kNoteBarWidth, frame.shading[0].left) << "C7's own column stays clear";
  EXPECT_TRUE(frame.noteBars.empty());
}

TEST(PianoRollClicks, TimeUnderAPoint) {
  auto piece = RollPiece();
  PianoRollGeometry g = PianoRollGeometryFor(1920, 1080);
  struct Case {
    int x, y;
    int32_t time;
  };
  // The left edge 514 counts and the right edge 1406 does not; row 875 already belongs to the
  // keyboard. Clicks are taken up to y 116, 13 pixels above rollTop, and that row gives 23770,
  // later than the piece's end at 20000, so the result is not limited to the piece.
  for (auto [x, y, time] : std::vector<Case>{{600, 116, 1000 + 30 * (875 - 116)},
                                             {600, 874, 1030},
                                             {600, 875, -1},
                                             {600, 115, -1},
                                             {513, 500, -1},
                                             {514, 500, 1000 + 30 * 375},
                                             {1405, 500, 1000 + 30 * 375},
                                             {1406, 500, -1}}) {
    EXPECT_EQ(FindTimeFromPianoRollClick(piece.get(), g, 1000, 30, x, y), time) << x << "," << y;
  }
  EXPECT_EQ(FindTimeFromPianoRollClick(nullptr, g, 1000, 30, 600, 500), -1);
}

TEST(PianoRollPaging, Limits) {
  auto piece = RollPiece();
  piece->endTime = 100000;
  PianoRollGeometry g = PianoRollGeometryFor(1920, 1080);
  const int32_t height = 30 * (875 - 116);  // one roll height at the small scale: 22770 ms
  struct Case {
    int32_t end, base, ahead, back;
  };
  // Paging moves one roll height but stops at the ends: from 5000 ahead would be 27770, so a piece
  // ending at 10000 gives 10000, and back gives 0. Already standing at the limit gives -1, which
  // tells the caller there is nowhere to go.
  for (auto [end, base, ahead, back] : std::vector<Case>{{100000, 0, height, -1},
                                                         {100000, 30000, 30000 + height, 30000 - height},
                                                         {100000, 5000, 5000 + height, 0},
                                                         {10000, 5000, 10000, 0},
                                                         {10000, 10000, -1, 0}}) {
    piece->endTime = end;
    EXPECT_EQ(PianoRollPageAheadTime(*piece, g, base, 30), ahead) << "base " << base;
    EXPECT_EQ(PianoRollPageBackTime(g, base, 30), back) << "base " << base;
  }
  // Scrolling counts whole pixels: 59 ms makes one step of 30 and 29 ms none, while a position 60
  // ms behind the base gives two steps back.
  EXPECT_EQ(PianoRollScrollSteps(1059, 1000, 30), 1);
  EXPECT_EQ(PianoRollScrollSteps(1029, 1000, 30), 0);
  EXPECT_EQ(PianoRollScrollSteps(940, 1000, 30), -2);
}

}  // namespace
