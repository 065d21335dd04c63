/*
 * Combines the engraved layout, the page state and the global transport values into the picture of
 * the notation view, and turns clicks, drags and keys into moves of the music time and the
 * selection. Setup and a changed size lead to LayOut, which fills the layout that painting,
 * monitoring and hit testing read; without one they leave the music alone. Paint and Monitor each
 * build a fresh NotationScene, so the position is read anew and not passed between them. Monitor
 * advances the page state first and then picks the rectangles to repaint. Moves made during
 * playing stop it, set the time and then resume.
 */
#include "NotationContent.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QStyleHints>
#include <algorithm>

#include "app/Settings.h"
#include "pianoroll/KeyStates.h"
#include "piece/PieceGlobals.h"
#include "playback/ControlsMenu.h"
#include "playback/FollowingStop.h"
#include "playback/PlayClock.h"
#include "playback/PlayGlobals.h"
#include "playback/Position.h"
#include "playback/TransportCommands.h"
#include "shared/Markers.h"
#include "time/BarBeatTick.h"

namespace {

// Scene takes this off the content's height to get the music's lower edge: a height of 800 gives
// 780.
constexpr int kStatusBarHeight = 20;

// Everything except the two named actions counts as playing, so a newly added action would too.
bool Playing(int action) { return action != Resting && action != Previewing; }

}  // namespace

// Counts quick clicks in a row (the double-click time of the system apart, at about the same
// place) up to any number.
int NotationContent::ClickCounter::Count(QPoint where) {
  const QStyleHints* hints = QGuiApplication::styleHints();
  const bool near = (where - lastWhere).manhattanLength() <= hints->mouseDoubleClickDistance();
  // The time runs from the previous click, not from the first of the row. With an interval of 400
  // ms, clicks at 0, 300 and 600 ms in one place count 1, 2, 3; one at 1100 ms starts again at 1.
  count = last.isValid() && near && last.elapsed() <= hints->mouseDoubleClickInterval() ? count + 1 : 1;
  last.restart();
  lastWhere = where;
  return count;
}

// Members are initialised in the order the header declares them: font_ first, since metrics_ and
// painter_ take it, and metrics_ before view_, which gets its address. If the font did not load,
// view_ gets a null pointer instead.
NotationContent::NotationContent()
    : font_(NotationFont::Shared()),
      metrics_(font_),
      view_(font_.Loaded() ? &metrics_ : nullptr),
      painter_(font_) {}

void NotationContent::Invalidate(const QRect& rect) {
  if (hooks_.invalidate && !rect.isEmpty()) hooks_.invalidate(rect);
}

void NotationContent::InvalidateMusic() {
  Invalidate(
      QRect(0, kNotationHeaderBottom, size_.width(), std::max(0, size_.height() - kNotationHeaderBottom)));
}

void NotationContent::Resized(QSize size) {
  if (size == size_) return;
  size_ = size;
  LayOut();
}

// page_ is reset before LayOut, which reads the kept first line from it; otherwise the place in
// the previous piece could carry over. The repaint is asked for even when the layout fails, so the
// old picture goes.
void NotationContent::Setup() {
  view_.GetRidOfNotationStuff();
  page_ = {};
  clicks_ = {};
  dragging_ = false;
  LayOut();
  InvalidateMusic();
}

void NotationContent::LayOut() {
  Piece* piece = gPiece.get();
  if (!piece || size_.isEmpty()) return;
  NotationWindow window;
  window.clientWidth = size_.width();
  // The keyboard panel's height is added back, so the layout gets the same height with the
  // keyboard shown or hidden while the two together keep their size.
  window.clientHeight = size_.height() + (hooks_.keyboardHeight ? hooks_.keyboardHeight() : 0);
  // The screen size has a floor of 1920 by 1080 and grows with a larger client area: a width of
  // 1200 gives 1920, one of 2560 stays 2560.
  window.screenWidth = std::max(window.clientWidth, 1920);
  window.screenHeight = std::max(window.clientHeight, 1080);
  std::vector<int> messages;
  NotationHooks hooks;
  // Messages are only collected here and handed on once SetUpNotation has returned. The lambda
  // holds a reference to a local list, so it must not be called after LayOut ends.
  hooks.showMessage = [&messages](int id) { messages.push_back(id); };
  const bool laidOut = view_.SetUpNotation(piece, gGlobalSettings, window, hooks);
  // A piece whose last layout failed stays silent on further tries, for instance at each resize. A
  // successful layout clears failedPiece_, so a later failure is reported again.
  if (piece != failedPiece_) {
    for (int id : messages)
      if (hooks_.showMessage) hooks_.showMessage(id);
  }
  if (!laidOut) {
    const bool unshowable = std::find(messages.begin(), messages.end(), 6029) != messages.end();
    if (piece != failedPiece_ && unshowable && hooks_.cannotShow) hooks_.cannotShow();
    failedPiece_ = piece;
    return;
  }
  failedPiece_ = nullptr;
  waitTimes_.clear();
  for (const NotationEvent& e : view_.layout().sgEventHandle)
    if (e.kind == NotationKind::WaitPoint) waitTimes_.push_back(e.time);
  std::sort(waitTimes_.begin(), waitTimes_.end());
  // The page keeps its place in the music through a new layout.
  page_.currentBar = -1;
  page_.turnUnderWay = page_.revealing = false;
  // A kept first line survives only while the new layout has it: with 12 lines, a first line of 14
  // is replaced by the page of the music time. This also keeps the index valid for PageBack.
  if (!page_.firstLineKept || page_.gFirstLine >= static_cast<int>(Layout().sgLineHandle.size()))
    page_.gFirstLine = NotationPageOfTime(Layout(), GetMusicTime(gPiece.get()));
}

// The action, time and selection end are read once at the top, so the branches below agree with
// each other even if playback changes the globals meanwhile.
NotationScene NotationContent::Scene() const {
  NotationScene scene;
  const NotationLayout& layout = Layout();
  const int action = gAction.load();
  const int32_t t = GetMusicTime(gPiece.get());
  const int32_t selectionEnd = gSelectionEnd.load();
  scene.firstLine = page_.gFirstLine;
  scene.musicTop = kNotationHeaderBottom;
  scene.musicBottom = size_.height() - kStatusBarHeight;
  scene.pageBottom = layout.vertical.pageBottom;
  // The order decides when several flags are set: a reveal wins over a turn under way, and that
  // over a half page left by the page commands.
  if (page_.revealing) {
    scene.boundaryBottom = page_.boundaryBottom;
    scene.drawBoundaryBar = true;
    scene.eraseToPageBottom = true;
  } else if (page_.turnUnderWay) {
    scene.boundaryBottom = kNotationHeaderBottom;
  } else if (page_.halfPageShown) {
    scene.boundaryBottom = layout.vertical.pageBottom;
    scene.drawBoundaryBar = true;
  }
  const int32_t hold = FollowerHoldTime(static_cast<int16_t>(action));
  const bool waiting = action == PlayingSmart && FollowerWaitsAt(hold, t);
  // While playing, the bar comes from the monitor's page state, so the scene agrees with its page
  // turns; otherwise, or before the monitor has found a bar, it is worked out from the time.
  scene.currentBar =
      Playing(action) && page_.currentBar >= 0 ? page_.currentBar : NotationBarOfTime(layout, t);
  const bool selection = selectionEnd > t;
  // The pointer and the bar tint exclude each other: a playing follower that waits takes this
  // branch and so gets a pointer instead of the tint.
  if ((action == Resting && !selection) || action == Previewing || waiting) {
    // The last chord or rest at or before the music time (while waiting, the one it waits for).
    const int32_t at = waiting ? t + 1 : t;
    const bool nearest = waiting && gGlobalSettings.followingMode != 0;
    int best = -1;
    for (size_t i = 0; i < layout.sgEventHandle.size(); ++i) {
      const NotationEvent& e = layout.sgEventHandle[i];
      if ((e.kind != NotationKind::Chord && e.kind != NotationKind::Rest) ||
          (e.flags & NotationFlag::NeverShown))
        continue;
      if (e.time <= at) {
        best = static_cast<int>(i);
      } else {
        // Suppose the follower waits at 99, so `at` is 100, with chords at 80 and 110. The later
        // one is 10 away and the earlier one 20, so the later one wins. A tie keeps the earlier
        // one.
        if (nearest && (best < 0 || e.time - at < at - layout.sgEventHandle[static_cast<size_t>(best)].time))
          best = static_cast<int>(i);
        // Stopping at the first later chord or rest relies on the events being in time order.
        break;
      }
    }
    scene.pointerEvent = best;
    if (best >= 0)
      scene.currentBar = NotationBarOfTime(layout, layout.sgEventHandle[static_cast<size_t>(best)].time);
  } else if (Playing(action)) {
    scene.tintBar = true;
  }
  if (action == Resting && selection) {
    scene.selectionStart = t;
    scene.selectionEnd = selectionEnd;
  }
  scene.colourings = gGlobalSettings.showPerformanceMarkers;
  scene.waitTimes = waitTimes_;
  // Jam mode's temporary wait point for the start is no wait point of the piece: no red.
  if (gWaitForStartTime >= 0) std::erase(scene.waitTimes, gWaitForStartTime);
  const Piece* piece = gPiece.get();
  if (piece) {
    const auto tracks = layout.staffTracks;
    // Both lambdas keep the raw piece pointer, and the bar number one also a reference to the
    // layout, so a scene must not be used after the piece is replaced or the layout redone.
    scene.ignored = [piece, tracks](int32_t time, bool lower) {
      const int32_t track = tracks[lower ? 1 : 0];
      return track >= 0 && IsInIgnoreSoloistRange(*piece, track, time);
    };
    scene.barNumber = [piece, &layout](int bar) {
      const NotationBar& b = layout.sgBarHandle[static_cast<size_t>(bar)];
      const auto& clicks = piece->clickTrackHandle;
      // A bar without a valid click entry is numbered by its place: index 4 shows as 5.
      if (b.firstClick < 0 || static_cast<size_t>(b.firstClick) >= clicks.size()) return bar + 1;
      return static_cast<int>(DisplayBarNumber(*piece, clicks[static_cast<size_t>(b.firstClick)].bar));
    };
  }
  return scene;
}

// The first line is settled before Scene copies it; the other order would paint the previous page
// once more.
void NotationContent::Paint(QPainter& painter, const QRect& dirty) {
  if (gReadyToQuit || !HasLayout()) return;
  // At rest the page shows the music time unless the user has put it elsewhere.
  if (!Playing(gAction.load()) && !page_.firstLineKept && !page_.halfPageShown)
    page_.gFirstLine = NotationPageOfTime(Layout(), GetMusicTime(gPiece.get()));
  painter_.Paint(painter, dirty, Layout(), Scene(), size_.width());
}

void NotationContent::Monitor() {
  if (!HasLayout()) return;
  NotationMonitorInput input;
  input.musicTime = GetMusicTime(gPiece.get());
  input.action = gAction.load();
  input.waiting = FollowerWaitsAt(FollowerHoldTime(static_cast<int16_t>(input.action)), input.musicTime);
  input.learnMode = gGlobalSettings.followingMode == 0;
  input.playedTo = input.musicTime;
  const int oldBar = page_.currentBar;
  // The page state may change in this call, so the old bar is saved before it and the scene built
  // after it.
  const NotationMonitorResult result = MonitorNotation(Layout(), page_, input);
  const NotationScene scene = Scene();
  if (result.invalidateMusic) {
    InvalidateMusic();
  } else {
    for (int bar : result.bars) Invalidate(painter_.BarRect(Layout(), scene, bar));
    // The band's bottom row is included: 100 to 140 gives a height of 41.
    if (result.bandBottom > result.bandTop)
      Invalidate(QRect(0, result.bandTop, size_.width(), result.bandBottom - result.bandTop + 1));
  }
  // The pointer, tint and selection follow the position and the transport at rest too.
  const int32_t selectionEnd = gSelectionEnd.load();
  if (input.musicTime != shownTime_ || input.action != shownAction_ || selectionEnd != shownSelectionEnd_) {
    // A changed action or selection can alter bars anywhere, so all the music is repainted. If
    // only the time moved, the bar left and the bar entered are enough, and while playing within
    // one bar nothing is repainted here.
    if (selectionEnd != shownSelectionEnd_ || input.action != shownAction_)
      InvalidateMusic();
    else if (oldBar != page_.currentBar || !Playing(input.action)) {
      Invalidate(painter_.BarRect(Layout(), scene, oldBar));
      Invalidate(painter_.BarRect(Layout(), scene, scene.currentBar));
    }
    shownTime_ = input.musicTime;
    shownAction_ = input.action;
    shownSelectionEnd_ = selectionEnd;
  }
}

void NotationContent::Click(QPoint where, Qt::KeyboardModifiers modifiers, int clicks) {
  (void)clicks;  // counted here, past three
  // Counting comes before the early returns, so that a double-click beside the music still reaches
  // 2.
  const int count = clicks_.Count(where);
  if (!HasLayout() || where.y() < kNotationHeaderBottom) return;
  const NotationHit hit = FindTimeFromNotationClick(Layout(), page_, where.x(), where.y());
  if (hit.time < 0) {
    if (count == 2 && hooks_.openDisplayPreferences) hooks_.openDisplayPreferences();
    return;
  }
  const NotationLayout& layout = Layout();
  if (modifiers & Qt::ShiftModifier) {
    if (gAction.load() != Resting) return;
    // The end includes the clicked chord: the next event's time after it.
    int32_t end = hit.time;
    // With the position at 480, a click on a chord at 960 followed by an event at 1440 ends the
    // selection at 1440, or at 961 if nothing follows. A click at 240, before the position, keeps
    // 240 as the end.
    if (end >= GetMusicTime(gPiece.get())) {
      const int32_t next = NextEventTime(layout, end);
      end = next >= 0 ? next : end + 1;
    }
    ExtendSelection(end);
    SendManualPositionChangeMessage(0);
  } else {
    page_.totalInvalRequested = true;
    const bool stopped = StopIfNecessary();
    // A click that interrupted playing only relocates, whatever its count, and playing resumes
    // from there. At rest a single click also arms a drag, and further quick clicks select a
    // range.
    if (count == 1 || stopped) {
      SetMusicTime(hit.time, !stopped);
      SendManualPositionChangeMessage(0);
      if (stopped) {
        ResumeIfNecessary();
      } else {
        dragging_ = true;
        anchorTime_ = hit.time;
        anchorX_ = where.x();
      }
    } else {
      const NotationRange range = NotationClickSelection(layout, page_, hit.time, count);
      // Keeps Paint from turning to the page of the range's start, which would move the music away
      // under the pointer.
      page_.firstLineKept = true;
      SetMusicTime(range.start, false);
      SendManualPositionChangeMessage(0);
      if (range.end > range.start) ExtendSelection(range.end);
    }
  }
  InvalidateMusic();
  if (hooks_.locationChanged) hooks_.locationChanged();
}

void NotationContent::Drag(QPoint where, Qt::KeyboardModifiers) {
  if (!dragging_ || !HasLayout() || gAction.load() != Resting) return;
  // Only sideways movement counts: from a press at x 200, positions 198 to 202 change nothing.
  if (std::abs(where.x() - anchorX_) < 3) return;
  const NotationHit hit = FindTimeFromNotationClick(Layout(), page_, where.x(), where.y());
  if (hit.time < 0) return;
  // After a press at 960, dragging to a chord at 1920 with the next event at 2400 selects 960 to
  // 2400. Dragging back to 480 selects 480 to 960, without the pressed chord.
  if (hit.time >= anchorTime_) {
    // Forwards: from the press to the chord under the pointer, inclusive.
    const int32_t next = NextEventTime(Layout(), hit.time);
    SetMusicTime(anchorTime_, false);
    ExtendSelection(next >= 0 ? next : hit.time + 1);
  } else {
    // Backwards: from the pointer to the press.
    SetMusicTime(hit.time, false);
    ExtendSelection(anchorTime_);
  }
  SendManualPositionChangeMessage(0);
  page_.firstLineKept = true;
  InvalidateMusic();
  if (hooks_.locationChanged) hooks_.locationChanged();
}

bool NotationContent::PageAhead(bool movePosition, bool halfPage) {
  if (!HasLayout()) return false;
  const NotationLayout& layout = Layout();
  const int per = std::max(1, layout.vertical.linesPerPage);
  const bool stopped = StopIfNecessary();
  if (stopped) page_.halfPageShown = false;
  // Moving the page alone is possible only at rest. If playing had to be stopped, the position
  // moves even without movePosition, since playing must resume somewhere.
  if (!movePosition && !stopped) {
    if (!NotationPageAheadView(layout, page_, halfPage)) return false;
    InvalidateMusic();
    return true;
  }
  const int next = page_.gFirstLine + per;
  const int32_t time = next < static_cast<int>(layout.sgLineHandle.size())
                           ? layout.sgLineHandle[static_cast<size_t>(next)].time
                           : NotationLastEventTime(layout);
  page_.firstLineKept = false;
  SetMusicTime(time, !stopped);
  SendManualPositionChangeMessage(0);
  if (stopped) ResumeIfNecessary();
  InvalidateMusic();
  return true;
}

bool NotationContent::PageBack(bool movePosition, bool halfPage) {
  if (!HasLayout()) return false;
  const NotationLayout& layout = Layout();
  const int per = std::max(1, layout.vertical.linesPerPage);
  const bool stopped = StopIfNecessary();
  if (!movePosition && !stopped) {
    if (!NotationPageBackView(layout, page_, halfPage)) return false;
    InvalidateMusic();
    return true;
  }
  const int32_t pageStart = layout.sgLineHandle[static_cast<size_t>(page_.gFirstLine)].time;
  const int32_t t = GetMusicTime(gPiece.get());
  const int32_t time =
      t > pageStart ? pageStart
                    : layout.sgLineHandle[static_cast<size_t>(std::max(0, page_.gFirstLine - per))].time;
  page_.firstLineKept = false;
  SetMusicTime(time, !stopped);
  SendManualPositionChangeMessage(0);
  if (stopped) ResumeIfNecessary();
  InvalidateMusic();
  return true;
}

bool NotationContent::Navigate(NotationMove move, bool extend) {
  if (!HasLayout()) return false;
  const bool lineMove = move != NotationMove::BeginningOfFile && move != NotationMove::EndOfFile;
  // LayOut leaves the current bar at -1, so moves by line are refused until the monitor has found
  // a bar; moves to the file's ends still work.
  if (lineMove && page_.currentBar < 0) return false;
  const NotationMoveResult r =
      NotationNavigate(Layout(), move, GetMusicTime(gPiece.get()), gSelectionEnd.load(), extend);
  if (!r.valid) return false;
  // As NotationSetSelection: the position, the selection's end, and whether the page follows.
  SetMusicTime(r.start, false);
  SendManualPositionChangeMessage(0);
  if (r.end != r.start && r.end >= 0) ExtendSelection(r.end);
  page_.firstLineKept = !r.followPage;
  InvalidateMusic();
  if (hooks_.locationChanged) hooks_.locationChanged();
  return true;
}

// Left and Right without Ctrl return false, as does a move that was not possible, so the caller
// can treat the key as unused.
bool NotationContent::NotationKey(int key, bool shift, bool ctrl) {
  switch (key) {
    case Qt::Key_PageDown:
      return PageAhead(true);
    case Qt::Key_PageUp:
      return PageBack(true);
    case Qt::Key_Up:
      return Navigate(ctrl ? NotationMove::BeginningOfFile : NotationMove::PreviousLine, shift);
    case Qt::Key_Down:
      return Navigate(ctrl ? NotationMove::EndOfFile : NotationMove::NextLine, shift);
    case Qt::Key_Left:
      return ctrl && Navigate(NotationMove::BeginningOfLine, shift);
    case Qt::Key_Right:
      return ctrl && Navigate(NotationMove::EndOfLine, shift);
    default:
      return false;
  }
}

bool NotationContent::Key(QKeyEvent& event) {
  return NotationKey(event.key(), event.modifiers() & Qt::ShiftModifier,
                     event.modifiers() & Qt::ControlModifier);
}
