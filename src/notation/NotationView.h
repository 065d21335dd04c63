// The notation view's layout and its life: SetUpNotation decides how much of the layout to redo
// (everything, only the lines, or only the vertical metrics), grows the window or falls back to a
// smaller size (or to the piano roll) when the music does not fit, and keeps the result until
// GetRidOfNotationStuff. The window is given as numbers and reached through hooks, so the same code
// runs in the desktop program, sonaverde-cli and the tests. User-interface thread.
#pragma once

#include <functional>

#include "app/Settings.h"
#include "notation/NotationLayout.h"

// The main window as the layout sees it (pixels).
struct NotationWindow {
  int clientWidth = 1024;
  int clientHeight = 768;
  int screenWidth = 1920;  // the main screen
  int screenHeight = 1080;
  int frameWidth = 0;  // the window's size less its client area's
  int frameHeight = 0;
  bool minimized = false;
};

// What the layout asks of the window. A null hook does nothing (headless runs).
struct NotationHooks {
  std::function<void(int clientWidth, int clientHeight)>
      resizeClient;  // the window has already been given the size
  std::function<void(int messageId)> showMessage;
  std::function<void(bool shown)> showWindow;
};

// What the fall-backs found, for the Display preferences (gCantUse... flags).
struct NotationSizeLimits {
  bool gCantUseLargeNotation = false;
  bool gCantUseLargeNotationWithKeyboard = false;
  bool gCantUseMediumNotation = false;
  bool gCantUseMediumNotationWithKeyboard = false;
};

enum class NotationDepth { None, VerticalOnly, Rebreak, Full };

class NotationView {
 public:
  explicit NotationView(const NotationMetrics* metrics = nullptr) : metrics_(metrics) {}

  // True when a layout is in place, or nothing needs showing (no piece, a minimized window); false
  // when the layout failed (message 6023) or the notation cannot be shown at all (message 6029: the
  // caller switches to the piano roll). May lower settings.notationSize and resize the window. A
  // call made while one runs (the resize's own size message) returns true at once: the running call
  // lays out for the new size.
  bool SetUpNotation(Piece* piece, GlobalSettings& settings, NotationWindow& window,
                     const NotationHooks& hooks = {});
  // Forgets the layout and the piece it was made for. Call it whenever the piece is closed or
  // changed in what the notation shows: the piece is recognised by its address alone.
  void GetRidOfNotationStuff();

  const NotationLayout& layout() const { return layout_; }
  NotationDepth lastDepth() const { return lastDepth_; }
  const NotationSizeLimits& limits() const { return limits_; }
  bool HasLayout() const { return piece_ != nullptr; }

 private:
  enum class Failure { Width, Height };
  bool FallBack(GlobalSettings& settings, Failure failure, const NotationHooks& hooks);
  bool LayOut(Piece* piece, GlobalSettings& settings, NotationWindow& window, const NotationHooks& hooks);

  const NotationMetrics* metrics_;
  NotationLayout layout_;
  const Piece* piece_ = nullptr;  // of the last layout
  int width_ = -1;
  int size_ = -1;
  NotationDepth lastDepth_ = NotationDepth::None;
  NotationSizeLimits limits_;
  bool settingUp_ = false;
};
