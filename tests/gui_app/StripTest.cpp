// The control strip: its geometry, the sliders' arithmetic and read-outs, hit testing, press
// tracking and what its buttons drive.
#include <gtest/gtest.h>

#include "GuiFixture.h"
#include "StripGeometry.h"
#include "platform/MacWinLib.h"
#include "playback/PlayClock.h"
#include "playback/StripActions.h"

TEST(StripGeometry, ButtonsFollowTheirWidthsAndGapsAndTheRightGroupEndsSevenPixelsBeforeTheEdge) {
  for (int width : {945, 1200, 600}) {
    SCOPED_TRACE(width);
    const StripLayout layout(width);
    EXPECT_EQ(layout.button(0), (StripRect{7, 5, 41, 41}));
    EXPECT_EQ(layout.button(1).left, 41);
    // The sum is 140. Right edges are exclusive, so a neighbour without a gap starts at exactly
    // the right edge of the button before it.
    EXPECT_EQ(layout.button(4).left, 7 + 34 + 31 + 31 + 31 + 6);  // after Fast Forward's gap
    EXPECT_EQ(layout.button(7).left, layout.button(6).right + 8);
    EXPECT_EQ(layout.button(21).right, width - 7);
    EXPECT_EQ(layout.button(20).right, layout.button(21).left);
    EXPECT_EQ(layout.button(19).right + 20, layout.button(20).left);
    // The location track keeps its place at every width, while the other two are tied to the right
    // edge and stay 127 pixels wide.
    EXPECT_EQ(layout.track(kLocationSlider), (StripRect{12, 53, 453, 73}));
    EXPECT_EQ(layout.track(kVolumeSlider), (StripRect{width - 257, 78, width - 130, 98}));
    EXPECT_EQ(layout.track(kTempoSlider), (StripRect{width - 257, 53, width - 130, 73}));
  }
}

TEST(StripGeometry, NarrowStripsOverlapButHitTestInIndexOrder) {
  const StripLayout layout(600);
  const StripRect& b = layout.button(16);
  int overlaps = 0;
  for (int x = b.left; x < b.right; ++x) {
    // Works out the expected answer independently: the lowest button index whose rectangle
    // contains the point.
    int first = -1;
    for (int i = 0; i < kNumberOfStripButtons && first < 0; ++i)
      if (layout.button(i).contains(x, 20)) first = i;
    const StripHit hit = HitTestStrip(layout, {0, 0, 0}, x, 20);
    ASSERT_EQ(hit.kind, StripHit::kButton);
    EXPECT_EQ(hit.index, first) << x;
    // Adds one for each pixel of button 16 where an earlier button wins. Without such pixels the
    // test would pass without having tried an overlap.
    overlaps += first < 16;
  }
  EXPECT_GT(overlaps, 0);  // the right group does overlap the others here
}

TEST(StripGeometry, SliderArithmetic) {
  // The width is 453 - 12. The thumb takes 25 pixels of it, which leaves offsets from 0 to 416, so
  // the middle of a piece lies at 208.
  const int w = 441;  // the location track
  EXPECT_EQ(LocationThumbOffset(1000, 0, w), 0);
  EXPECT_EQ(LocationThumbOffset(1000, 1000, w), 416);
  EXPECT_EQ(LocationThumbOffset(1000, 500, w), 208);
  // A piece of length zero must not lead to a division by zero; the thumb rests at the left.
  EXPECT_EQ(LocationThumbOffset(0, 0, w), 0);
  // A long piece (four hours) would overflow 32-bit arithmetic: the thumb still lies in proportion.
  const int32_t fourHours = 4 * 3600 * 1000;
  // The product 7,200,000 * 416 is 2,995,200,000, above the 32-bit signed limit of 2,147,483,647.
  EXPECT_EQ(LocationThumbOffset(fourHours, fourHours / 2, w), 208);
  EXPECT_EQ(LocationThumbOffset(fourHours, fourHours, w), 416);
  // Volume 0..512 over the 127-pixel track, tempo 0..2.0.
  EXPECT_EQ(VolumeThumbOffset(256, 127), 51);
  EXPECT_EQ(VolumeThumbOffset(512, 127), 102);
  EXPECT_EQ(TempoThumbOffset(0x10000, 127), 51);
  EXPECT_EQ(TempoThumbOffset(0x30000, 127), 102);  // above 2.0 stays at the end

  const StripRect tempo{100, 53, 227, 73};
  // Positions beyond either end are held at the end: 0 on the left and 0x10000, a whole in 16.16
  // fixed point, on the right.
  EXPECT_EQ(TrackFraction(tempo, 0), 0);
  EXPECT_EQ(TrackFraction(tempo, 1000), 0x10000);
  EXPECT_EQ(TempoFromFraction(TrackFraction(tempo, tempo.left)), 328);  // about 1 %, not 0
  EXPECT_EQ(VolumeFromFraction(TrackFraction(tempo, tempo.right)), 512);
  EXPECT_EQ(LocationFromFraction(10000, 0x8000), 5000);

  EXPECT_EQ(VolumePercent(256), 100);
  EXPECT_EQ(VolumePercent(512), 200);
  EXPECT_EQ(TempoPercent(0x10000), 100);
  // 328 of 65536 is 0.5005 per cent, which the read-out turns into 1, so the slowest tempo does
  // not show as 0%.
  EXPECT_EQ(TempoPercent(328), 1);
}

TEST(StripGeometry, BeatsPerMinuteOverThreeBeatsAndOnShortGrids) {
  std::vector<ClickEntry> grid;
  // Nine beats 500 ms apart in bars of four. Three beats take 1500 ms, and 3 * 60000 / 1500 gives
  // the 120 expected below.
  for (int i = 0; i < 9; ++i)
    grid.push_back({i * 500, static_cast<int16_t>(1 + i / 4), static_cast<int16_t>(1 + i % 4), 0});
  EXPECT_EQ(BeatsPerMinute(grid, 4, 0x10000, 1.0), 120);
  EXPECT_EQ(BeatsPerMinute(grid, 0, 0x10000, 1.0), 120);  // the beat is held at 1 ... n - 3
  // Index 8 is past the last usable one and is held at 6, and half tempo then turns 120 into 60.
  EXPECT_EQ(BeatsPerMinute(grid, 8, 0x8000, 1.0), 60);
  EXPECT_EQ(BeatsPerMinute(grid, 4, 0x10000, 1.5), 180);
  // Fewer than four entries: the beats there are, never past the grid.
  for (int n : {3, 2}) {
    SCOPED_TRACE(n);
    std::vector<ClickEntry> shortGrid(grid.begin(), grid.begin() + n);
    EXPECT_EQ(BeatsPerMinute(shortGrid, 0, 0x10000, 1.0), 120);
    EXPECT_EQ(BeatsPerMinute(shortGrid, n - 1, 0x10000, 1.0), 120);
  }
  // A single entry has no interval to measure, which is reported as -1.
  EXPECT_EQ(BeatsPerMinute(std::vector<ClickEntry>(grid.begin(), grid.begin() + 1), 0, 0x10000, 1.0), -1);
}

class StripTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // A failure here keeps the test body from running, so the tests can use gPiece without
    // checking it.
    ASSERT_EQ(OpenTheFile(smallPiece()), 0);
    CurrentWindow()->resize(1200, 700);
    // The strip is sized directly as well, because a window that is not shown need not have laid
    // out its children yet.
    strip().resize(1200, kStripHeight);
    // Brings the button conditions up to date with the opened piece; press ignores buttons that
    // are still disabled.
    ManageMenusAndButtons();
  }
  QPoint centre(int button) {
    const StripRect& r = strip().layout().button(button);
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
};

TEST_F(StripTest, PressTrackingShowsThePressAndActsOnReleaseInside) {
  StripWidget& s = strip();
  ASSERT_EQ(s.buttonCondition(4), kButtonUp);
  s.press(centre(4), Qt::NoModifier, false);
  EXPECT_TRUE(s.tracking());
  EXPECT_EQ(s.buttonCondition(4), kButtonPressed);
  // The point lies below the buttons, right of the location track and left of the other two
  // sliders, so it hits nothing at this width.
  s.move(QPoint(600, 90));  // off the button
  EXPECT_EQ(s.buttonCondition(4), kButtonUp);
  s.move(centre(4));
  EXPECT_EQ(s.buttonCondition(4), kButtonPressed);
  // Pressing and moving back must not start anything; the action belongs to the release.
  EXPECT_EQ(gAction.load(), Resting);
  s.release(centre(4));
  EXPECT_FALSE(s.tracking());
  EXPECT_EQ(gAction.load(), PlayingDumb);
  RunIdleLoopFor(1200);
  EXPECT_GT(noteOnsSent(), 2);  // Play File is heard on output A
  // Stop from the strip.
  s.press(centre(1), Qt::NoModifier, false);
  s.release(centre(1));
  EXPECT_EQ(gAction.load(), Resting);
}

TEST_F(StripTest, ReleaseOutsideTheButtonDoesNothingAndDisabledButtonsIgnoreClicks) {
  StripWidget& s = strip();
  s.press(centre(4), Qt::NoModifier, false);
  s.release(QPoint(600, 90));
  EXPECT_EQ(gAction.load(), Resting);
  ASSERT_EQ(s.buttonCondition(1), kButtonDisabled);  // Stop while resting
  s.press(centre(1), Qt::NoModifier, false);
  EXPECT_FALSE(s.tracking());
  EXPECT_EQ(s.buttonCondition(1), kButtonDisabled);
}

TEST_F(StripTest, AltWithALeftClickCountsAsTheOptionKey) {
  strip().press(centre(5), Qt::AltModifier, false);
  EXPECT_TRUE(gOptionKeyWithMouse);
  strip().release(QPoint(600, 90));
  strip().press(centre(4), Qt::ShiftModifier, false);
  // The flags describe the latest press only, so a press with Shift has to clear the option flag
  // left by the one before. Both releases fall outside the buttons and start nothing.
  EXPECT_FALSE(gOptionKeyWithMouse);
  EXPECT_TRUE(gShiftKeyWithMouse);
  strip().release(QPoint(600, 90));
}

TEST_F(StripTest, TogglesAndModesFromTheButtons) {
  StripWidget& s = strip();
  for (int button : {7, 8, 9}) {
    s.press(centre(button), Qt::NoModifier, false);
    s.release(centre(button));
  }
  EXPECT_TRUE(gGlobalSettings.loopOn);
  EXPECT_TRUE(gGlobalSettings.metronomeOn);
  EXPECT_TRUE(gGlobalSettings.muteAccompaniment);
  EXPECT_EQ(s.buttonCondition(8), kButtonOn);
  EXPECT_EQ(s.buttonCondition(9), kButtonOn);
  // Mute switched the accompaniment (not the solo track) off, and back on.
  EXPECT_FALSE(gPiece->trackDataHandle[gPiece->displayTrack[0] == 0 ? 1 : 0].play);
  s.press(centre(9), Qt::NoModifier, false);
  s.release(centre(9));
  for (const TrackData& t : gPiece->trackDataHandle) EXPECT_TRUE(t.play);
  // Learn mode, then a click on the mode in force does nothing.
  s.press(centre(13), Qt::NoModifier, false);
  s.release(centre(13));
  EXPECT_EQ(gGlobalSettings.followingMode, 0);
  EXPECT_EQ(s.buttonCondition(13), kButtonOn);
  s.press(centre(13), Qt::NoModifier, false);
  // The press on the active mode is not tracked at all, so no release is needed afterwards.
  EXPECT_FALSE(s.tracking());
}

TEST_F(StripTest, SliderClicksAndDoubleClicks) {
  StripWidget& s = strip();
  const StripRect tempo = s.layout().track(kTempoSlider);
  s.press(QPoint(tempo.left + 1, tempo.top + 5), Qt::NoModifier, false);
  s.release(QPoint(tempo.left + 1, tempo.top + 5));
  // One pixel inside the left end still gives the minimum of 328 and not zero.
  EXPECT_EQ(PieceTempo(*gPiece), 328);
  EXPECT_EQ(s.readoutText(1), "1%");
  const StripRect volume = s.layout().track(kVolumeSlider);
  s.press(QPoint(volume.right - 1, volume.top + 5), Qt::NoModifier, false);
  s.release(QPoint(volume.right - 1, volume.top + 5));
  EXPECT_EQ(gPiece->volume, 512);
  EXPECT_EQ(s.readoutText(0), "200%");
  // Double-click the volume thumb: back to 100 %.
  const StripRect thumb = s.layout().thumb(kVolumeSlider, s.thumbOffset(kVolumeSlider));
  s.press(QPoint(thumb.left + 5, thumb.top + 5), Qt::NoModifier, true);
  EXPECT_EQ(gPiece->volume, 256);
  // A click on the location track goes there, and the thumb follows a drag.
  const StripRect location = s.layout().track(kLocationSlider);
  const int middle = (location.left + location.right) / 2;
  s.press(QPoint(middle, location.top + 5), Qt::NoModifier, false);
  // A pixel covers several milliseconds, so a deviation of up to 2 per cent of the piece is
  // allowed.
  EXPECT_NEAR(gMusicTime.load(), gPiece->endTime / 2, gPiece->endTime / 50);
  s.move(QPoint(location.left, location.top + 5));
  EXPECT_EQ(gMusicTime.load(), 0);
  s.move(QPoint(middle, location.top + 200));  // outside the escape area: back where the drag began
  // The drag returns to the time the press had set, the middle, and not to 0 where the last move
  // had put it.
  EXPECT_NEAR(gMusicTime.load(), gPiece->endTime / 2, gPiece->endTime / 50);
  s.release(QPoint(middle, location.top + 200));
}

TEST_F(StripTest, DoubleClickOnRewindGoesToTheStart) {
  SetMusicTime(3000, false);
  // Rewind is disabled at the start of a piece, so the buttons must learn of the new position
  // before the press.
  ManageMenusAndButtons();
  strip().press(centre(0), Qt::NoModifier, false);
  strip().release(centre(0));
  // A double click arrives as a full click followed by a second press with the double flag, and
  // the test repeats that order.
  strip().press(centre(0), Qt::NoModifier, true);
  strip().release(centre(0));
  EXPECT_EQ(gMusicTime.load(), 0);
  EXPECT_EQ(gAction.load(), Resting);
}

TEST_F(StripTest, ReadoutsShowTheCounterTitleAndTempo) {
  SetMusicTime(2250, true);  // bar 2, between beats 1 and 2
  strip().updateLocation();
  // Bar 2 begins at 2000 and its second beat at 2500. At 2250 the counter still shows beat 1, and
  // the plus marks the position between beats.
  EXPECT_EQ(strip().readoutText(3), "2 1+");
  EXPECT_EQ(strip().readoutText(2), "120 bpm");
  EXPECT_EQ(strip().readoutText(4), "Small Piece");
}

TEST_F(StripTest, HoldingPreviewPlaysWhileOnTheButtonAndReturnsWhereThePressBegan) {
  SetMusicTime(1000, false);
  ManageMenusAndButtons();
  StripWidget& s = strip();
  s.press(centre(6), Qt::NoModifier, false);
  EXPECT_EQ(gAction.load(), Previewing);
  EXPECT_TRUE(gPreviewingOnAndOff);
  RunIdleLoopFor(300);
  const int heard = noteOnsSent();
  EXPECT_GT(heard, 0);
  s.move(QPoint(600, 90));  // off the button: stops at once
  EXPECT_EQ(gAction.load(), Resting);
  s.move(centre(6));  // back on: plays again
  EXPECT_EQ(gAction.load(), Previewing);
  RunIdleLoopFor(300);
  s.release(centre(6));
  EXPECT_EQ(gAction.load(), Resting);
  // The flag covers the whole press, including the time off the button, and falls only with the
  // release.
  EXPECT_FALSE(gPreviewingOnAndOff);
  // About 600 ms were played in two stretches, yet the position is again the one from before the
  // press.
  EXPECT_EQ(gMusicTime.load(), 1000);
}
