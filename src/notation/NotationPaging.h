// Following the music through the notation's pages, and finding the music under a point of the
// page. The monitor (MonitorNotation) keeps the page that holds the play position in view, knows the
// bar that holds it, and turns pages while playing: the next page is revealed from the top down
// while the last line of the current page is still being played, complete halfway through it. The
// hit test maps a window point to a time, an event and a note. Plain code over the layout, no
// window: the view passes the transport's state in and repaints what the result names.
// User-interface thread.
#pragma once

#include <cstdint>
#include <vector>

#include "notation/NotationLayout.h"

// The header (control strip) above the music, in client pixels.
constexpr int kNotationHeaderBottom = 106;

struct NotationPageState {
  int gFirstLine = 0;
  bool firstLineKept = false;  // the user paged or selected: leave the page where it is
  bool halfPageShown = false;  // the next page's lines above the old page's last line, at rest
  bool turnUnderWay = false;   // the next page is drawn into the slots above the page bottom
  bool revealing = false;      // ... and is being uncovered down to boundaryBottom
  int revealedY = kNotationHeaderBottom;
  int boundaryTop = -1, boundaryBottom = -1;
  int currentBar = -1;  // the bar that holds the play position; -1 unknown
  bool totalInvalRequested = false;
  // What the last run saw.
  int32_t lastTime = -1;
  int lastAction = -1;
  bool lastWaiting = false;
  bool lastHalfPage = false;
};

// What the monitor needs of the transport.
struct NotationMonitorInput {
  int32_t musicTime = 0;
  int action = 0;              // the transport's Action (0 Resting, 1 Previewing, 2 Play and Follow ...)
  bool waiting = false;        // Play and Follow, the follower waits for the soloist at musicTime + 1
  bool learnMode = false;      // following mode Learn
  int32_t playedTo = 0;        // the start of the played-to position, while waiting
  bool updatePending = false;  // a repaint is still pending
  // The next page starts after the loop's end while looping (or after a played-back performance's
  // end in the old playback style): no turn starts.
  bool turnBlocked = false;
};

struct NotationMonitorResult {
  bool invalidateMusic = false;       // the whole music area
  std::vector<int> bars;              // bars to repaint (old and new current bar)
  int bandTop = -1, bandBottom = -1;  // a band of the page to repaint (a turn begun, a reveal's step)
  bool pageMoved = false;
};

// The line that holds a time: the last line starting at or before it (0 before the first).
int NotationLineOfTime(const NotationLayout& layout, int32_t time);
// The bar that holds a time: the last bar starting at or before it.
int NotationBarOfTime(const NotationLayout& layout, int32_t time);
// The first line of the page that holds a time (pages of linesPerPage lines from line 0).
int NotationPageOfTime(const NotationLayout& layout, int32_t time);
// True when a page follows the one starting at firstLine.
bool NotationNextPageExists(const NotationLayout& layout, int firstLine);

NotationMonitorResult MonitorNotation(const NotationLayout& layout, NotationPageState& state,
                                      const NotationMonitorInput& input);
// Ends a turn or reveal in progress (the music area is to be repainted).
void FinishNotationTurn(NotationPageState& state, NotationMonitorResult& result);

// The View menu's Next and Previous Page at rest: the page moves, the position stays. With
// halfPage, Next Page first shows the next page's lines above the old page's last line and moves on
// at the second use; Previous Page goes back a page and shows the half page. False when nothing
// changed.
bool NotationPageAheadView(const NotationLayout& layout, NotationPageState& state, bool halfPage);
bool NotationPageBackView(const NotationLayout& layout, NotationPageState& state, bool halfPage);
bool NotationCanPageForward(const NotationLayout& layout, const NotationPageState& state);
bool NotationCanPageBack(const NotationPageState& state);

// The keys' moves by line and file. The result is the new selection (start == end: a position)
// and whether the page follows it; `valid` false when the command has nothing to go by.
enum class NotationMove { BeginningOfLine, EndOfLine, NextLine, PreviousLine, BeginningOfFile, EndOfFile };
struct NotationMoveResult {
  bool valid = false;
  int32_t start = 0, end = 0;
  bool followPage = false;
};
NotationMoveResult NotationNavigate(const NotationLayout& layout, NotationMove move, int32_t musicTime,
                                    int32_t selectionEnd, bool extend);
// The line that holds a time and the horizontal middle of the bar that holds it.
void FindLineAndStartSpace(const NotationLayout& layout, int32_t time, int& line, int& x);

// What a point of the page hits.
struct NotationHit {
  int32_t time = -1;  // of the chord or rest (or final barline) under the point; -1 none
  int event = -2;     // the chord under the point on its staff; -1 another staff's, -2 none
  int note = -1;      // the note whose head covers the point
  int outside = 0;    // 1 above the staff, 2 below it
  int line = -1;
};
NotationHit FindTimeFromNotationClick(const NotationLayout& layout, const NotationPageState& state, int x,
                                      int y);

// The selection a multiple click makes at `time`: 2 the bar, 3 the line, 4 the page shown, 5 and more
// the whole piece. {start, end}.
struct NotationRange {
  int32_t start = 0, end = 0;
};
NotationRange NotationClickSelection(const NotationLayout& layout, const NotationPageState& state,
                                     int32_t time, int clicks);
// The time of the last event of the layout (the piece's end as the notation shows it).
int32_t NotationLastEventTime(const NotationLayout& layout);
// The time of the first event after `time`, or -1.
int32_t NextEventTime(const NotationLayout& layout, int32_t time);
