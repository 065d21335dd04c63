/*
 * Paints the falling-note roll and the keyboard under it, and turns window events into calls on
 * the roll's shared state. Resized works out geometry_, which the paint, click, page-key and
 * repaint code then reads, so a size has to arrive before the rectangles mean anything. Paint
 * clips to the area below the header, fills the surroundings, draws the keyboard and hands the
 * rest to DrawScrollRect, which lays out a fresh frame from gPianoRollState and draws it in
 * layers. Monitor asks how far the music has moved and either scrolls the pixels or requests a
 * repaint.
 */
#include "PianoRollContent.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainterPath>
#include <QRegion>

#include "KeyboardPainter.h"
#include "app/Settings.h"
#include "piece/PieceGlobals.h"
#include "playback/PlayGlobals.h"

namespace {

const QColor kKeyboardBackground(55, 101, 158);
const QColor kWindowEdge(28, 58, 98);
const QColor kRollBackground(248, 248, 242);
const QColor kStrip(222, 228, 238);
const QColor kStripLight(196, 206, 222);
const QColor kTopBar(30, 60, 100);
const QColor kTopBarLight(120, 160, 210);
const QColor gPianoRollVerticalLineCenter(212, 214, 220);
const QColor gPianoRollVerticalLineMiddle(200, 204, 214);
const QColor gPianoRollVerticalLineEdge(228, 230, 236);
const QColor gPianoRollHorizontalLineCenter(196, 200, 212);
const QColor gPianoRollHorizontalLineEdge(120, 128, 148);
const QColor gNotationLightGrayColor(192, 192, 192, 120);
const QColor kNoteBar(34, 66, 170);
const QColor kNoteBarLight(110, 150, 235);
const QColor kGrayNoteBar(160, 160, 164);
const QColor kGrayNoteBarLight(205, 205, 208);
const QColor kBarNumber(40, 40, 48);
const QColor kMarkerRed(208, 0, 0);
const QColor kLoopGreen(0, 140, 60);

// A pen other than Middle or Edge falls to the centre colour, so a new pen value would be drawn
// that way until it gets a case here.
QColor PenColor(GridPen pen) {
  switch (pen) {
    case GridPen::Middle:
      return gPianoRollVerticalLineMiddle;
    case GridPen::Edge:
      return gPianoRollVerticalLineEdge;
    default:
      return gPianoRollVerticalLineCenter;
  }
}

void DrawNoteBar(QPainter& painter, int left, const NoteBar& bar) {
  const QColor fill = bar.outsideRange ? kGrayNoteBar : kNoteBar;
  const QColor light = bar.outsideRange ? kGrayNoteBarLight : kNoteBarLight;
  // Both ends are inclusive rows: top 10 and bottom 20 make a bar 11 pixels high.
  const int height = bar.bottom - bar.top + 1;
  const QRect rect(left + bar.x, bar.top, kNoteBarWidth, height);
  if (bar.kind() != NoteBarKind::Capped) {
    painter.fillRect(rect, fill);
    return;
  }
  // A top cap, the middle and a bottom cap: rounded ends, a light stripe down the middle.
  painter.fillRect(rect.adjusted(1, 0, -1, 0), fill);
  // This fill and the one above overlap as a cross, one inset at the sides and one at the ends, so
  // just the four corner pixels keep the roll's background.
  painter.fillRect(rect.adjusted(0, 1, 0, -1), fill);
  painter.fillRect(QRect(rect.left() + 2, rect.top() + 2, 2, height - 4), light);
}

void DrawMarker(QPainter& painter, int left, const RollMarker& marker, int scale, const QFont& font) {
  const int size = MarkerStackStep(scale) - 2;
  const QRect box(left + marker.x, marker.y, size, size);
  switch (marker.kind) {
    case RollMarkerKind::Rehearsal: {
      // The notation's rehearsal letter: the letter in a box one pixel wider on each side, the box
      // height and letter size by scale.
      static const int kBoxHeight[3] = {12, 14, 17};
      static const int kLetterSize[3] = {12, 15, 17};
      // A scale outside 0 to 2 uses the smallest box and letter instead of reading past the
      // tables.
      const int index = scale >= 0 && scale < 3 ? scale : 0;
      QFont letterFont(font);
      letterFont.setPixelSize(kLetterSize[index]);
      letterFont.setBold(false);
      const QString letter(QChar(marker.letter));
      const QFontMetrics metrics(letterFont);
      const QRect rehearsal(left + marker.x, marker.y, metrics.horizontalAdvance(letter) + 2,
                            kBoxHeight[index]);
      painter.setPen(kMarkerRed);
      painter.setFont(letterFont);
      // A one-pixel pen draws the right and bottom edges one pixel outside the rectangle given, so
      // it is shrunk by one to keep the outline within the box: at height 12 it covers rows 0 to
      // 11.
      painter.drawRect(rehearsal.adjusted(0, 0, -1, -1));
      painter.drawText(QPoint(rehearsal.left() + 1, rehearsal.top() + kBoxHeight[index] - 2), letter);
      break;
    }
    case RollMarkerKind::SpecialSignal: {
      // The saved state keeps antialiasing from leaking into later markers and fills, which rely
      // on hard pixel edges.
      painter.save();
      painter.setRenderHint(QPainter::Antialiasing, true);
      QPainterPath diamond;
      // The centre is taken from the floating-point rectangle because QRect::center() rounds to a
      // whole pixel, which would push the diamond off its box for some sizes.
      const QPointF c = QRectF(box).center();
      const qreal r = size / 2.0;
      diamond.moveTo(c.x(), c.y() - r);
      diamond.lineTo(c.x() + r, c.y());
      diamond.lineTo(c.x(), c.y() + r);
      diamond.lineTo(c.x() - r, c.y());
      diamond.closeSubpath();
      painter.fillPath(diamond, kMarkerRed);
      painter.restore();
      break;
    }
    case RollMarkerKind::RestoreTempo:
      painter.save();
      painter.setRenderHint(QPainter::Antialiasing, true);
      painter.setPen(QPen(kMarkerRed, 1.5));
      // The inset is half the 1.5-pixel pen, so the outer edge of the stroke touches the box
      // without crossing it.
      painter.drawEllipse(QRectF(box).adjusted(0.75, 0.75, -0.75, -0.75));
      painter.setFont(font);
      painter.drawText(box, Qt::AlignCenter, QStringLiteral("T"));
      painter.restore();
      break;
    case RollMarkerKind::LoopBegin:
    case RollMarkerKind::LoopEnd: {
      // A bracket opening towards the loop: begin opens upwards in time, end downwards.
      const bool begin = marker.kind == RollMarkerKind::LoopBegin;
      painter.fillRect(QRect(box.left(), box.top(), 2, size), kLoopGreen);
      // QRect::bottom() is the last row inside the box, so bottom() - 1 puts the two-pixel foot on
      // the box's last two rows.
      painter.fillRect(QRect(box.left(), begin ? box.bottom() - 1 : box.top(), size, 2), kLoopGreen);
      break;
    }
  }
}

}  // namespace

PianoRollContent::PianoRollContent() : barNumberFont_("DejaVu Sans"), markerFont_("DejaVu Sans") {
  // Pixel sizes, not point sizes, keep the text in proportion to the fixed pixel boxes it is drawn
  // in, such as the 14-pixel-high bar number boxes.
  barNumberFont_.setPixelSize(12);
  markerFont_.setPixelSize(9);
  markerFont_.setBold(true);
}

QRect PianoRollContent::RollRect() const {
  const PianoRollGeometry& g = geometry_;
  return QRect(g.keyboardLeft, g.rollTop, kPianoRollKeyboardWidth, g.rollBottom - g.rollTop);
}

QRect PianoRollContent::KeyboardRect() const {
  const PianoRollGeometry& g = geometry_;
  return QRect(g.keyboardLeft, g.keyboardTop, kPianoRollKeyboardWidth, g.keyboardBottom - g.keyboardTop);
}

void PianoRollContent::Resized(QSize size) { geometry_ = PianoRollGeometryFor(size.width(), size.height()); }

// Without the hook the request is dropped, so hooks have to be set before the first Setup for its
// repaint to reach the window.
void PianoRollContent::Invalidate(const QRect& rect) {
  if (hooks_.invalidate) hooks_.invalidate(rect);
}

void PianoRollContent::Setup() {
  // The roll's state is set up before the repaint is requested, since painting lays the frame out
  // from that state.
  SetupPianoRoll();
  Invalidate(QRect(0, 0, geometry_.clientWidth, geometry_.clientHeight));
}

void PianoRollContent::UpdatePianoRollKeyboard() { Invalidate(KeyboardRect()); }

void PianoRollContent::Paint(QPainter& painter, const QRect& dirty) {
  // Once gReadyToQuit is set, painting stops before the piece, the key states or the roll state
  // are read.
  if (gReadyToQuit) return;
  const PianoRollGeometry& g = geometry_;
  const QRect body(0, kPianoRollHeaderBottom, g.clientWidth, g.clientHeight - kPianoRollHeaderBottom);
  const QRect area = dirty.intersected(body);
  if (area.isEmpty()) return;
  painter.save();
  painter.setClipRect(area);
  // Every pixel below the header is painted once by what follows: the background around the roll,
  // the frame, the keyboard and the roll (with the top bar) itself.
  const QRect rollColumn(g.keyboardLeft, kPianoRollTopBarY, kPianoRollKeyboardWidth,
                         g.rollBottom - kPianoRollTopBarY);
  const QRegion background =
      QRegion(QRect(0, kPianoRollHeaderBottom, g.clientWidth, g.clientHeight - 20 - kPianoRollHeaderBottom))
          .subtracted(QRegion(rollColumn))
          .intersected(QRegion(area));
  // Iterating a QRegion gives rectangles that do not overlap, so the background is filled around
  // the roll column without first painting under it, which would flicker or cost time for nothing.
  for (const QRect& rect : background) painter.fillRect(rect, kKeyboardBackground);
  painter.fillRect(QRect(0, g.clientHeight - 20, g.clientWidth, 20), kWindowEdge);
  DisplayWindowFrame(painter, body, false);
  // The key states are worked out (and gUpdateKeyboardTime published) only when the keys are
  // drawn, so a band of the roll painted alone never hides a change the keyboard has not shown.
  if (KeyboardRect().intersects(area))
    DisplayKeyboard(painter, KeyboardRect(), area, PianoRollKeyboardPlacement(), CurrentKeyStates(),
                    CurrentPedalValues());
  DrawScrollRect(painter, area);
  painter.restore();
}

// Draws from back to front: top bar, roll background, grid, then the frame's lines, bars and
// markers. The order matters because each layer covers or blends with the one before it.
void PianoRollContent::DrawScrollRect(QPainter& painter, const QRect& dirty) {
  const PianoRollGeometry& g = geometry_;
  const int left = g.keyboardLeft;
  // The top bar and the roll below it, down to the keyboard's top.
  const QRect whole(left, kPianoRollTopBarY, kPianoRollKeyboardWidth, g.rollBottom - kPianoRollTopBarY);
  const QRect clip = dirty.intersected(whole);
  if (clip.isEmpty()) return;
  const QRect roll = RollRect();
  painter.save();
  painter.setClipRect(clip);
  painter.fillRect(QRect(left, kPianoRollTopBarY, kPianoRollKeyboardWidth, kPianoRollTopBarHeight), kTopBar);
  painter.fillRect(QRect(left, kPianoRollTopBarY + kPianoRollTopBarHeight - 3, kPianoRollKeyboardWidth, 1),
                   kTopBarLight);
  DrawRollBackground(painter, roll, clip);
  // The grid is drawn separately just for the top bar, because the roll's own grid lines are
  // already part of the row that DrawRollBackground repeats.
  DrawGrid(painter,
           clip.intersected(QRect(left, kPianoRollTopBarY, kPianoRollKeyboardWidth, kPianoRollTopBarHeight)));
  int32_t& clickIndex = gPianoRollState.clickIndex;
  // The layout takes no clip, so the whole frame is laid out even for a narrow dirty band;
  // DrawFrameContents then skips beats and bars that miss the band.
  const PianoRollFrame frame =
      LayOutPianoRoll(gPiece.get(), g, gPianoRollState.baseTime, CurrentPianoRollOptions(), clickIndex);
  DrawFrameContents(painter, clip, frame);
  painter.restore();
}

// One row of the roll's background: the roll colour, the side strips (plain down the roll, so
// scrolled pixels stay right) and the vertical grid. Every row is the same.
static void PaintRollRow(QPainter& painter, int height) {
  const int right = kPianoRollKeyboardWidth;
  // x runs from 0 at the roll's left edge, so the caller translates the painter or draws into a
  // separate image. The first fill covers the full width, and the strips and grid lines go over
  // it.
  painter.fillRect(QRect(0, 0, right, height), kRollBackground);
  painter.fillRect(QRect(0, 0, kGridLeft, height), kStrip);
  painter.fillRect(QRect(kGridLeft - 3, 0, 2, height), kStripLight);
  painter.fillRect(QRect(right - kSideStripRightInset, 0, kSideStripRightInset, height), kStrip);
  painter.fillRect(QRect(right - kSideStripRightInset + 3, 0, 2, height), kStripLight);
  for (const GridLine& line : VerticalGridLines())
    painter.fillRect(QRect(line.x, 0, 1, height), PenColor(line.pen));
}

void PianoRollContent::DrawRollBackground(QPainter& painter, const QRect& roll, const QRect& clip) {
  const QRect area = roll.intersected(clip);
  if (area.isEmpty()) return;
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
  const int whole = static_cast<int>(ratio);
  // At a ratio of 1.5 the cast gives 1, which differs, and a ratio below 1 gives 0; one logical
  // row is then not a whole number of device rows and cannot be tiled exactly.
  if (whole != ratio || whole < 1) {
    // A fractional ratio: draw the row's pieces down the area itself.
    painter.save();
    painter.translate(roll.left(), area.top());
    PaintRollRow(painter, area.height());
    painter.restore();
    return;
  }
  // An integer ratio: the row is drawn once at the screen's resolution and repeated down the roll.
  if (rollRow_.isNull() || rollRow_.devicePixelRatio() != ratio) {
    rollRow_ = QImage(kPianoRollKeyboardWidth * whole, whole, QImage::Format_ARGB32_Premultiplied);
    // The ratio is set before the painter opens, so PaintRollRow can go on using logical pixels:
    // at ratio 2 its one-pixel-high row fills both rows of the image.
    rollRow_.setDevicePixelRatio(ratio);
    QPainter row(&rollRow_);
    PaintRollRow(row, 1);
  }
  painter.save();
  // The pattern starts at the roll's left edge rather than at the dirty area's, so the grid lines
  // stay in their columns when a part further right is repainted. The vertical origin does not
  // matter, as the rows are alike.
  painter.setBrushOrigin(roll.left(), 0);
  painter.fillRect(area, QBrush(rollRow_));
  painter.restore();
}

void PianoRollContent::DrawGrid(QPainter& painter, const QRect& clip) {
  const int left = geometry_.keyboardLeft;
  const int top = std::max(clip.top(), kPianoRollTopBarY);
  const int height = std::min(clip.bottom() + 1, geometry_.rollBottom) - top;
  // An empty clip ends here too: an empty intersection is a null QRect whose bottom() + 1 is 0, so
  // subtracting the top leaves nothing to draw.
  if (height <= 0) return;
  for (const GridLine& line : VerticalGridLines()) {
    const int x = left + line.x;
    if (x < clip.left() || x > clip.right()) continue;
    painter.fillRect(QRect(x, top, 1, height), PenColor(line.pen));
  }
}

void PianoRollContent::DrawFrameContents(QPainter& painter, const QRect& clip, const PianoRollFrame& frame) {
  const PianoRollGeometry& g = geometry_;
  const int left = g.keyboardLeft;
  painter.save();
  // Lines, bars and markers are kept inside the roll so they cannot spill into the top bar or the
  // keyboard.
  painter.setClipRect(clip.intersected(RollRect()));
  const int lineLeft = left + kBeatLineLeft;
  const int lineWidth = g.keyboardRight - kBeatLineRightInset - lineLeft;
  painter.setFont(barNumberFont_);
  for (const BeatLine& beat : frame.beatLines) {
    if (beat.y < clip.top() - 8 || beat.y > clip.bottom() + 8) continue;
    painter.fillRect(QRect(lineLeft, beat.y, lineWidth, 1), gPianoRollHorizontalLineCenter);
    if (!beat.downbeat) continue;
    // The two edge rows thicken a downbeat to three pixels: a beat at y 50 fills rows 49, 50 and
    // 51.
    painter.fillRect(QRect(lineLeft, beat.y - 1, lineWidth, 1), gPianoRollHorizontalLineEdge);
    painter.fillRect(QRect(lineLeft, beat.y + 1, lineWidth, 1), gPianoRollHorizontalLineEdge);
    const QString number = QString::number(beat.barNumber);
    painter.setPen(kBarNumber);
    painter.drawText(QRect(left, beat.y - 14, kGridLeft - 5, 14), Qt::AlignRight | Qt::AlignBottom, number);
    if (frame.barNumbersOnRight)
      painter.drawText(QRect(left + kGridRight + 2 + 5, beat.y - 14, 40, 14), Qt::AlignLeft | Qt::AlignBottom,
                       number);
  }
  for (const NoteBar& bar : frame.noteBars) {
    if (bar.bottom < clip.top() || bar.top > clip.bottom()) continue;
    DrawNoteBar(painter, left, bar);
  }
  const int scale = gGlobalSettings.pianoRollScale;
  for (const RollMarker& marker : frame.markers) DrawMarker(painter, left, marker, scale, markerFont_);
  // Going back to the caller's clip is what lets the shading below reach up into the top bar.
  painter.restore();
  // The columns the MIDI keyboard does not reach, from the top bar down.
  for (const RangeShading& shade : frame.shading) {
    QRect rect(left + shade.left, kPianoRollTopBarY, shade.right - shade.left,
               g.rollBottom - kPianoRollTopBarY);
    // The shading is translucent and goes over the note bars, so it has to be drawn once on
    // freshly painted pixels; a second pass would darken it.
    painter.fillRect(rect.intersected(clip), gNotationLightGrayColor);
  }
}

void PianoRollContent::Click(QPoint where, Qt::KeyboardModifiers modifiers, int clicks) {
  (void)modifiers;
  if (where.y() < kPianoRollHeaderBottom) return;
  // A second or third click at rest opens the preferences and does not move the roll, even if the
  // hook is unset. During any other action it is handled as an ordinary click and locates.
  if (clicks >= 2 && gAction.load() == Resting) {
    if (hooks_.openPreferences) hooks_.openPreferences(KeyboardRect().contains(where));
    return;
  }
  PianoRollLocate(geometry_, where.x(), where.y());
}

bool PianoRollContent::Key(QKeyEvent& event) {
  switch (event.key()) {
    // Later music lies higher on the roll, so Page Up moves ahead in the piece and Page Down moves
    // back.
    case Qt::Key_PageUp:
      PianoRollPageAhead(geometry_);
      return true;
    case Qt::Key_PageDown:
      PianoRollPageBack(geometry_);
      return true;
    default:
      return false;
  }
}

void PianoRollContent::Monitor() {
  const bool pending = hooks_.updatePending && hooks_.updatePending();
  const PianoRollMonitorResult result = MonitorPianoRoll(pending);
  if (result.scrollPixels != 0) {
    const QRect roll = RollRect();
    // A shift of the full roll height or more leaves no pixels to reuse, so the roll is repainted:
    // with a height of 400, a shift of -399 scrolls and 400 repaints.
    if (hooks_.scroll && std::abs(result.scrollPixels) < roll.height()) {
      hooks_.scroll(result.scrollPixels, roll);
    } else {
      Invalidate(roll);
    }
  }
  if (result.refreshKeyboard) UpdatePianoRollKeyboard();
}
