/*
 * Paints the on-screen keyboard from key states and pedal values, and separately the decorative
 * window frame. DisplayKeyboard clips to the part that needs repainting, then draws the keys, the
 * pedals and the velocity meters in that order. Positions come from the placement and are relative
 * to the keyboard rectangle, so the same layout can be drawn anywhere.
 */
#include "KeyboardPainter.h"

#include <QPainterPath>
#include <algorithm>

#include "playback/PlayGlobals.h"

namespace {

const QColor kKeyboardCase(34, 34, 38);
const QColor kFelt(150, 24, 30);
const QColor kWhiteKey(250, 250, 245);
const QColor kWhiteKeyShade(214, 214, 206);
const QColor kBlackKey(22, 22, 26);
const QColor kBlackKeyShine(70, 70, 78);

// The white key's outline from its top-left corner: the upper part (as deep as the black keys) is
// narrowed where a black neighbour cuts in.
QRect UpperPart(KeyShape shape, int left, int top) {
  // BothNotched keeps columns 5 to 9, RightNotched drops only the first five columns, and
  // LeftNotched drops only those from column 10 on.
  const int fromLeft = (shape == KeyShape::BothNotched || shape == KeyShape::RightNotched) ? 5 : 0;
  const int toRight =
      (shape == KeyShape::BothNotched || shape == KeyShape::LeftNotched) ? 10 : kWhiteKeyWidth;
  return QRect(left + fromLeft, top, toRight - fromLeft, kBlackKeyHeight);
}

void FillWhiteShape(QPainter& painter, KeyShape shape, int left, int top, const QColor& color) {
  painter.fillRect(UpperPart(shape, left, top), color);
  painter.fillRect(QRect(left, top + kBlackKeyHeight, kWhiteKeyWidth, kWhiteKeyHeight - kBlackKeyHeight),
                   color);
}

void DrawKeys(QPainter& painter, const QRect& rect, const KeyboardPlacement& placement,
              const KeyStates& states) {
  // The case is set around this line: it starts 5 pixels above the keys and, being 9 taller than a
  // white key, ends 4 below them. Its extra width of 8 gives 4 on either side.
  const int top = rect.top() + KeyTop(placement);
  // The case behind the keys and the felt strip above them.
  painter.fillRect(
      QRect(rect.left() + placement.firstKeyLeft - 4, top - 5, 52 * kWhiteKeyStep + 8, kWhiteKeyHeight + 9),
      kKeyboardCase);
  painter.fillRect(QRect(rect.left() + placement.firstKeyLeft, top - 2, 52 * kWhiteKeyStep, 2), kFelt);
  // All white keys come before any black one, since a white key painted later would cover the
  // black key overlapping it.
  for (int note = kLowestKey; note <= kHighestKey; ++note) {
    if (IsBlackKey(note)) continue;
    const int left = rect.left() + KeyLeft(placement, note);
    painter.fillRect(QRect(left, top, kWhiteKeyWidth, kWhiteKeyHeight), kWhiteKey);
    painter.fillRect(QRect(left, top + kWhiteKeyHeight - 4, kWhiteKeyWidth, 4), kWhiteKeyShade);
    const int state = states.state[note];
    // Painted over the finished key, so the highlight also hides the shade along the front edge.
    if (state > 0) FillWhiteShape(painter, KeyShapeOf(note), left, top, KeyHighlightColor(state));
  }
  for (int note = kLowestKey; note <= kHighestKey; ++note) {
    if (!IsBlackKey(note)) continue;
    const int left = rect.left() + KeyLeft(placement, note);
    const int state = states.state[note];
    const QRect key(left, top, kBlackKeyWidth, kBlackKeyHeight);
    if (state > 0) {
      // Slightly darker than the same highlight on a white key, so the black keys still stand out.
      painter.fillRect(key, KeyHighlightColor(state).darker(115));
    } else {
      painter.fillRect(key, kBlackKey);
      painter.fillRect(QRect(left + 2, top, 2, kBlackKeyHeight - 6), kBlackKeyShine);
    }
  }
}

// One pedal: a plate that sinks and turns from steel to brass as it goes down.
void DrawPedal(QPainter& painter, int left, int top, int position) {
  static const std::array<QColor, 4> kColors{QColor(176, 180, 188), QColor(196, 178, 120),
                                             QColor(214, 176, 76), QColor(232, 180, 40)};
  painter.fillRect(QRect(left, top, kPedalWidth, kPedalHeight), kKeyboardCase);
  // Four pixels a step: position 3 sinks the plate by 12, which leaves its lower edge 4 pixels
  // above the bottom of the pedal area.
  const int sink = position * 4;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath plate;
  plate.addRoundedRect(QRectF(left + 6, top + 8 + sink, kPedalWidth - 12, kPedalHeight - 24), 5, 5);
  // The clamp keeps the index within the four colours.
  painter.fillPath(plate, kColors[static_cast<size_t>(std::clamp(position, 0, 3))]);
  painter.restore();
  // The rod lengthens by the same sink, so it still meets the top of the plate.
  painter.fillRect(QRect(left + kPedalWidth / 2 - 1, top, 2, 8 + sink), QColor(110, 110, 118));
}

void DrawMeter(QPainter& painter, int left, int top, int level) {
  painter.fillRect(QRect(left, top, kMeterWidth, kMeterHeight), QColor(20, 20, 22));
  const int step = kMeterHeight / kMeterLevels;  // 4 pixels a level
  // Bars stack upwards from the bottom, each one pixel shorter than its step to leave a gap. The
  // first eight are green, the next three yellow and the rest red; level 0 shows just the dark
  // background.
  for (int i = 0; i < level; ++i) {
    QColor color = i < 8 ? QColor(60, 200, 80) : i < 11 ? QColor(230, 200, 40) : QColor(230, 50, 40);
    painter.fillRect(QRect(left + 1, top + kMeterHeight - (i + 1) * step, kMeterWidth - 2, step - 1), color);
  }
}

}  // namespace

QColor KeyHighlightColor(int state) {
  switch (state) {
    case kKeyOutOfRange:
      return QColor(150, 150, 150);
    case kKeyExpected:
      return QColor(220, 30, 30);
    case kKeyHeldPlayback:
      return QColor(150, 196, 255);
    case kKeyHeld:
      return QColor(30, 80, 230);
    case kKeySounding:
      return QColor(30, 170, 60);
    default:
      // An invalid colour for a state without a highlight; the key drawing asks only for states
      // above 0.
      return QColor();
  }
}

// Values follow the order of kPedalControllers, and DisplayKeyboard pairs them with the pedal
// positions by index. The relaxed loads give no order between pedals, so the values may stem from
// slightly different moments.
PedalValues CurrentPedalValues() {
  PedalValues values{};
  for (size_t i = 0; i < kPedalControllers.size(); ++i)
    values[i] = gIncomingControllerValue[kPedalControllers[i]].load(std::memory_order_relaxed);
  return values;
}

bool DisplayKeyboard(QPainter& painter, const QRect& keyboard, const QRect& dirty,
                     const KeyboardPlacement& placement, const KeyStates& states, const PedalValues& pedals) {
  if (!keyboard.intersects(dirty)) return false;
  painter.save();
  // Replaces the painter's clip; the restore at the end gives the caller's back.
  painter.setClipRect(keyboard.intersected(dirty));
  DrawKeys(painter, keyboard, placement, states);
  if (placement.pedals) {
    const auto lefts = PedalLefts(placement);
    for (size_t i = 0; i < lefts.size(); ++i)
      DrawPedal(painter, keyboard.left() + lefts[i], keyboard.top() + placement.pedalsTop,
                PedalIndex(pedals[i]));
  }
  if (placement.velocityMeters) {
    for (int note = kLowestKey; note <= kHighestKey; ++note) {
      // A meter needs both a highlighted key and a velocity other than zero.
      if (states.state[note] <= 0 || states.velocity[note] == 0) continue;
      DrawMeter(painter, keyboard.left() + MeterLeft(placement, note), keyboard.top() + kMeterTop,
                VelocityMeterLevel(states.velocity[note]));
    }
  }
  painter.restore();
  return true;
}

void DisplayWindowFrame(QPainter& painter, const QRect& rect, bool bottomOnly) {
  const QColor edge(28, 58, 98);
  const QColor light(96, 140, 196);
  // QRect::bottom() is the last row inside, so one more gives the exclusive edge. For a top of 0
  // and a height of 400 this is 400, and the side strips end at 380, where the corner pieces
  // begin.
  const int bottom = rect.bottom() + 1;
  if (!bottomOnly) {
    // The right strip starts 12 pixels before the exclusive right edge: at 588 for a width of 600
    // from 0.
    for (int x : {rect.left(), rect.right() + 1 - 12}) {
      painter.fillRect(QRect(x, rect.top(), 12, bottom - 20 - rect.top()), edge);
      painter.fillRect(QRect(x + 4, rect.top(), 2, bottom - 20 - rect.top()), light);
    }
  }
  painter.fillRect(QRect(rect.left(), bottom - 12, rect.width(), 12), edge);
  painter.fillRect(QRect(rect.left(), bottom - 8, rect.width(), 2), light);
  // Corner pieces, 50 pixels from each corner.
  for (int x : {rect.left(), rect.right() + 1 - 50}) {
    // Painted last, so the corner pieces cover the ends of the bottom bar.
    painter.fillRect(QRect(x, bottom - 20, 50, 20), edge);
    painter.fillRect(QRect(x + 6, bottom - 16, 38, 2), light);
  }
}
