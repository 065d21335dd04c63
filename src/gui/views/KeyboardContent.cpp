/*
 * Centres the keyboard in its strip, paints it and asks for repaints. Paint reads settings, key
 * states and pedal values afresh each time, so Monitor need only invalidate the rectangle through
 * the hook.
 */
#include "KeyboardContent.h"

#include "KeyboardPainter.h"
#include "app/Settings.h"
#include "piece/PieceGlobals.h"
#include "playback/PlayGlobals.h"
#include "playback/Position.h"

namespace {

KeyboardPlacement CurrentPlacement() {
  return NotationKeyboardPlacement(gGlobalSettings.showVelocityMeters, gGlobalSettings.showPedals);
}

}  // namespace

int KeyboardContent::PreferredHeight() {
  KeyboardPlacement placement = CurrentPlacement();
  // Pedals lie lowest, so with them the height runs to their bottom edge.
  return placement.pedals ? placement.pedalsTop + kPedalHeight : placement.height;
}

QRect KeyboardContent::KeyboardRect() const {
  const KeyboardPlacement placement = CurrentPlacement();
  // A strip of 1000 and a keyboard of 900 give a left edge of 50; in a narrower strip the left
  // edge is negative and both ends are cut.
  return QRect((size_.width() - placement.width) / 2, 0, placement.width, PreferredHeight());
}

void KeyboardContent::Paint(QPainter& painter, const QRect& dirty) {
  painter.fillRect(dirty, QColor(55, 101, 158));
  if (KeyboardRect().intersects(dirty))
    DisplayKeyboard(painter, KeyboardRect(), dirty, CurrentPlacement(), CurrentKeyStates(),
                    CurrentPedalValues());
}

void KeyboardContent::UpdateNotationKeyboard() {
  if (hooks_.invalidate) hooks_.invalidate(KeyboardRect());
}

void KeyboardContent::Monitor() {
  const Piece* piece = gPiece.get();
  if (!piece) return;
  // Loaded once, so the hold time and the refresh test work from the same action.
  const int16_t action = gAction.load();
  const int32_t t = GetMusicTime(piece);
  const bool waiting = FollowerWaitsAt(FollowerHoldTime(action), t);
  if (KeyboardNeedsRefresh(action, t, gUpdateKeyboardTime.load(), waiting, refresh_))
    UpdateNotationKeyboard();
}
