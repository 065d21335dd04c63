// Page following and hit testing over the example piece laid out two lines to a page: the page-turn
// states driven by music times, a simulated play through the piece that turns every page before
// the music of the page's last line ends, and points of the page mapped to times, chords and notes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/Settings.h"
#include "notation/NotationPaging.h"
#include "notation/NotationView.h"
#include "piece/LoadFile.h"
#include "shared/StaffNotes.h"

namespace {

constexpr int kResting = 0, kPlayingDumb = 3;

// Googletest builds a new fixture for each test, so the piece, the view and the window are set up
// afresh and no test depends on another's page state.
class NotationPaging : public ::testing::Test {
 protected:
  // The layout is made twice: the first pass only yields the line pitch and the fixed height, from
  // which the window height for exactly two lines is worked out. A failed ASSERT in here keeps the
  // test body from running.
  void SetUp() override {
    const std::string file = std::string(SONAVERDE_SOURCE_DIR) + "/examples/ode-to-joy.mid";
    ASSERT_EQ(
        LoadStandardMidiFile(FileSpec::ForPath(file), piece_, [](const std::string&) { return true; }).code,
        kLoadOk);
    piece_->sendConcludingMidi = false;
    ASSERT_TRUE(BuildScoreStaffNotes(*piece_));
    settings_.showKeyboard = false;
    settings_.notationSize = 2;  // large: the example takes several lines
    window_.clientWidth = 1000;
    window_.clientHeight = 600;
    ASSERT_TRUE(view_.SetUpNotation(piece_.get(), settings_, window_));
    // Two lines to a page.
    const NotationVerticalMetrics& v = view_.layout().vertical;
    // The 5 spare pixels are meant to be too few for a third line. v refers into the view's own
    // layout, so it is read here, before the next SetUpNotation lays the piece out again.
    window_.clientHeight = v.fixedHeight + 2 * v.linePitch + 5;
    ASSERT_TRUE(view_.SetUpNotation(piece_.get(), settings_, window_));
    ASSERT_EQ(layout().vertical.linesPerPage, 2);
    ASSERT_GE(layout().sgLineHandle.size(), 4u);
  }
  const NotationLayout& layout() const { return view_.layout(); }
  // The index is not checked, so callers must pass a line that exists.
  int32_t LineStart(int line) const { return layout().sgLineHandle[static_cast<size_t>(line)].time; }

  std::unique_ptr<Piece> piece_;
  GlobalSettings settings_;
  NotationWindow window_;
  NotationView view_;
};

// The rows run in order on one state, and each starts from what the row before left behind. The
// reveal, for instance, starts at l1 + 1 only because the row at l1 has already begun the turn. A
// row moved or removed changes what the later ones should expect.
TEST_F(NotationPaging, TurnStatesFollowTheMusicTime) {
  const int bottom = layout().vertical.pageBottom;
  const int32_t l1 = LineStart(1), l2 = LineStart(2);
  // The boundary one millisecond into the page's last line. The factor 2 makes the reveal finish
  // in half the line's time. With a band of 500 pixels and a line of 4000 ms, 500 * 2 / 4000
  // truncates to 0, so the boundary is still at the header; with a line of 800 ms it would be 1
  // pixel lower. The product is formed in 64 bits before the division.
  const int revealAfterOne =
      static_cast<int>(static_cast<int64_t>(bottom - kNotationHeaderBottom) * 2 / (l2 - l1)) +
      kNotationHeaderBottom;
  struct Row {
    const char* what;
    int32_t time;
    int action;
    bool turnBlocked;
    int firstLine;
    bool turnUnderWay, revealing;
    int boundaryBottom;  // -2: not checked
    bool invalidateMusic;
  };
  // In the halfway row the extra millisecond makes up for the truncated half: a line of 4001 ms
  // gives 2000 + 1, and twice 2001 is past 4001. The boundary expected there is the page bottom
  // itself, so the reveal must stop at it and not run on.
  const Row rows[] = {
      {"at rest on the first page", 0, kResting, false, 0, false, false, -1, false},
      {"playing the first line", l1 - 1, kPlayingDumb, false, 0, false, false, -1, false},
      {"the page's last line is reached: the turn begins", l1, kPlayingDumb, false, 0, true, false, -2,
       false},
      {"the reveal starts from the header", l1 + 1, kPlayingDumb, false, 0, true, true, revealAfterOne,
       false},
      {"halfway through the last line the new page is complete", l1 + (l2 - l1) / 2 + 1, kPlayingDumb, false,
       0, true, true, bottom, false},
      {"a jump back before the last line cancels the reveal", l1 - 10, kPlayingDumb, false, 0, false, false,
       -1, true},
      {"with the loop ending on this page no turn starts", l1 + 5, kPlayingDumb, true, 0, false, false, -1,
       false},
      {"playing into the next page shows it", l2, kPlayingDumb, false, 2, false, false, -1, true},
      {"resting at the start goes back to the first page", 0, kResting, false, 0, false, false, -1, true},
  };
  NotationPageState state;
  for (const Row& row : rows) {
    NotationMonitorInput input;
    input.musicTime = row.time;
    input.action = row.action;
    input.turnBlocked = row.turnBlocked;
    const NotationMonitorResult result = MonitorNotation(layout(), state, input);
    EXPECT_EQ(state.gFirstLine, row.firstLine) << row.what;
    EXPECT_EQ(state.turnUnderWay, row.turnUnderWay) << row.what;
    EXPECT_EQ(state.revealing, row.revealing) << row.what;
    // The boundary is compared only while a reveal is running, so the -1 in the resting rows is
    // not tested.
    if (row.boundaryBottom != -2 && row.revealing) {
      EXPECT_EQ(state.boundaryBottom, row.boundaryBottom) << row.what;
    }
    EXPECT_EQ(result.invalidateMusic, row.invalidateMusic) << row.what;
    EXPECT_EQ(state.currentBar, NotationBarOfTime(layout(), row.time)) << row.what;
    // The call that begins a turn reports the whole band from the header to the page bottom, one
    // call before the reveal moves.
    if (row.turnUnderWay && !row.revealing) {
      EXPECT_EQ(result.bandTop, kNotationHeaderBottom) << row.what;
      EXPECT_EQ(result.bandBottom, bottom) << row.what;
    }
  }
}

// The state is filled in by hand as a page command would leave it: the half page shown and the
// first line kept. A single call of the monitor at rest then has to place the boundary.
TEST_F(NotationPaging, HalfPageAtRestStandsAtThePageBottom) {
  NotationPageState state;
  state.halfPageShown = true;
  state.firstLineKept = true;
  NotationMonitorInput input;
  const NotationMonitorResult result = MonitorNotation(layout(), state, input);
  EXPECT_TRUE(result.invalidateMusic);
  EXPECT_EQ(state.boundaryBottom, layout().vertical.pageBottom);
  // A click above the boundary reaches the next page's line in that slot.
  const NotationVerticalMetrics& v = layout().vertical;
  const NotationHit hit =
      FindTimeFromNotationClick(layout(), state, layout().leftMargin + 40, v.firstStaffTop + 8);
  EXPECT_EQ(hit.line, 2);
}

// A play through the piece in 10 ms steps: each page's reveal is complete before the music of its
// last line ends, and the page shown always holds the music.
TEST_F(NotationPaging, SimulatedPlayTurnsEveryPageBeforeItsLastLineEnds) {
  NotationPageState state;
  const int lines = static_cast<int>(layout().sgLineHandle.size());
  std::vector<int32_t> completed(static_cast<size_t>(lines), -1);
  const int32_t end = NotationLastEventTime(layout());
  for (int32_t t = 0; t <= end; t += 10) {
    NotationMonitorInput input;
    input.musicTime = t;
    input.action = kPlayingDumb;
    MonitorNotation(layout(), state, input);
    const int line = NotationLineOfTime(layout(), t);
    // With two lines to a page, the line being played must be the page's first line or the one
    // after it.
    ASSERT_GE(line, state.gFirstLine) << t;
    ASSERT_LT(line, state.gFirstLine + 2) << t;
    if (state.revealing && state.boundaryBottom == layout().vertical.pageBottom &&
        completed[static_cast<size_t>(state.gFirstLine)] < 0)
      completed[static_cast<size_t>(state.gFirstLine)] = t;
  }
  // The last page has nothing to turn to and is left out. With five lines, the pages at 0 and 2
  // are checked; with four, only the page at 0.
  for (int first = 0; first + 2 < lines; first += 2) {
    ASSERT_GE(completed[static_cast<size_t>(first)], 0) << "page at line " << first << " never turned";
    EXPECT_LT(completed[static_cast<size_t>(first)], LineStart(first + 2)) << "page at line " << first;
    // The reveal must not be complete too early either, while the page's first line is still being
    // played.
    EXPECT_GE(completed[static_cast<size_t>(first)], LineStart(first + 1)) << "page at line " << first;
  }
}

// Works backwards from the layout: it computes the point where each chord of the first page is
// drawn, clicks there, and expects the same event, note and time to come back.
TEST_F(NotationPaging, PointsOfThePageMapToTimeChordAndNote) {
  NotationPageState state;
  const NotationVerticalMetrics& v = layout().vertical;
  const auto& events = layout().sgEventHandle;
  int chords = 0;
  for (int slot = 0; slot < 2; ++slot) {
    const NotationLine& line = layout().sgLineHandle[static_cast<size_t>(slot)];
    // The state is at its first page, so the slot number is also the line number, and this is the
    // y of the top of that line's staff.
    const int top = slot * v.linePitch + v.firstStaffTop;
    for (int b = line.firstBar; b < line.firstBar + line.barCount; ++b) {
      const NotationBar& bar = layout().sgBarHandle[static_cast<size_t>(b)];
      for (int i = bar.firstEvent; i < bar.firstEvent + bar.eventCount; ++i) {
        const NotationEvent& e = events[static_cast<size_t>(i)];
        if (e.kind != NotationKind::Chord || (e.flags & NotationFlag::NotShownInLine) ||
            (e.flags & NotationFlag::TiedFromPrevious))
          continue;
        // A chord's data is the index of its note in sgNoteHandle, which is why hit.note is
        // compared with e.data further down.
        const NotationNote& n = layout().sgNoteHandle[static_cast<size_t>(e.data)];
        // Positions count downwards in staff steps from the top line, so 0 is the top line and 8
        // the bottom one.
        const NotationHit hit =
            FindTimeFromNotationClick(layout(), state, e.x + 2, top + n.position * v.staffStep);
        EXPECT_EQ(hit.time, e.time) << "event " << i;
        EXPECT_EQ(hit.event, i) << "event " << i;
        EXPECT_EQ(hit.note, e.data) << "event " << i;
        // 1 means above the staff and 2 below it: position -1 gives 1, position 9 gives 2, and
        // both outer lines, 0 and 8, still give 0.
        EXPECT_EQ(hit.outside, n.position < 0 ? 1 : n.position > 8 ? 2 : 0) << "event " << i;
        // And back: the time's line and bar are the ones clicked.
        EXPECT_EQ(NotationLineOfTime(layout(), hit.time), slot);
        EXPECT_EQ(NotationBarOfTime(layout(), hit.time), b);
        ++chords;
      }
    }
  }
  // Without this the test would pass even if the filter above skipped every chord.
  EXPECT_GT(chords, 10);
  // Left of the margin, below the page's slots, and on a barline: no time.
  EXPECT_EQ(FindTimeFromNotationClick(layout(), state, layout().leftMargin - 2, v.firstStaffTop + 4).time,
            -1);
  EXPECT_EQ(FindTimeFromNotationClick(layout(), state, layout().leftMargin + 40,
                                      v.firstStaffTop + 2 * v.linePitch + 4)
                .time,
            -1);
  // One barline is enough. The click uses the first slot's height, so the loop stops at the first
  // barline shown.
  for (const NotationEvent& e : events) {
    if (e.kind != NotationKind::Barline || (e.flags & NotationFlag::NotShownInLine)) continue;
    EXPECT_EQ(FindTimeFromNotationClick(layout(), state, e.x, v.firstStaffTop + 4).time, -1);
    break;
  }
}

// The click count picks the unit: 2 the bar, 3 the line, 4 the page, 5 the whole piece. Apart from
// the whole piece, a range ends where the next unit starts. One millisecond past the bar's start
// keeps the time clearly inside bar 1.
TEST_F(NotationPaging, MultipleClicksSelectBarLinePageAndPiece) {
  NotationPageState state;
  const NotationBar& bar = layout().sgBarHandle[1];
  const int32_t inBar = bar.time + 1;
  const NotationRange barRange = NotationClickSelection(layout(), state, inBar, 2);
  EXPECT_EQ(barRange.start, bar.time);
  EXPECT_EQ(barRange.end, layout().sgBarHandle[2].time);
  const NotationRange lineRange = NotationClickSelection(layout(), state, inBar, 3);
  EXPECT_EQ(lineRange.start, LineStart(0));
  EXPECT_EQ(lineRange.end, LineStart(1));
  const NotationRange pageRange = NotationClickSelection(layout(), state, inBar, 4);
  EXPECT_EQ(pageRange.end, LineStart(2));
  const NotationRange all = NotationClickSelection(layout(), state, inBar, 5);
  EXPECT_EQ(all.start, 0);
  EXPECT_EQ(all.end, NotationLastEventTime(layout()));
}

TEST_F(NotationPaging, NextAndPreviousPageWithAndWithoutTheHalfPage) {
  struct Step {
    const char* what;
    bool forward, halfPage;
    bool changed;
    int firstLine;
    bool half;
  };
  const Step steps[] = {
      {"Previous Page on the first page does nothing", false, false, false, 0, false},
      {"Next Page with the half page first shows the half page", true, true, true, 0, true},
      {"and the second use the whole next page", true, true, true, 2, false},
      {"Previous Page goes back a page", false, false, true, 0, false},
      {"Next Page without the half page moves on a page", true, false, true, 2, false},
      {"Previous Page with the half page goes back and shows the half page", false, true, true, 0, true},
      {"Previous Page then only drops the half page", false, false, true, 0, false},
  };
  NotationPageState state;
  for (const Step& step : steps) {
    const bool changed = step.forward ? NotationPageAheadView(layout(), state, step.halfPage)
                                      : NotationPageBackView(layout(), state, step.halfPage);
    EXPECT_EQ(changed, step.changed) << step.what;
    EXPECT_EQ(state.gFirstLine, step.firstLine) << step.what;
    EXPECT_EQ(state.halfPageShown, step.half) << step.what;
    // A page chosen by command is marked as kept, which stops the monitor from moving it while at
    // rest.
    if (step.changed) {
      EXPECT_TRUE(state.firstLineKept) << step.what;
    }
    EXPECT_EQ(NotationCanPageBack(state), state.gFirstLine > 0 || state.halfPageShown) << step.what;
  }
  EXPECT_TRUE(NotationCanPageForward(layout(), state));
  // At rest with the page kept, the monitor leaves it; playing brings the page to the music.
  NotationPageState kept;
  ASSERT_TRUE(NotationPageAheadView(layout(), kept, false));
  NotationMonitorInput input;
  MonitorNotation(layout(), kept, input);
  EXPECT_EQ(kept.gFirstLine, 2);
  input.action = kPlayingDumb;
  MonitorNotation(layout(), kept, input);
  EXPECT_EQ(kept.gFirstLine, 0);
  EXPECT_FALSE(kept.firstLineKept);
}

TEST_F(NotationPaging, LineAndFileMovesOfTheKeys) {
  const auto& bars = layout().sgBarHandle;
  const NotationLine& first = layout().sgLineHandle[0];
  const NotationLine& second = layout().sgLineHandle[1];
  // A time inside the first line's second bar, so the first line needs at least two bars.
  const int32_t inFirstLine = bars[static_cast<size_t>(first.firstBar + 1)].time + 1;
  const int32_t last = NotationLastEventTime(layout());
  // The chord or rest at the start of the second line's bar below the first line's second bar.
  int line = -1, x = 0;
  FindLineAndStartSpace(layout(), inFirstLine, line, x);
  EXPECT_EQ(line, 0);
  // The last bar of the second line is the answer when no bar there reaches as far right as x.
  int below = second.firstBar + second.barCount - 1;
  for (int b = second.firstBar; b < second.firstBar + second.barCount; ++b) {
    const NotationBar& bar = bars[static_cast<size_t>(b)];
    const NotationEvent& closing =
        layout().sgEventHandle[static_cast<size_t>(bar.firstEvent + bar.eventCount - 1)];
    // The right edge of a bar's last event stands for the bar's end. With x at 300 and bars ending
    // at 250 and 480, the second bar is the one below.
    if (closing.x + closing.width > x) {
      below = b;
      break;
    }
  }
  struct Row {
    const char* what;
    NotationMove move;
    bool extend;
    int32_t start, end;
    bool follow;
  };
  const int32_t nextLineTime = bars[static_cast<size_t>(below)].time;
  // Each row starts from the same 100 ms selection. Without extend, start and end come out equal;
  // with it, one end moves and the other stays. The moves within a line leave the page alone, the
  // others ask for it to follow.
  const Row rows[] = {
      {"beginning of the line", NotationMove::BeginningOfLine, false, first.time, first.time, false},
      {"extended to the beginning keeps the end", NotationMove::BeginningOfLine, true, first.time,
       inFirstLine + 100, false},
      {"end of the line extended: up to the next line", NotationMove::EndOfLine, true, inFirstLine,
       second.time, false},
      {"the next line, under the current bar", NotationMove::NextLine, false, nextLineTime, nextLineTime,
       true},
      {"before the first line: 0", NotationMove::PreviousLine, false, 0, 0, true},
      {"the beginning of the file", NotationMove::BeginningOfFile, false, 0, 0, true},
      {"the end of the file extended", NotationMove::EndOfFile, true, inFirstLine, last, true},
  };
  for (const Row& row : rows) {
    const NotationMoveResult r =
        NotationNavigate(layout(), row.move, inFirstLine, inFirstLine + 100, row.extend);
    ASSERT_TRUE(r.valid) << row.what;
    EXPECT_EQ(r.start, row.start) << row.what;
    EXPECT_EQ(r.end, row.end) << row.what;
    EXPECT_EQ(r.followPage, row.follow) << row.what;
  }
  // From the second line back to the first, under the same bar's middle.
  const NotationMoveResult back =
      NotationNavigate(layout(), NotationMove::PreviousLine, nextLineTime + 1, nextLineTime + 1, false);
  EXPECT_EQ(NotationLineOfTime(layout(), back.start), 0);
}

}  // namespace
