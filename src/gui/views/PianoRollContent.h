// The piano-roll view: the solo part's notes falling as bars towards the keyboard, beat and bar
// lines, markers and loop points at the right, the keyboard below. Layout comes from
// src/pianoroll; this class paints it and routes clicks, keys and the monitor. The shell owns the
// window and the control strip (y 0 to 106). Rectangles and points here are in the window's client
// coordinates, strip included. Everything runs on the user-interface thread.
#pragma once

#include <QFont>
#include <QImage>
#include <functional>

#include "ViewContent.h"
#include "pianoroll/PianoRoll.h"

class PianoRollContent : public ViewContent {
 public:
  // What the content asks of its window: repaint a rectangle, or scroll one by dy pixels (the
  // window then repaints only the uncovered band); opening the MIDI Keyboard (onKeyboard) or the
  // Piano Roll preferences on a double-click at rest. Unset hooks: scrolling repaints the roll.
  struct Hooks {
    std::function<void(const QRect&)> invalidate;
    std::function<void(int dy, const QRect&)> scroll;
    std::function<void(bool onKeyboard)> openPreferences;
    std::function<bool()> updatePending;
  };

  PianoRollContent();
  void SetHooks(Hooks hooks) { hooks_ = std::move(hooks); }

  void Paint(QPainter& painter, const QRect& dirty) override;
  void Click(QPoint where, Qt::KeyboardModifiers modifiers, int clicks) override;
  bool Key(QKeyEvent& event) override;
  void Resized(QSize size) override;
  void Monitor() override;

  // The view is entered or the piece changed: the roll starts at the music time, all repainted.
  void Setup();
  // The keyboard's rectangle needs a repaint (gUpdateKeyboard, a keyboard refresh).
  void UpdatePianoRollKeyboard();

  const PianoRollGeometry& Geometry() const { return geometry_; }
  QRect RollRect() const;
  QRect KeyboardRect() const;

 private:
  void DrawScrollRect(QPainter& painter, const QRect& dirty);
  void DrawRollBackground(QPainter& painter, const QRect& roll, const QRect& clip);
  void DrawGrid(QPainter& painter, const QRect& clip);
  void DrawFrameContents(QPainter& painter, const QRect& clip, const PianoRollFrame& frame);
  void Invalidate(const QRect& rect);

  PianoRollGeometry geometry_;
  Hooks hooks_;
  QFont barNumberFont_;
  QFont markerFont_;
  QImage rollRow_;  // one row of the roll's background at the screen's resolution
};
