#include <gtest/gtest.h>

#include "LayoutFixture.h"
#include "notation/LayoutPass.h"

namespace {

TEST(MarkerPlacement, TrackMatch) {
  struct Case {
    int32_t m0, m1, upper, lower;
    int placement;
  } cases[] = {
      {-1, -1, 3, 5, MarkerPlacement::AboveUpper},  // for no track: above the music
      {3, -1, 3, 5, MarkerPlacement::AboveUpper},
      {5, -1, 3, 5, MarkerPlacement::BelowLower},
      {7, -1, 3, 5, 0},
      {3, 5, 3, 5, MarkerPlacement::BelowUpper},  // both staffs: between them
      {5, 3, 3, 5, MarkerPlacement::BelowUpper},
      {3, 7, 3, 5, 0},
      {-1, 3, 3, 5, 0},  // logged as unexpected
      {3, 5, 3, -1, 0},  // one staff: a two-track marker has no place
  };
  for (const Case& c : cases)
    EXPECT_EQ(trackMatch(c.m0, c.m1, c.upper, c.lower), c.placement) << c.m0 << "," << c.m1;
}

const NotationEvent* MarkerOf(const NotationLayout& layout, int32_t kind) {
  for (const NotationEvent& e : layout.sgEventHandle)
    if (e.kind == NotationKind::Marker && (e.data >> 16) == kind) return &e;
  return nullptr;
}

TEST(MarkerPlacement, StackingAboveAndBelowTheStaff) {
  // Quarter notes around the middle of the treble staff; at time 0 a fingering, a text comment, a
  // staccato and a dynamic.
  auto piece = PieceBuilder::AsLoaded(1)
                   .meter(0, 4, 2)
                   .note(0, 0, 500, 67)
                   .note(0, 500, 1000, 69)
                   .note(0, 1000, 2000, 71)
                   .marker(0, 0, MarkerKind::TextComment, {0, -1, 0})
                   .marker(0, 0, MarkerKind::Fingering, {0, -1, 3})
                   .marker(0, 0, MarkerKind::Articulation, {0, -1, 1})
                   .marker(0, 0, MarkerKind::Dynamic, {0, -1, 4})
                   .marker(500, 0, MarkerKind::Articulation, {0, -1, 4})
                   .build();
  piece->markerList->text = "dolce";
  const NotationLayout layout = LayOut(*piece);
  const NotationSizeTable& t = NotationSize(0);
  const NotationEvent* text = MarkerOf(layout, MarkerKind::TextComment);
  const NotationEvent* finger = MarkerOf(layout, MarkerKind::Fingering);
  const NotationEvent* dynamic = MarkerOf(layout, MarkerKind::Dynamic);
  ASSERT_TRUE(text && finger && dynamic);
  EXPECT_EQ(text->text, "dolce");
  EXPECT_EQ(finger->flags & NotationFlag::MarkerPlacementMask, MarkerPlacement::AboveUpper);
  EXPECT_EQ(dynamic->flags & NotationFlag::MarkerPlacementMask, MarkerPlacement::BelowUpper);  // one staff
  // The fingering stands next to what the chord needs (the G's stem reaches two steps above the
  // staff), the text comment outside it.
  EXPECT_EQ(finger->markerPosition, 2 * t.staffStep + finger->markerHeight);
  EXPECT_EQ(text->markerPosition, finger->markerPosition + text->markerHeight);
  EXPECT_GE(finger->markerHeight, t.markerHeightAllowance);
  // The staccato goes to the notehead side: the G's stem is up, so below the staff, after the dynamic.
  const NotationEvent* staccato = nullptr;
  const NotationEvent* fermata = nullptr;
  for (const NotationEvent& e : layout.sgEventHandle) {
    if (e.kind != NotationKind::Marker || (e.data >> 16) != MarkerKind::Articulation) continue;
    ((e.data & 0x7fff) == 0 ? staccato : fermata) = &e;
  }
  ASSERT_TRUE(staccato && fermata);
  EXPECT_EQ(staccato->flags & NotationFlag::MarkerPlacementMask, MarkerPlacement::BelowUpper);
  EXPECT_EQ(dynamic->markerPosition, t.markerBelowGap);
  EXPECT_EQ(staccato->markerPosition, dynamic->markerHeight + t.markerBelowGap);
  // A fermata stands above the upper staff.
  EXPECT_EQ(fermata->flags & NotationFlag::MarkerPlacementMask, MarkerPlacement::AboveUpper);
  // The vertical room of the page holds the tallest stack.
  const NotationVerticalMetrics v = ComputeNotationVerticalMetrics(layout, NotationPanels{}, 800);
  EXPECT_EQ(v.aboveUpper, text->markerPosition);
  EXPECT_EQ(v.belowUpper, dynamic->markerHeight + staccato->markerHeight);
}

TEST(MarkerPlacement, GeneralMarkersFollowTheSettings) {
  auto piece = PieceBuilder::AsLoaded(1).meter(0, 4, 2).note(0, 0, 2000, 72).build();
  piece->rehearsalPointsHandle = {0};
  piece->restoreTempoPointsHandle = {500};
  piece->loopStartPoint = 0;
  piece->loopEndPoint = 1000;
  SetRightLeftHands(piece.get());
  for (bool shown : {true, false}) {
    NotationOptions options;
    options.showPerformanceMarkers = options.showRehearsalPoints = options.showLoopRegion = shown;
    NotationLayout layout;
    ASSERT_TRUE(LayOutNotationBars(*piece, options, layout));
    EXPECT_EQ(MarkerOf(layout, MarkerKind::RehearsalPoint) != nullptr, shown);
    EXPECT_EQ(MarkerOf(layout, MarkerKind::RestoreTempo) != nullptr, shown);
    EXPECT_EQ(MarkerOf(layout, MarkerKind::LoopBegin) != nullptr, shown);
    if (!shown) continue;
    EXPECT_EQ(MarkerOf(layout, MarkerKind::RehearsalPoint)->data & 0x7fff, 1);  // its number
    EXPECT_EQ(MarkerOf(layout, MarkerKind::LoopEnd)->time, 999);  // a millisecond before the end
    EXPECT_EQ(MarkerOf(layout, MarkerKind::LoopBegin)->extra, MarkerClass::LoopBegin);
  }
  // The piece's own marker list is left as it was: the general markers were for the layout only.
  for (const SVRMarker* m = piece->markerList.get(); m; m = m->next.get()) {
    EXPECT_NE(m->kind, MarkerKind::RehearsalPoint);
    EXPECT_NE(m->kind, MarkerKind::RestoreTempo);
    EXPECT_NE(m->kind, MarkerKind::LoopBegin);
  }
}

TEST(MarkerPlacement, AClefChangeTurnsTheStaffAndTakesRoom) {
  auto piece = PieceBuilder::AsLoaded(1)
                   .meter(0, 4, 2)
                   .note(0, 0, 500, 72)
                   .note(0, 500, 1000, 48)
                   .note(0, 1000, 1500, 76)
                   .note(0, 1500, 2000, 79)
                   .marker(500, 1000, MarkerKind::BassClef, {0, -1})
                   .marker(1000, -1, MarkerKind::BassClef, {0, -1})
                   .build();
  const NotationLayout layout = LayOut(*piece);
  ASSERT_EQ(layout.staffType, 1);
  const auto chords = EventsOfKind(layout, NotationKind::Chord);
  ASSERT_EQ(chords.size(), 4u);
  EXPECT_FALSE(NoteOf(layout, *chords[0]).flags & NoteFlag::BassClef);
  EXPECT_TRUE(NoteOf(layout, *chords[1]).flags & NoteFlag::BassClef);
  EXPECT_EQ(NoteOf(layout, *chords[1]).position,
            StaffPositionOf(SpellPitch(48, TonicOf({}), false, -2).step, true));
  EXPECT_FALSE(NoteOf(layout, *chords[2]).flags & NoteFlag::BassClef);  // the region has ended
  const NotationEvent* clef = MarkerOf(layout, MarkerKind::BassClef);
  ASSERT_TRUE(clef);
  const BuiltInNotationMetrics metrics;
  EXPECT_EQ(clef->width, metrics.GlyphWidth(0, NotationGlyph::BassClef) + NotationSize(0).clefChangeExtra);
}

}  // namespace
