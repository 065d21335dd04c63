// What a view shows inside its window: the shell owns the windows and routes paint, click, key,
// size and housekeeping calls to the view's content. All calls come on the user-interface thread.
#pragma once

#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QSize>

class QKeyEvent;

class ViewContent {
 public:
  virtual ~ViewContent() = default;

  // Draws the part of the view inside `dirty`, in logical pixels.
  virtual void Paint(QPainter& painter, const QRect& dirty) = 0;
  // A press of the main button; `clicks` counts a double (2) or triple (3) click.
  virtual void Click(QPoint where, Qt::KeyboardModifiers modifiers, int clicks) {
    (void)where, (void)modifiers, (void)clicks;
  }
  // The pointer moved with the main button held since a press in the view, and the button went up.
  virtual void Drag(QPoint where, Qt::KeyboardModifiers modifiers) { (void)where, (void)modifiers; }
  virtual void DragDone() {}
  // Returns true when the view used the key.
  virtual bool Key(QKeyEvent& event) {
    (void)event;
    return false;
  }
  virtual void Resized(QSize size) { (void)size; }
  // Called from HouseCleaning on every pass: follow the music, redraw what changed.
  virtual void Monitor() {}
};
