/*
 * Finds lines, bars and pages by time, turns pages while the music plays, and answers paging
 * commands, cursor moves and clicks on the notation. MonitorNotation is called again and again
 * with the current music time; it compares that with what NotationPageState remembers from the
 * last call and returns which parts to redraw. The paging commands change the same state, and the
 * click lookup reads it to know which page is visible at a given height. The searches rely on
 * lines and bars being in ascending order of time.
 */
#include "notation/NotationPaging.h"

#include <algorithm>

#include "notation/NotationSizes.h"

namespace {

// Resting and previewing count as not playing. Rewinding may move the page but never starts a
// turn.
constexpr int kResting = 0, kPreviewing = 1, kPlayingSmart = 2, kRewinding = 6;

bool Shown(const NotationEvent& e) {
  return !(e.flags & (NotationFlag::NotShownInLine | NotationFlag::NeverShown));
}

int Lines(const NotationLayout& layout) { return static_cast<int>(layout.sgLineHandle.size()); }
// At least one line, so that loops stepping by a page always advance and divisions into pages make
// sense even when linesPerPage is still 0.
int PerPage(const NotationLayout& layout) { return std::max(1, layout.vertical.linesPerPage); }

int CentreOffset(const NotationLayout& layout) {
  const NotationVerticalMetrics& v = layout.vertical;
  return (v.linesPerPage - 1) * v.linePitch + v.firstStaffTop - v.systemGap / 2 - v.pageBottom;
}

int32_t LineStart(const NotationLayout& layout, int line) {
  return layout.sgLineHandle[static_cast<size_t>(line)].time;
}

// The line's events, from its first bar's first to its last bar's end.
std::pair<int, int> LineEvents(const NotationLayout& layout, int line) {
  // The result is a half-open range of event indices, {0, 0} for a line without bars. It takes the
  // events of a line's bars to be stored one after another.
  const NotationLine& l = layout.sgLineHandle[static_cast<size_t>(line)];
  if (l.barCount <= 0) return {0, 0};
  const NotationBar& first = layout.sgBarHandle[static_cast<size_t>(l.firstBar)];
  const NotationBar& last = layout.sgBarHandle[static_cast<size_t>(l.firstBar + l.barCount - 1)];
  return {first.firstEvent, last.firstEvent + last.eventCount};
}

bool Musical(const NotationEvent& e) { return e.kind == NotationKind::Chord || e.kind == NotationKind::Rest; }

}  // namespace

int NotationLineOfTime(const NotationLayout& layout, int32_t time) {
  const auto& lines = layout.sgLineHandle;
  auto it = std::upper_bound(lines.begin(), lines.end(), time,
                             [](int32_t t, const NotationLine& l) { return t < l.time; });
  return it == lines.begin() ? 0 : static_cast<int>(it - lines.begin()) - 1;
}

// Works as the line search does, but an empty layout gives -1, which callers must handle before
// indexing.
int NotationBarOfTime(const NotationLayout& layout, int32_t time) {
  const auto& bars = layout.sgBarHandle;
  if (bars.empty()) return -1;
  auto it = std::upper_bound(bars.begin(), bars.end(), time,
                             [](int32_t t, const NotationBar& b) { return t < b.time; });
  return it == bars.begin() ? 0 : static_cast<int>(it - bars.begin()) - 1;
}

int NotationPageOfTime(const NotationLayout& layout, int32_t time) {
  const int per = PerPage(layout);
  int first = 0;
  while (first + per < Lines(layout) && LineStart(layout, first + per) <= time) first += per;
  return first;
}

bool NotationNextPageExists(const NotationLayout& layout, int firstLine) {
  return firstLine + PerPage(layout) < Lines(layout);
}

// Ends a turn whether it was completed or given up. The boundary is kept while a half page is
// shown, because it then still divides the two pages.
void FinishNotationTurn(NotationPageState& state, NotationMonitorResult& result) {
  state.turnUnderWay = false;
  state.revealing = false;
  state.revealedY = kNotationHeaderBottom;
  if (!state.halfPageShown) state.boundaryTop = state.boundaryBottom = -1;
  result.invalidateMusic = true;
}

// Runs in a fixed order: settle the half page, move the page if the music has left it, work out
// which bars to redraw, then start or advance a page turn. Each stage may return early, so the
// later ones can count on a line of the current page and, for the turn, on a next page.
NotationMonitorResult MonitorNotation(const NotationLayout& layout, NotationPageState& state,
                                      const NotationMonitorInput& input) {
  NotationMonitorResult result;
  if (layout.sgLineHandle.empty()) return result;
  const NotationVerticalMetrics& v = layout.vertical;
  const int per = PerPage(layout);
  const bool resting = input.action == kResting || input.action == kPreviewing;
  if (resting) {
    // At rest the half page is divided by a strip of 10 pixels at the page bottom. The full redraw
    // is asked for only on the first call after the half page appeared.
    if (state.halfPageShown) {
      state.boundaryBottom = v.pageBottom;
      state.boundaryTop = v.pageBottom - 10;
      if (!state.lastHalfPage) result.invalidateMusic = true;
    }
    // The user has paged by hand, so the page must not be pulled back to the music position.
    // Playing clears this a few lines below.
    if (state.firstLineKept) {
      state.lastHalfPage = state.halfPageShown;
      return result;
    }
  } else {
    state.firstLineKept = false;
  }
  const int32_t t = input.musicTime;
  const bool waiting = input.action == kPlayingSmart && input.waiting;
  // While waiting, one tick ahead counts as reached: at time 1919, a line that starts at 1920 is
  // already the current one.
  const int line = NotationLineOfTime(layout, waiting ? t + 1 : t);
  // The music has entered the next page, so the half page is dropped here and the page moves on
  // below.
  if (!resting && line >= state.gFirstLine + per && state.halfPageShown) {
    state.halfPageShown = false;
    state.boundaryTop = state.boundaryBottom = -1;
  }
  // The page moved: finish any turn and run again for the page now shown (the current bar is
  // worked out afresh).
  const auto moved = [&] {
    NotationMonitorResult ignored;
    FinishNotationTurn(state, ignored);
    state.currentBar = -1;
    // The repeat goes only one level deep, since the loops that change gFirstLine leave the line
    // on the new page, or leave no next page to go to.
    NotationMonitorResult again = MonitorNotation(layout, state, input);
    again.invalidateMusic = true;
    again.pageMoved = true;
    return again;
  };
  if (line < state.gFirstLine) {
    while (state.gFirstLine > line) state.gFirstLine = std::max(0, state.gFirstLine - per);
    return moved();
  }
  const int shownEnd = state.gFirstLine + per + (state.halfPageShown ? per - 1 : 0);
  if (line >= shownEnd && NotationNextPageExists(layout, state.gFirstLine) && input.action != kPreviewing) {
    while (line >= state.gFirstLine + per && NotationNextPageExists(layout, state.gFirstLine))
      state.gFirstLine += per;
    state.halfPageShown = false;
    return moved();
  }
  // Nothing is worked out again when time, action, waiting and half page are as before. A negative
  // currentBar forces it, which is how a page move gets a fresh bar.
  const bool changed = t != state.lastTime || input.action != state.lastAction ||
                       waiting != state.lastWaiting || state.halfPageShown != state.lastHalfPage ||
                       state.currentBar < 0;
  if (changed) {
    int32_t position = t;
    // While waiting, the position runs ahead to what has been played and, outside learn mode, to
    // at least the next tick.
    if (waiting) {
      position = std::max(position, input.playedTo);
      if (!input.learnMode) position = std::max(position, t + 1);
    }
    const int bar =
        std::min(NotationBarOfTime(layout, position), static_cast<int>(layout.sgBarHandle.size()) - 1);
    // One full redraw replaces the list of bars, and the request is cleared once served.
    if (state.totalInvalRequested) {
      result.invalidateMusic = true;
      state.totalInvalRequested = false;
    } else if (bar != state.currentBar || resting || waiting || state.lastWaiting ||
               (input.learnMode && position >= input.playedTo)) {
      // The old bar is listed even if it is still the current one, so that its contents are
      // redrawn. The new bar is added only when it differs, so no bar is listed twice.
      if (state.currentBar >= 0) result.bars.push_back(state.currentBar);
      if (bar != state.currentBar) result.bars.push_back(bar);
    }
    state.currentBar = bar;
  }
  // These must be stored before the returns below, or the next call would compare with stale
  // values.
  state.lastTime = t;
  state.lastAction = input.action;
  state.lastWaiting = waiting;
  state.lastHalfPage = state.halfPageShown;
  if (resting || input.action == kRewinding) {
    if (state.turnUnderWay || state.revealing) FinishNotationTurn(state, result);
    return result;
  }
  // Past this point the first line of the next page exists, so both LineStart calls below stay
  // within the list.
  if (!NotationNextPageExists(layout, state.gFirstLine)) return result;
  const int lastLine = state.gFirstLine + per - 1;
  const int32_t lastStart = LineStart(layout, lastLine);
  const int32_t nextStart = LineStart(layout, state.gFirstLine + per);
  // A turn takes two calls to get going: one sets turnUnderWay and asks for the whole band, and
  // the next starts the reveal from the header down.
  if (state.turnUnderWay && !state.revealing) {
    state.revealing = true;
    state.revealedY = kNotationHeaderBottom;
    state.boundaryTop = state.boundaryBottom = kNotationHeaderBottom;
  }
  if (!state.revealing) {
    // The turn begins when the music reaches the last line of the page, unless an update is
    // pending or turning is blocked.
    if (!state.turnUnderWay && t >= lastStart && !input.updatePending && !input.turnBlocked) {
      state.turnUnderWay = true;
      state.boundaryTop = state.boundaryBottom = kNotationHeaderBottom;
      result.bandTop = kNotationHeaderBottom;
      result.bandBottom = v.pageBottom;
    }
    return result;
  }
  // The music has jumped back before the last line, so the turn is called off.
  if (t < lastStart) {
    FinishNotationTurn(state, result);
    return result;
  }
  // At least 1, because the span is a divisor and two lines could start at the same time.
  const int64_t span = std::max<int64_t>(1, nextStart - lastStart);
  // The factor 2 completes the reveal halfway through the last line. With 400 pixels to reveal and
  // a line of 1920 ticks, 480 ticks in gives 200 pixels and 960 ticks gives all 400. The 64-bit
  // product avoids overflow.
  int bottom = static_cast<int>(static_cast<int64_t>(v.pageBottom - kNotationHeaderBottom) * 2 *
                                (t - lastStart) / span) +
               kNotationHeaderBottom;
  bottom = std::min(bottom, v.pageBottom);
  if (state.halfPageShown) bottom = v.pageBottom;
  state.boundaryBottom = bottom;
  state.boundaryTop = std::max(kNotationHeaderBottom, bottom - 10);
  // Only progress is drawn. The band starts 11 pixels above the last boundary to cover the old
  // 10-pixel strip: going from 200 to 230 redraws 189 to 230.
  if (bottom > state.revealedY) {
    result.bandTop = std::max(kNotationHeaderBottom, state.revealedY - 11);
    result.bandBottom = bottom;
    state.revealedY = bottom;
  }
  return result;
}

// The first half-page step shows the next page's upper part and leaves gFirstLine alone; a second
// one, or a whole-page step, moves on by a full page. Setting firstLineKept stops MonitorNotation
// from undoing this while at rest.
bool NotationPageAheadView(const NotationLayout& layout, NotationPageState& state, bool halfPage) {
  if (!NotationNextPageExists(layout, state.gFirstLine)) return false;
  if (halfPage && !state.halfPageShown) {
    state.halfPageShown = true;
  } else {
    state.gFirstLine += PerPage(layout);
    state.halfPageShown = false;
    state.boundaryTop = state.boundaryBottom = -1;
  }
  state.firstLineKept = true;
  return true;
}

bool NotationPageBackView(const NotationLayout& layout, NotationPageState& state, bool halfPage) {
  // There is nothing to go back to only on the first page with no half page shown.
  if (state.gFirstLine <= 0 && !state.halfPageShown) return false;
  const bool wasHalf = state.halfPageShown;
  if (!(wasHalf && !halfPage)) {
    state.gFirstLine = std::max(0, state.gFirstLine - PerPage(layout));
    state.firstLineKept = true;
  }
  state.halfPageShown = halfPage && !wasHalf && NotationNextPageExists(layout, state.gFirstLine);
  if (!state.halfPageShown) state.boundaryTop = state.boundaryBottom = -1;
  return true;
}

bool NotationCanPageForward(const NotationLayout& layout, const NotationPageState& state) {
  return NotationNextPageExists(layout, state.gFirstLine) || state.halfPageShown;
}

// Must stay the exact opposite of the early return in NotationPageBackView, so that the command is
// offered when it can act.
bool NotationCanPageBack(const NotationPageState& state) {
  return state.gFirstLine > 0 || state.halfPageShown;
}

namespace {

// The x where a bar begins and where its last shown event ends.
std::pair<int, int> BarSpan(const NotationLayout& layout, int bar) {
  const NotationBar& b = layout.sgBarHandle[static_cast<size_t>(bar)];
  // The large start value marks that no shown event was found; both ends then fall back to the
  // left margin.
  int left = 1 << 30, right = layout.leftMargin;
  for (int i = b.firstEvent; i < b.firstEvent + b.eventCount; ++i) {
    const NotationEvent& e = layout.sgEventHandle[static_cast<size_t>(i)];
    if (!Shown(e)) continue;
    left = std::min<int>(left, e.x);
    right = std::max<int>(right, e.x + e.width);
  }
  return {left == (1 << 30) ? layout.leftMargin : left, right};
}

// The first and the last chord or rest of a bar (-1 when it has none).
int32_t FirstMusicalTime(const NotationLayout& layout, int bar) {
  const NotationBar& b = layout.sgBarHandle[static_cast<size_t>(bar)];
  for (int i = b.firstEvent; i < b.firstEvent + b.eventCount; ++i) {
    const NotationEvent& e = layout.sgEventHandle[static_cast<size_t>(i)];
    if (Shown(e) && Musical(e)) return e.time;
  }
  // With no shown chord or rest, the bar's own start time is used, so callers always get a usable
  // time.
  return b.time;
}
int32_t LastMusicalTime(const NotationLayout& layout, int bar) {
  const NotationBar& b = layout.sgBarHandle[static_cast<size_t>(bar)];
  for (int i = b.firstEvent + b.eventCount - 1; i >= b.firstEvent; --i) {
    const NotationEvent& e = layout.sgEventHandle[static_cast<size_t>(i)];
    if (Shown(e) && Musical(e)) return e.time;
  }
  return b.time;
}

// In `line`, the first chord or rest of the bar whose right end lies beyond x.
int32_t TimeBelowX(const NotationLayout& layout, int line, int x) {
  const NotationLine& l = layout.sgLineHandle[static_cast<size_t>(line)];
  // The last bar is the answer when x lies to the right of them all. With right ends at 200, 350
  // and 500, x = 350 picks the third bar, since the end must lie beyond x.
  int bar = l.firstBar + l.barCount - 1;
  for (int b = l.firstBar; b < l.firstBar + l.barCount; ++b) {
    if (BarSpan(layout, b).second > x) {
      bar = b;
      break;
    }
  }
  return FirstMusicalTime(layout, bar);
}

}  // namespace

// The x is the middle of the bar's span, so moving up or down a line aims at the bar under the
// current bar's centre, not under a single note. It needs at least one bar.
void FindLineAndStartSpace(const NotationLayout& layout, int32_t time, int& line, int& x) {
  line = NotationLineOfTime(layout, time);
  const int bar = NotationBarOfTime(layout, time);
  const auto [left, right] = BarSpan(layout, std::max(0, bar));
  x = (left + right) / 2;
}

// Returns the new selection as start and end, equal unless extend is set. When extending, moves
// backwards shift only the start and moves forwards only the end, so the other edge stays put.
// BeginningOfLine and EndOfLine do not ask for the page to follow.
NotationMoveResult NotationNavigate(const NotationLayout& layout, NotationMove move, int32_t musicTime,
                                    int32_t selectionEnd, bool extend) {
  NotationMoveResult r;
  if (layout.sgLineHandle.empty() || layout.sgBarHandle.empty()) return r;
  const int lines = static_cast<int>(layout.sgLineHandle.size());
  const int32_t largest = NotationLastEventTime(layout);
  r.valid = true;
  int32_t to = musicTime;
  switch (move) {
    case NotationMove::BeginningOfFile:
      r.followPage = true;
      r.start = 0;
      r.end = extend ? selectionEnd : 0;
      return r;
    case NotationMove::EndOfFile:
      r.followPage = true;
      r.start = extend ? musicTime : largest;
      r.end = largest;
      return r;
    case NotationMove::BeginningOfLine: {
      const NotationLine& l = layout.sgLineHandle[static_cast<size_t>(NotationLineOfTime(layout, musicTime))];
      to = FirstMusicalTime(layout, l.firstBar);
      r.start = to;
      // The first chord of the line can lie after the old selection end, so the end is raised to
      // keep the range from running backwards.
      r.end = extend ? std::max(selectionEnd, to) : to;
      return r;
    }
    case NotationMove::EndOfLine: {
      const int line = NotationLineOfTime(layout, selectionEnd);
      const NotationLine& l = layout.sgLineHandle[static_cast<size_t>(line)];
      if (extend) {
        r.start = musicTime;
        // An extended selection runs to the start of the next line and so takes in the whole line.
        // A plain move stops at the last chord or rest, because the next line's start would put
        // the position on the wrong line.
        r.end = line + 1 < lines ? LineStart(layout, line + 1) : largest;
      } else {
        r.start = r.end = LastMusicalTime(layout, l.firstBar + l.barCount - 1);
      }
      return r;
    }
    case NotationMove::NextLine: {
      r.followPage = true;
      int line = 0, x = 0;
      FindLineAndStartSpace(layout, selectionEnd, line, x);
      // From the last line the move goes to the end of the piece; PreviousLine likewise goes to 0
      // from the first line.
      to = line + 1 < lines ? TimeBelowX(layout, line + 1, x) : largest;
      r.start = extend ? musicTime : to;
      r.end = to;
      return r;
    }
    case NotationMove::PreviousLine: {
      r.followPage = true;
      int line = 0, x = 0;
      FindLineAndStartSpace(layout, musicTime, line, x);
      to = line > 0 ? TimeBelowX(layout, line - 1, x) : 0;
      r.start = to;
      r.end = extend ? selectionEnd : to;
      return r;
    }
  }
  return r;
}

// Narrows the point down in stages: line, then time, then staff, chord and note. A return on the
// way leaves the later fields as they were, so a caller can tell how far the match got.
NotationHit FindTimeFromNotationClick(const NotationLayout& layout, const NotationPageState& state, int x,
                                      int y) {
  NotationHit hit;
  if (layout.sgLineHandle.empty()) return hit;
  const NotationVerticalMetrics& v = layout.vertical;
  if (x < layout.leftMargin || x > layout.leftMargin + layout.lineWidth) return hit;
  const int origin = v.firstStaffTop - v.systemGap / 2 - CentreOffset(layout);
  if (y < origin || v.linePitch <= 0) return hit;
  const int slot = (y - origin) / v.linePitch;
  if (slot >= PerPage(layout)) return hit;
  int line = state.gFirstLine + slot;
  // During a reveal or with a half page, the area above the boundary already shows the next page,
  // so the line index is one page further on.
  if ((state.revealing || state.halfPageShown) && state.boundaryBottom >= 0 && y < state.boundaryBottom)
    line += PerPage(layout);
  if (line >= static_cast<int>(layout.sgLineHandle.size())) return hit;
  hit.line = line;
  const auto [first, end] = LineEvents(layout, line);
  const auto& events = layout.sgEventHandle;
  int found = -1;
  for (int i = first; i < end; ++i) {
    const NotationEvent& e = events[static_cast<size_t>(i)];
    if (!Shown(e)) continue;
    // Takes the first event whose right edge lies beyond x, so a click in the gap before a note
    // selects that note.
    if (e.x + e.width > x) {
      found = i;
      break;
    }
  }
  if (found < 0) return hit;
  // Simultaneous chords and rests (the other staff's) count as one place; a barline is no place of
  // its own even when the next bar's first chord shares its time.
  for (int i = found + 1; i < end && Musical(events[static_cast<size_t>(found)]); ++i) {
    const NotationEvent& e = events[static_cast<size_t>(i)];
    if (!Shown(e)) continue;
    if (e.time != events[static_cast<size_t>(found)].time) break;
    if (!Musical(e) && e.kind != NotationKind::FinalBarline) break;
    found = i;
  }
  const NotationEvent& f = events[static_cast<size_t>(found)];
  if (!Musical(f) && f.kind != NotationKind::FinalBarline) return hit;
  hit.time = f.time;
  // The staff position under the point; below the upper staff's area it is on the lower staff.
  const int staffTop = slot * v.linePitch + v.firstStaffTop;
  // Above the staff the division must round away from zero, or the first step above the top line
  // would count as position 0. With a staffStep of 4, one pixel above gives -1 and five pixels
  // above give -2.
  int position =
      (y - staffTop) >= 0 ? (y - staffTop) / v.staffStep : -((staffTop - y + v.staffStep - 1) / v.staffStep);
  bool lower = false;
  if (layout.TwoStaffs()) {
    // The upper staff's area runs from position 8 to half the gap below it. With a gap of 48 and a
    // step of 4 that is 8 + 6 = 14, so 15 belongs to the lower staff; a staffDistance of 80 makes
    // it 15 - 20 = -5 there.
    const int upperReach = 8 + (v.staffGap / 2) / std::max(1, v.staffStep);
    if (position > upperReach) {
      lower = true;
      position -= v.staffDistance / std::max(1, v.staffStep);
    }
  }
  // found is the last event of its time, so walking back visits the simultaneous chords of both
  // staffs. Chords tied from an earlier one cannot be hit.
  for (int i = found; i >= first; --i) {
    const NotationEvent& e = events[static_cast<size_t>(i)];
    if (e.time != f.time) break;
    if (e.kind != NotationKind::Chord || !Shown(e) || (e.flags & NotationFlag::TiedFromPrevious)) continue;
    // -1 instead of -2 records that a chord stands at this time even if it is on the other staff.
    if (hit.event == -2) hit.event = -1;
    if (((e.flags & NotationFlag::LowerStaff) != 0) != lower) continue;
    hit.event = i;
    hit.outside = position < 0 ? 1 : position > 8 ? 2 : 0;
    for (int k = 0; k < e.noteCount; ++k) {
      const NotationNote& n = layout.sgNoteHandle[static_cast<size_t>(e.data + k)];
      if (n.position == position || n.position + 1 == position) {
        hit.note = e.data + k;
        break;
      }
    }
    break;
  }
  return hit;
}

// Events hidden in their line still count here; only those marked NeverShown are passed over. A
// layout without events gives 0.
int32_t NotationLastEventTime(const NotationLayout& layout) {
  for (auto it = layout.sgEventHandle.rbegin(); it != layout.sgEventHandle.rend(); ++it)
    if (!(it->flags & NotationFlag::NeverShown)) return it->time;
  return 0;
}

// Strictly later than time, so a chord at the time itself is not returned. The first match is the
// nearest because events are taken to be in order of time; -1 means there is none.
int32_t NextEventTime(const NotationLayout& layout, int32_t time) {
  for (const NotationEvent& e : layout.sgEventHandle)
    if (e.time > time && !(e.flags & NotationFlag::NeverShown)) return e.time;
  return -1;
}

NotationRange NotationClickSelection(const NotationLayout& layout, const NotationPageState& state,
                                     int32_t time, int clicks) {
  NotationRange range{time, time};
  const int32_t last = NotationLastEventTime(layout);
  const int lines = static_cast<int>(layout.sgLineHandle.size());
  if (lines == 0) return range;
  if (clicks >= 5) return {0, last};
  if (clicks == 4) {
    const int end = state.gFirstLine + PerPage(layout);
    // The first line is held within the list in case gFirstLine lies past its end.
    return {LineStart(layout, std::min(state.gFirstLine, lines - 1)),
            end < lines ? LineStart(layout, end) : last};
  }
  if (clicks == 3) {
    const int line = NotationLineOfTime(layout, time);
    return {LineStart(layout, line), line + 1 < lines ? LineStart(layout, line + 1) : last};
  }
  // The bar: from the last barline or line-start clef at or before the time to the first barline after it.
  int32_t start = 0, end = last;
  // start keeps moving to the latest match and the loop stops at the first later barline. With
  // barlines at 1920 and 3840, times 1920 and 2000 both select 1920 to 3840. Before the first
  // barline the start is 0, and after the last one the end is the last event.
  for (const NotationEvent& e : layout.sgEventHandle) {
    if (!Shown(e)) continue;
    const bool barline = e.kind == NotationKind::Barline || e.kind == NotationKind::DoubleBarline ||
                         e.kind == NotationKind::FinalBarline;
    const bool clef = e.kind == NotationKind::Clef;
    if ((barline || clef) && e.time <= time) start = e.time;
    if (barline && e.time > time) {
      end = e.time;
      break;
    }
  }
  return {start, end};
}
