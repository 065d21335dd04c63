/*
 * Paints a playback control strip and turns mouse input on it into playback and settings commands.
 * compute() gathers the piece, music time and current action into one snapshot. The update methods
 * compare a fresh snapshot with shown_ and invalidate parts of the strip, and painting and hit
 * testing then work from shown_ rather than from live values. press() starts either a held button
 * or a thumb drag, move() follows it, and release() ends it and carries out what had to wait.
 * Button conditions come in separately through setButtonCondition().
 */
#include "StripWidget.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>

#include "PieceNames.h"
#include "Shell.h"
#include "WinGraphics.h"
#include "piece/PieceGlobals.h"
#include "platform/MacWinLib.h"
#include "playback/ControlsMenu.h"
#include "playback/Jumps.h"
#include "playback/PlayGlobals.h"
#include "playback/Position.h"
#include "playback/StripActions.h"
#include "playback/TransportCommands.h"
#include "shared/Markers.h"
#include "time/BarBeatTick.h"

// press() sets the two modifier flags on each click, and release() still reads the Alt state from
// then. The other three mark a gesture in progress: they are raised when a button, thumb or
// preview is taken hold of and dropped in release().
bool gShiftKeyWithMouse = false;
bool gOptionKeyWithMouse = false;
bool gMonitoringPressedButton = false;
bool gDraggingIndicator = false;
bool gPreviewingOnAndOff = false;

namespace {

const QColor kBackgroundTop(0x3b, 0x4a, 0x5a);
const QColor kBackgroundBottom(0x24, 0x2f, 0x3b);
const QColor kIcon(0x1d, 0x26, 0x30);
const QColor kIconDisabled(0x6c, 0x73, 0x7c);
const QColor kReadout(0xf4, 0xf6, 0xf8);
const QColor kDigitCell(0x10, 0x16, 0x1c);
const QColor kDigit(0x7c, 0xe3, 0x8f);

QRect Q(const StripRect& r) { return WinRect(r.left, r.top, r.right, r.bottom); }

// The icon of button i, drawn into its rectangle.
void DrawIcon(QPainter& p, int i, const QRect& r, QColor c) {
  // The cases below change pen, brush and font freely; the save and restore pair keeps that, and
  // the antialiasing, away from the one-pixel edges and text drawn afterwards.
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  const QPointF m = QRectF(r).center();
  // x is the upright base and the tip lies 1.2 h beyond it. In the rewind icon the first triangle
  // starts at the centre with h 7, so its tip is 8.4 pixels to the left and runs just into the
  // bar, which covers 10 to 7.5 left.
  auto triangle = [&](qreal x, qreal dir, qreal h) {  // a triangle pointing right (dir 1) or left
    QPainterPath path;
    path.moveTo(x, m.y() - h);
    path.lineTo(x + dir * h * 1.2, m.y());
    path.lineTo(x, m.y() + h);
    path.closeSubpath();
    p.drawPath(path);
  };
  // Text is drawn with the pen, which is off for the filled shapes, so it has to be set here.
  auto text = [&](const char* s, int px) {
    QFont f = winGetFont("DejaVu Sans", px, true);
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, Qt::AlignCenter, QString::fromLatin1(s));
  };
  switch (i) {
    case 0:  // rewind: bar and two triangles left
      p.drawRect(QRectF(m.x() - 10, m.y() - 7, 2.5, 14));
      triangle(m.x(), -1, 7);
      triangle(m.x() + 8, -1, 7);
      break;
    case 1:
      p.drawRect(QRectF(m.x() - 6, m.y() - 6, 12, 12));
      break;
    case 2:  // play and follow: a play triangle with a note head
      triangle(m.x() - 7, 1, 7);
      p.drawEllipse(QPointF(m.x() + 6, m.y() + 5), 3.2, 2.4);
      p.drawRect(QRectF(m.x() + 8.3, m.y() - 8, 1.4, 13));
      break;
    case 3:
      triangle(m.x() - 8, 1, 7);
      triangle(m.x(), 1, 7);
      p.drawRect(QRectF(m.x() + 8, m.y() - 7, 2.5, 14));
      break;
    case 4:
      triangle(m.x() - 4, 1, 8);
      break;
    case 5:  // play back: a triangle in a ring
      // The ring needs a pen and no brush, the triangle the reverse. Without switching back, the
      // triangle would come out as an outline.
      p.setPen(QPen(c, 2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(m, 9, 9);
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      triangle(m.x() - 3, 1, 5);
      break;
    case 6:  // preview: a short triangle with a dotted tail
      triangle(m.x() - 1, 1, 6);
      for (int k = 0; k < 3; ++k) p.drawRect(QRectF(m.x() - 11 + k * 3.5, m.y() - 1, 2, 2));
      break;
    case 7: {  // loop: a ring with an arrow head
      p.setPen(QPen(c, 2.2));
      p.setBrush(Qt::NoBrush);
      // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
      // runs from 30 to 330 degrees and leaves a 60 degree gap on the right, with the arrow head
      // at its upper end.
      p.drawArc(QRectF(m.x() - 8, m.y() - 6, 16, 12), 30 * 16, 300 * 16);
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      QPainterPath head;
      head.moveTo(m.x() + 5, m.y() - 9);
      head.lineTo(m.x() + 10, m.y() - 3);
      head.lineTo(m.x() + 3, m.y() - 2);
      head.closeSubpath();
      p.drawPath(head);
      break;
    }
    case 8: {  // metronome: a pyramid with its arm
      QPainterPath body;
      body.moveTo(m.x() - 7, m.y() + 9);
      body.lineTo(m.x() - 3, m.y() - 9);
      body.lineTo(m.x() + 3, m.y() - 9);
      body.lineTo(m.x() + 7, m.y() + 9);
      body.closeSubpath();
      p.drawPath(body);
      // The arm has a fixed light colour instead of c, because in the body's own colour it would
      // vanish where it crosses it.
      p.setPen(QPen(QColor(0xf0, 0xf0, 0xf0), 1.6));
      p.drawLine(QPointF(m.x(), m.y() + 6), QPointF(m.x() + 6, m.y() - 8));
      break;
    }
    case 9: {  // mute: a speaker with a cross
      QPainterPath speaker;
      speaker.moveTo(m.x() - 10, m.y() - 3);
      speaker.lineTo(m.x() - 6, m.y() - 3);
      speaker.lineTo(m.x() - 1, m.y() - 8);
      speaker.lineTo(m.x() - 1, m.y() + 8);
      speaker.lineTo(m.x() - 6, m.y() + 3);
      speaker.lineTo(m.x() - 10, m.y() + 3);
      speaker.closeSubpath();
      p.drawPath(speaker);
      p.setPen(QPen(c, 2));
      p.drawLine(QPointF(m.x() + 3, m.y() - 4), QPointF(m.x() + 10, m.y() + 4));
      p.drawLine(QPointF(m.x() + 3, m.y() + 4), QPointF(m.x() + 10, m.y() - 4));
      break;
    }
    case 10:
      text("L", 15);
      break;
    case 11:
      text("LR", 13);
      break;
    case 12:
      text("R", 15);
      break;
    case 13:
      text("Lrn", 11);
      break;
    case 14:
      text("Jam", 11);
      break;
    case 15:
      text("Prf", 11);
      break;
    case 16:  // keyboard
      for (int k = 0; k < 5; ++k) p.drawRect(QRectF(m.x() - 11 + k * 4.6, m.y() - 7, 3.6, 14));
      break;
    case 17:  // mixer: three faders
      for (int k = 0; k < 3; ++k) {
        p.drawRect(QRectF(m.x() - 8 + k * 7, m.y() - 9, 1.5, 18));
        // The knobs step down by 4 pixels from one fader to the next, with tops at -4, 0 and 4
        // from the centre.
        p.drawRect(QRectF(m.x() - 10 + k * 7, m.y() - 4 + k * 4, 5.5, 3.5));
      }
      break;
    case 18:
      break;
    case 19:
      text("Aa", 14);
      break;
    case 20:
      triangle(m.x() + 4, -1, 7);
      break;
    case 21:
      triangle(m.x() - 4, 1, 7);
      break;
  }
  p.restore();
}

}  // namespace

QColor StripButtonFace(int condition) {
  switch (condition) {
    case kButtonPressed:
      return QColor(0x9a, 0xa3, 0xad);
    case kButtonOn:
      return QColor(0xf2, 0xc1, 0x4e);
    case kButtonPressedWhileOn:
      return QColor(0xc9, 0x96, 0x2b);
    case kButtonDisabled:
      return QColor(0x8a, 0x90, 0x99);
    default:
      return QColor(0xd8, 0xdd, 0xe3);
  }
}
QColor StripTrackColour() { return QColor(0x14, 0x1b, 0x22); }
QColor StripThumbColour(bool following) {
  return following ? QColor(0x5f, 0xc4, 0xe8) : QColor(0xe6, 0xe9, 0xed);
}

// The width of 945 serves only until the first resize event brings the real one. Every button
// starts disabled and stays so until setButtonCondition() says otherwise.
StripWidget::StripWidget(QWidget* parent) : QWidget(parent), layout_(945) {
  setFixedHeight(kStripHeight);
  // Move events then arrive only while a mouse button is down, which is all that dragging and
  // press tracking need.
  setMouseTracking(false);
  // Qt no longer clears the background, so paintEvent() must cover the whole dirty rectangle
  // itself; its gradient fill does that.
  setAttribute(Qt::WA_OpaquePaintEvent);
  conditions_.fill(kButtonDisabled);
  jumpTimer_.setInterval(500);
  connect(&jumpTimer_, &QTimer::timeout, this, [this] { repeatJump(); });
  shown_ = compute();
}

void StripWidget::setButtonCondition(int i, int condition) {
  // The range test comes first because i indexes the array. An unchanged condition causes no
  // repaint, so setting the same state repeatedly costs little.
  if (i < 0 || i >= kNumberOfStripButtons || conditions_[i] == condition) return;
  // A held button keeps showing pressed; its new base condition returns on release.
  if (i == pressedButton_) {
    pressedBaseCondition_ = condition;
    return;
  }
  conditions_[i] = condition;
  invalidate(layout_.button(i));
}

// Reads live state without touching shown_, so callers can compare old with new. With no piece,
// tempo and volume take the same values that a double-click on their thumbs sets.
StripWidget::Shown StripWidget::compute() const {
  Shown s;
  const Piece* piece = gPiece.get();
  const int16_t action = gAction.load();
  s.following = action == PlayingSmart;
  const int32_t tempo = !piece ? 0x10000 : action == PlayingBack ? gPlaybackTempo.load() : PieceTempo(*piece);
  const int32_t volume = piece ? piece->volume : 256;
  const int32_t position = piece ? GetMusicTime(piece) : 0;
  // During a drag the location thumb follows the pointer and not the music time; otherwise updates
  // during playback would pull it out from under the mouse.
  s.thumb[kLocationSlider] =
      dragging_ == kLocationSlider
          ? dragOffset_
          : LocationThumbOffset(piece ? piece->endTime : 0, position, layout_.track(kLocationSlider).width());
  s.thumb[kVolumeSlider] = VolumeThumbOffset(volume, layout_.track(kVolumeSlider).width());
  s.thumb[kTempoSlider] = TempoThumbOffset(tempo, layout_.track(kTempoSlider).width());
  // The percentages and bpm stay at -1 here, which readoutText() turns into empty text. The thumbs
  // are already placed, since volume and tempo are drawn even without a piece.
  if (!piece) return s;
  s.volumePercent = VolumePercent(volume);
  s.tempoPercent = TempoPercent(tempo);
  const int32_t j = DisplayClickIndex(*piece, position);
  // The index can fall outside the table, for instance when the table is empty. The counter is
  // then hidden and the bpm read-out stays blank.
  if (j >= 0 && j < static_cast<int32_t>(piece->clickTrackHandle.size())) {
    const ClickEntry& click = piece->clickTrackHandle[j];
    s.haveCounter = true;
    s.bar = DisplayBarNumber(*piece, click.bar);
    s.beat = click.beat;
    // The mark belongs to a resting position only. If the click is at time 1200, resting at 1250
    // sets it, while passing 1250 during playback does not.
    s.betweenBeats = action == Resting && position != click.time;
    s.bpm = BeatsPerMinute(piece->clickTrackHandle, j, tempo, MarkerTempo(*piece, position));
  }
  s.title = QString::fromStdString(PieceTitle(piece));
  return s;
}

void StripWidget::invalidate(const StripRect& r) { update(Q(r)); }

void StripWidget::updateLocation() {
  // The location display stands still for the whole held preview; release() clears the flag and
  // brings it up to date.
  if (gPreviewingOnAndOff) return;
  const Shown now = compute();
  if (now.thumb[kLocationSlider] != shown_.thumb[kLocationSlider]) {
    // Both places need painting: the old one to remove the thumb, the new one to show it.
    invalidate(layout_.thumb(kLocationSlider, shown_.thumb[kLocationSlider]));
    invalidate(layout_.thumb(kLocationSlider, now.thumb[kLocationSlider]));
  }
  if (now.bar != shown_.bar || now.beat != shown_.beat || now.betweenBeats != shown_.betweenBeats ||
      now.haveCounter != shown_.haveCounter)
    invalidate(layout_.counter());
  // Only the location fields are copied. Assigning the whole snapshot would make updateTempo()
  // below compare the new tempo values with themselves and skip their repaint.
  shown_.thumb[kLocationSlider] = now.thumb[kLocationSlider];
  shown_.bar = now.bar;
  shown_.beat = now.beat;
  shown_.betweenBeats = now.betweenBeats;
  shown_.haveCounter = now.haveCounter;
  // The bpm depends on the position as well as on the tempo, so a move can change it.
  updateTempo();
}

void StripWidget::updateTempo() {
  const Shown now = compute();
  // The following state counts as a change of its own, because it alters the thumb's colour even
  // where its offset stays the same.
  if (now.tempoPercent != shown_.tempoPercent || now.thumb[kTempoSlider] != shown_.thumb[kTempoSlider] ||
      now.following != shown_.following) {
    invalidate(layout_.track(kTempoSlider));
    invalidate(layout_.tempoReadout());
  }
  if (now.bpm != shown_.bpm) invalidate(layout_.bpmReadout());
  shown_.tempoPercent = now.tempoPercent;
  shown_.thumb[kTempoSlider] = now.thumb[kTempoSlider];
  shown_.following = now.following;
  shown_.bpm = now.bpm;
}

void StripWidget::updateVolume() {
  const Shown now = compute();
  // This repaints without comparing, so it can be called right after the piece's volume has been
  // written.
  invalidate(layout_.track(kVolumeSlider));
  invalidate(layout_.volumeReadout());
  shown_.volumePercent = now.volumePercent;
  shown_.thumb[kVolumeSlider] = now.thumb[kVolumeSlider];
}

void StripWidget::updateTitle() {
  // The whole snapshot is taken over, so the whole strip must be repainted. Later updates would
  // see no difference in a thumb or read-out adopted here and would leave the old picture
  // standing.
  shown_ = compute();
  const StripRect t = layout_.title();
  invalidate({t.left - 10, t.top - 10, 455 + 10, t.bottom + 10});
  update();
}

// The text comes from the last snapshot, so it matches what is painted and not necessarily the
// live state. Bar 12, beat 3 gives "12 3", or "12 3+" between beats.
QString StripWidget::readoutText(int which) const {
  switch (which) {
    case 0:
      return shown_.volumePercent < 0 ? QString() : QString::number(shown_.volumePercent) + "%";
    case 1:
      return shown_.tempoPercent < 0 ? QString() : QString::number(shown_.tempoPercent) + "%";
    case 2:
      return shown_.bpm < 0 ? QString() : QString::number(shown_.bpm) + " bpm";
    case 3:
      return !shown_.haveCounter
                 ? QString()
                 : QString("%1 %2%3").arg(shown_.bar).arg(shown_.beat).arg(shown_.betweenBeats ? "+" : "");
    default:
      return shown_.title;
  }
}

void StripWidget::resizeEvent(QResizeEvent*) {
  layout_.setWidth(width());
  // The thumb offsets depend on the track widths, so they are worked out again once the layout has
  // the new width.
  shown_ = compute();
}

// ---- drawing

void StripWidget::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QRect dirty = event->rect();
  // The gradient spans the full strip height and not just the dirty part, so a partial repaint
  // matches the pixels around it.
  QLinearGradient band(0, 0, 0, kStripHeight);
  band.setColorAt(0, kBackgroundTop);
  band.setColorAt(1, kBackgroundBottom);
  p.fillRect(dirty, band);
  // The left panel (buttons, location, counter, title) and the right panel (volume and tempo) are
  // set off by a thin rule.
  p.fillRect(QRect(0, kStripHeight - 1, width(), 1), QColor(0x0c, 0x11, 0x16));
  for (int i = 0; i < kNumberOfStripButtons; ++i)
    if (dirty.intersects(Q(layout_.button(i)))) drawButton(p, i);
  for (int k = 0; k < kNumberOfSliders; ++k) drawSlider(p, k);
  drawCounter(p);

  p.setPen(kReadout);
  const QFont readoutFont = winGetFont("Arial", 16, true);
  p.setFont(readoutFont);
  auto readout = [&](const StripRect& r, const QString& text, Qt::Alignment align) {
    if (!text.isEmpty() && dirty.intersects(Q(r))) p.drawText(Q(r), align | Qt::AlignVCenter, text);
  };
  readout(layout_.volumeReadout(), readoutText(0), Qt::AlignLeft);
  readout(layout_.tempoReadout(), readoutText(1), Qt::AlignLeft);
  readout(layout_.bpmReadout(), readoutText(2), Qt::AlignRight);

  if (!shown_.title.isEmpty()) {
    const QFont titleFont = winGetFont("Arial", 18, true);
    QString title = shown_.title;
    // A local copy is shortened, and readoutText() still returns the full title.
    winShortenStringToFit(titleFont, title, 437);
    p.setFont(titleFont);
    p.setPen(kReadout);
    p.drawText(QPoint(18, 99), title);
  }
}

// The bevel is four one-pixel edges. A pressed button swaps light and dark and moves its icon one
// pixel down and right, so it seems to sink; a disabled one loses its light edge by using the face
// colour there.
void StripWidget::drawButton(QPainter& p, int i) {
  const QRect r = Q(layout_.button(i));
  const int c = conditions_[i];
  p.fillRect(r, StripButtonFace(c));
  const bool sunken = c == kButtonPressed || c == kButtonPressedWhileOn;
  const QColor light = c == kButtonDisabled ? StripButtonFace(c) : StripButtonFace(c).lighter(125);
  const QColor dark = StripButtonFace(c).darker(160);
  p.fillRect(QRect(r.left(), r.top(), r.width(), 1), sunken ? dark : light);
  p.fillRect(QRect(r.left(), r.top(), 1, r.height()), sunken ? dark : light);
  p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), sunken ? light : dark);
  p.fillRect(QRect(r.right(), r.top(), 1, r.height()), sunken ? light : dark);
  DrawIcon(p, i, sunken ? r.translated(1, 1) : r, c == kButtonDisabled ? kIconDisabled : kIcon);
}

void StripWidget::drawSlider(QPainter& p, int k) {
  const StripRect& t = layout_.track(k);
  p.fillRect(Q(t), StripTrackColour());
  // A groove along the middle of the track.
  p.fillRect(QRect(t.left + 12, t.top + 9, t.width() - 24, 2), QColor(0x46, 0x52, 0x5e));
  // With no piece there is no location to point at, so that track stays without a thumb.
  if (!gPiece && k != kVolumeSlider && k != kTempoSlider) return;
  const QRect thumb = Q(layout_.thumb(k, shown_.thumb[k]));
  const QColor face = StripThumbColour(k == kTempoSlider && shown_.following);
  p.fillRect(thumb, face);
  p.fillRect(QRect(thumb.left(), thumb.top(), thumb.width(), 1), face.lighter(115));
  p.fillRect(QRect(thumb.left(), thumb.bottom(), thumb.width(), 1), face.darker(150));
  p.fillRect(QRect(thumb.center().x(), thumb.top() + 4, 1, thumb.height() - 8), face.darker(170));
}

void StripWidget::drawCounter(QPainter& p) {
  const StripRect area = layout_.counter();
  if (!shown_.haveCounter) return;
  const QFont digitFont = winGetFont("DejaVu Sans Mono", 17, true);
  p.setFont(digitFont);
  // Right-aligned digits in 12 x 19 cells, 13 pixels apart.
  auto number = [&](int value, int rightEdge, int maxDigits) {
    // Only the last digits are kept, so bar 12345 shows as 2345. The sign is added after the cut
    // and takes a cell of its own.
    QString text = QString::number(std::abs(value));
    if (text.size() > maxDigits) text = text.right(maxDigits);
    if (value < 0) text.prepend('-');
    // Cells are filled from the right. For bar 12 with the edge at 553, the 2 goes at x 541 and
    // the 1 at 528.
    int x = rightEdge - 12;
    for (int k = text.size() - 1; k >= 0; --k, x -= 13) {
      const QRect cell(x, area.top, 12, 19);
      p.fillRect(cell, kDigitCell);
      p.setPen(kDigit);
      p.drawText(cell, Qt::AlignCenter, QString(text[k]));
    }
  };
  number(shown_.bar, 553, 4);
  number(shown_.beat, 600, 2);
  if (shown_.betweenBeats) {
    const QRect mark(602, area.top + 7, 6, 6);
    p.fillRect(mark, kDigit);
  }
}

// ---- mouse

bool StripWidget::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const StripHit hit = HitTestStrip(layout_, shown_.thumb, help->pos().x(), help->pos().y());
    // Tip numbers follow the buttons: a slider's tip is 22 plus its index, and the title has 25.
    const char* tip = hit.kind == StripHit::kButton ? StripToolTip(hit.index)
                      : hit.kind == StripHit::kThumb || hit.kind == StripHit::kTrack
                          ? StripToolTip(22 + hit.index)
                      : hit.kind == StripHit::kTitle ? StripToolTip(25)
                                                     : nullptr;
    if (tip) {
      QString text = QString::fromUtf8(tip);
      // A doubled ampersand stands for a single one here, and the tool tip would otherwise show
      // both.
      text.replace("&&", "&");
      QToolTip::showText(help->globalPos(), text, this);
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  return QWidget::event(event);
}

void StripWidget::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton) {
    // Alt held at a left click counts, as it does for a right click.
    press(e->pos(), e->modifiers() | (e->button() == Qt::RightButton ? Qt::AltModifier : Qt::NoModifier),
          false);
  }
}
void StripWidget::mouseDoubleClickEvent(QMouseEvent* e) {
  // Qt sends press, release, double-click and release, so the first click has already acted as a
  // single one when this call comes.
  if (e->button() == Qt::LeftButton) press(e->pos(), e->modifiers(), true);
}
void StripWidget::mouseMoveEvent(QMouseEvent* e) { move(e->pos()); }
void StripWidget::mouseReleaseEvent(QMouseEvent* e) { release(e->pos()); }

void StripWidget::press(QPoint where, Qt::KeyboardModifiers modifiers, bool doubleClick) {
  gShiftKeyWithMouse = modifiers & Qt::ShiftModifier;
  gOptionKeyWithMouse = modifiers & Qt::AltModifier;
  // This has to be set before the dispatch below, because a shift-click on the location track
  // calls repeatJump() at once, which tests this point.
  lastPointer_ = where;
  const StripHit hit = HitTestStrip(layout_, shown_.thumb, where.x(), where.y());
  switch (hit.kind) {
    case StripHit::kButton:
      buttonPressed(hit.index, doubleClick);
      return;
    case StripHit::kTitle:
      if (doubleClick && gPiece) DoMenuCommand(kCmdPieceDisplay);
      return;
    case StripHit::kCounter:
      if (doubleClick && gPiece) DoMenuCommand(kCmdJumpTo);
      return;
    case StripHit::kThumb:
    case StripHit::kTrack:
      sliderPressed(hit.index, hit.kind == StripHit::kThumb, where, doubleClick);
      return;
    default:
      return;
  }
}

void StripWidget::buttonPressed(int i, bool doubleClick) {
  const int c = conditions_[i];
  const int16_t action = gAction.load();
  // The first click of a double-click on Rewind or Fast Forward has started the winding, which
  // disables the button; the double-click still goes to the end.
  const bool windingDoubleClick =
      doubleClick && ((i == 0 && action == Rewinding) || (i == 3 && action == FastForwarding));
  if (c == kButtonDisabled && !windingDoubleClick) return;
  const bool playing = action != Resting;
  // Outside the resting state these buttons ignore clicks, double-clicks included, so
  // doubleClickAction() sees them only at rest.
  if (playing && (i == 7 || (i >= 10 && i <= 15))) return;
  // A click that would repeat the state in force.
  if ((i == 2 && action == PlayingSmart) || (i == 4 && action == PlayingDumb) ||
      (i == 5 && action == PlayingBack))
    return;
  // Buttons 10 to 12 ignore even a double-click when already on. Buttons 13 to 15 are stopped
  // below for single clicks only, since their double-click opens settings.
  if (i >= 10 && i <= 12 && c == kButtonOn) return;
  if (!doubleClick && ((i == 0 && action == Rewinding) || (i == 3 && action == FastForwarding) ||
                       (i >= 13 && i <= 15 && c == kButtonOn)))
    return;
  // A double-click acts at once and starts no tracking, so the release that follows finds no held
  // button and does nothing.
  if (doubleClick) {
    doubleClickAction(i);
    return;
  }
  // Press tracking: the button shows pressed while the pointer is on it.
  pressedButton_ = i;
  // The true condition is put aside before the pressed face overwrites it; move() and release()
  // put it back from here.
  pressedBaseCondition_ = c;
  pressedInside_ = true;
  gMonitoringPressedButton = true;
  conditions_[i] = c == kButtonOn ? kButtonPressedWhileOn : kButtonPressed;
  invalidate(layout_.button(i));
  if (i == 6) {
    // The time is taken before the preview starts, so that release() can return to it. This button
    // acts while held, unlike the others, which wait for the release.
    previewStart_ = gMusicTime.load();
    gPreviewingOnAndOff = true;
    StartHeldPreview();
  }
}

void StripWidget::doubleClickAction(int i) {
  // Read before the switch, so that the button's own action below cannot change the answer.
  const bool resting = gAction.load() == Resting;
  switch (i) {
    case 0:
    case 3:
      // The winding begun by the first click is stopped before the time is set, so that it cannot
      // carry on from the new position.
      DoControlsMenu(kControlsStop);
      SetMusicTime(i == 0 ? 0 : INT32_MAX, true);
      SendManualPositionChangeMessage(-1);
      break;
    case 7:
      // The first click has already run this action, so for a toggle the second run restores the
      // earlier state before the settings open.
      ButtonSuccessfullyPressed(7);
      DoSettingsMenu(8);
      break;
    case 8:
      ButtonSuccessfullyPressed(8);
      if (resting) DoSettingsMenu(8);
      break;
    case 9:
      ButtonSuccessfullyPressed(9);
      if (resting) DoSettingsMenu(1);
      break;
    case 13:
    case 14:
    case 15:
      if (gPiece) DoSettingsMenu(1);
      break;
    default:
      break;
  }
  ManageMenusAndButtons();
}

// A click on the track first moves the value there, then calls this method again as if the thumb
// had been hit, so one press can both jump and drag.
void StripWidget::sliderPressed(int k, bool onThumb, QPoint where, bool doubleClick) {
  Piece* piece = gPiece.get();
  if (!piece) return;
  const int16_t action = gAction.load();
  // In these two states the tempo slider only displays and cannot be moved.
  if (k == kTempoSlider && (action == PlayingSmart || action == PlayingBack)) return;
  const bool playing = action != Resting;
  if (onThumb) {
    if (doubleClick) {
      if (k == kLocationSlider) {
        DoMenuCommand(kCmdJumpTo);
      } else if (k == kVolumeSlider) {
        piece->volume = 256;
        piece->settingsChanged = true;
        updateVolume();
      } else {
        SetTempoFromSlider(0x10000);
        updateTempo();
      }
      return;
    }
    dragging_ = k;
    gDraggingIndicator = true;
    // The starting offset is kept so that dragTo() can go back to it when the pointer strays too
    // far.
    dragStartOffset_ = dragOffset_ = shown_.thumb[k];
    dragMoved_ = false;
    return;
  }
  const StripRect& track = layout_.track(k);
  const int32_t f = TrackFraction(track, where.x());
  if (k == kLocationSlider) {
    if (gShiftKeyWithMouse) {
      // The direction is fixed at the press, so the jumps do not turn round when the thumb passes
      // the pointer. The first jump is immediate and the timer repeats it every 500 ms until
      // release.
      jumpDirection_ = where.x() > layout_.thumb(k, shown_.thumb[k]).left ? 1 : -1;
      repeatJump();
      jumpTimer_.start();
      return;
    }
    const bool stopped = StopIfNecessary();
    SetMusicTime(LocationFromFraction(piece->endTime, f), true);
    SendManualPositionChangeMessage(-1);
    if (stopped) ResumeIfNecessary();
    updateLocation();
    // While playing, a click on the track only jumps; a drag must then begin on the thumb itself.
    if (playing) return;
  } else if (k == kTempoSlider) {
    SetTempoFromSlider(TempoFromFraction(f));
    updateTempo();
  } else {
    piece->volume = static_cast<int16_t>(VolumeFromFraction(f));
    piece->settingsChanged = true;
    updateVolume();
  }
  // The thumb jumped under the pointer: keep dragging it from there.
  shown_ = compute();
  // The snapshot must be fresh, because the drag takes its starting offset from it. Passing false
  // keeps a double-click on the track from triggering the thumb's double-click action.
  sliderPressed(k, true, where, false);
}

void StripWidget::repeatJump() {
  const StripRect& track = layout_.track(kLocationSlider);
  // Off the track the jumps pause but the timer runs on, so they resume when the pointer comes
  // back.
  if (!track.contains(lastPointer_.x(), lastPointer_.y())) return;
  DoControlsMenu(jumpDirection_ > 0 ? kControlsJumpAhead : kControlsJumpBack);
  updateLocation();
}

void StripWidget::move(QPoint where) {
  lastPointer_ = where;
  if (pressedButton_ >= 0) {
    const bool inside = layout_.button(pressedButton_).contains(where.x(), where.y());
    // Only crossing the button's edge matters; moves within it or outside it change nothing.
    if (inside == pressedInside_) return;
    pressedInside_ = inside;
    conditions_[pressedButton_] =
        inside ? (pressedBaseCondition_ == kButtonOn ? kButtonPressedWhileOn : kButtonPressed)
               : pressedBaseCondition_;
    invalidate(layout_.button(pressedButton_));
    // The preview stops and restarts as the pointer leaves and returns, while gPreviewingOnAndOff
    // stays set until the release.
    if (pressedButton_ == 6) {
      if (inside)
        StartHeldPreview();
      else
        StopHeldPreview();
    }
    return;
  }
  if (dragging_ >= 0) dragTo(where);
}

void StripWidget::dragTo(QPoint where) {
  const int k = dragging_;
  const StripRect& track = layout_.track(k);
  const StripRect escape{track.left - 20, track.top - 20, track.right + 20, track.bottom + 20};
  const int travel = track.width() - kThumbWidth;
  // The thumb is centred under the pointer and kept within its travel. For a track from 100 to 300
  // and a thumb 20 wide, a pointer at 205 gives 205 - 100 - 10 = 95 out of 180. More than about 20
  // pixels outside the track, the thumb returns to where the drag began.
  const int offset = escape.contains(where.x(), where.y())
                         ? std::clamp(where.x() - track.left - kThumbWidth / 2, 0, travel)
                         : dragStartOffset_;
  if (offset == dragOffset_) return;
  invalidate(layout_.thumb(k, dragOffset_));
  dragOffset_ = offset;
  dragMoved_ = offset != dragStartOffset_;
  invalidate(layout_.thumb(k, dragOffset_));
  const int32_t f = winFixDiv(offset, travel);
  Piece* piece = gPiece.get();
  if (!piece) return;
  if (k == kLocationSlider) {
    // At rest the position follows the thumb live. Otherwise only the thumb moves, and release()
    // makes a single jump, so playback is not interrupted at every pixel.
    if (gAction.load() == Resting) {
      SetMusicTime(LocationFromFraction(piece->endTime, f), true);
      SendManualPositionChangeMessage(-1);
      KeepThingsMoving();
      shown_.thumb[k] = dragOffset_;
      updateLocation();
    } else {
      shown_.thumb[k] = dragOffset_;
    }
  } else if (k == kVolumeSlider) {
    piece->volume = static_cast<int16_t>(VolumeFromFraction(f));
    piece->settingsChanged = true;
    updateVolume();
  } else {
    SetTempoFromSlider(TempoFromFraction(f));
    updateTempo();
  }
}

void StripWidget::release(QPoint where) {
  jumpTimer_.stop();
  if (pressedButton_ >= 0) {
    const int i = pressedButton_;
    const bool inside = layout_.button(i).contains(where.x(), where.y());
    // Cleared before any action runs, so that a setButtonCondition() call from there reaches the
    // button directly and is not held back as its base condition.
    pressedButton_ = -1;
    gMonitoringPressedButton = false;
    conditions_[i] = pressedBaseCondition_;
    invalidate(layout_.button(i));
    if (i == 6) {
      StopHeldPreview();
      // The flag must fall before updateLocation(), which would otherwise return at once and leave
      // the old position showing.
      gPreviewingOnAndOff = false;
      SetMusicTime(previewStart_, true);
      updateLocation();
    } else if (inside) {
      // Sliding off before letting go cancels the click.
      ButtonSuccessfullyPressed(i, gOptionKeyWithMouse);
    }
    ManageMenusAndButtons();
    return;
  }
  if (dragging_ >= 0) {
    const int k = dragging_;
    // With the drag ended first, compute() below takes the thumb from the real position again.
    // dragOffset_ keeps its value for the jump.
    dragging_ = -1;
    gDraggingIndicator = false;
    Piece* piece = gPiece.get();
    // Jumps only if the thumb ended somewhere new; a drag that came back to its start leaves
    // playback undisturbed.
    if (k == kLocationSlider && piece && gAction.load() != Resting && dragMoved_) {
      const int32_t f = winFixDiv(dragOffset_, layout_.track(k).width() - kThumbWidth);
      StopIfNecessary();
      SetMusicTime(LocationFromFraction(piece->endTime, f), true);
      SendManualPositionChangeMessage(-1);
      ResumeIfNecessary();
    }
    shown_ = compute();
    update();
    ManageMenusAndButtons();
  }
}
