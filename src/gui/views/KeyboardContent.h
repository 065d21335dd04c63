// The on-screen keyboard under the notation view (Show Keyboard): the keys with their highlights,
// the velocity meters and the pedals as the General Display settings ask. The shell gives it a
// strip of its window; the keyboard picture is centred in it. User-interface thread.
#pragma once

#include <functional>

#include "ViewContent.h"
#include "pianoroll/KeyStates.h"
#include "pianoroll/KeyboardGeometry.h"

class KeyboardContent : public ViewContent {
 public:
  struct Hooks {
    std::function<void(const QRect&)> invalidate;
  };
  void SetHooks(Hooks hooks) { hooks_ = std::move(hooks); }

  // The height the keyboard needs with the current settings (meters and pedals).
  static int PreferredHeight();

  void Paint(QPainter& painter, const QRect& dirty) override;
  void Resized(QSize size) override { size_ = size; }
  // Redraws the keys when the solo part's highlights change or the follower starts waiting.
  void Monitor() override;

  // Invalidates the keyboard rectangle (gUpdateKeyboard).
  void UpdateNotationKeyboard();
  QRect KeyboardRect() const;

 private:
  Hooks hooks_;
  QSize size_;
  KeyboardRefresh refresh_;
};
