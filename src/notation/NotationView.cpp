/*
 * Lays out a piece's notation for the window, and settles on a window size and notation size that
 * fit together. SetUpNotation guards against re-entry and hands over to LayOut, which redoes only
 * what the changed piece, width or size requires. When something does not fit, LayOut enlarges the
 * window or has FallBack lower the size in the settings, then starts another round from those new
 * values. A false result means that no layout is held.
 */
#include "notation/NotationView.h"

#include "app/Logging.h"
#include "notation/NotationSizes.h"

namespace {
const BuiltInNotationMetrics kBuiltIn;

void Show(const NotationHooks& hooks, int message) {
  if (hooks.showMessage) hooks.showMessage(message);
}
}  // namespace

void NotationView::GetRidOfNotationStuff() {
  layout_ = NotationLayout{};
  // Clearing the piece and setting both sizes to -1 keeps the next LayOut from matching the old
  // layout, so it builds the bars anew.
  piece_ = nullptr;
  width_ = size_ = -1;
}

bool NotationView::FallBack(GlobalSettings& settings, Failure failure, const NotationHooks& hooks) {
  if (hooks.showWindow) hooks.showWindow(false);
  const int size = ClampNotationSize(settings.notationSize);
  // A height failure with the keyboard shown rules the size out only in combination with the
  // keyboard; other failures rule it out altogether.
  const bool keyboardHeight = settings.showKeyboard && failure == Failure::Height;
  if (size == 0) {
    GetRidOfNotationStuff();
    Show(hooks, 6029);
    return false;
  }
  // What fails at medium also rules out large, so both sets of limits are marked.
  if (size == 1) {
    limits_.gCantUseLargeNotation = true;
    limits_.gCantUseMediumNotationWithKeyboard = true;
    if (!keyboardHeight) limits_.gCantUseMediumNotation = true;
  }
  limits_.gCantUseLargeNotationWithKeyboard = true;
  if (!keyboardHeight) limits_.gCantUseLargeNotation = true;
  Show(hooks, keyboardHeight ? (size == 1 ? 6032 : 6033) : (size == 1 ? 6030 : 6031));
  // Counts down from the clamped size: a setting of 5 is treated as 2 and becomes 1.
  settings.notationSize = size - 1;
  GetRidOfNotationStuff();
  return true;
}

bool NotationView::SetUpNotation(Piece* piece, GlobalSettings& settings, NotationWindow& window,
                                 const NotationHooks& hooks) {
  // Resizing the window sends a size message, which calls here again: this call already lays out
  // for the new size.
  if (settingUp_) return true;
  settingUp_ = true;
  const bool result = LayOut(piece, settings, window, hooks);
  settingUp_ = false;
  return result;
}

bool NotationView::LayOut(Piece* piece, GlobalSettings& settings, NotationWindow& window,
                          const NotationHooks& hooks) {
  const NotationMetrics& metrics = metrics_ ? *metrics_ : kBuiltIn;
  // Each round either finishes or makes progress: the window grows to hold the widest bar, or the
  // size drops by one (three sizes at most).
  for (int round = 0; round < 8; ++round) {
    if (!piece) {
      GetRidOfNotationStuff();
      lastDepth_ = NotationDepth::None;
      return true;
    }
    // Leaves the existing layout and its depth untouched while minimized.
    if (window.minimized) return true;
    const int usable = window.clientWidth - 18;
    const int size = ClampNotationSize(settings.notationSize);
    if (piece == piece_ && usable == width_ && size == size_) {
      lastDepth_ = NotationDepth::VerticalOnly;
    } else {
      if (piece == piece_ && size == size_) {
        lastDepth_ = NotationDepth::Rebreak;
      } else {
        lastDepth_ = NotationDepth::Full;
        NotationOptions options;
        options.notationSize = size;
        options.showPerformanceMarkers = settings.showPerformanceMarkers;
        options.showRehearsalPoints = settings.showRehearsalPoints;
        options.showLoopRegion = settings.showLoopRegion;
        options.metrics = &metrics;
        GetRidOfNotationStuff();
        if (!LayOutNotationBars(*piece, options, layout_)) {
          GetRidOfNotationStuff();
          LOG("staffHandle");
          LOG("staffHandle + 1");
          Show(hooks, 6023);
          return false;
        }
      }
      layout_.leftMargin = NotationLeftMargin(*piece, size, layout_.TwoStaffs(), metrics);
      const int excess = BreakNotationLines(layout_, usable - layout_.leftMargin);
      if (excess > 0) {
        // With a client width of 800, an excess of 40, a screen of 1024 and a frame of 8, 840 fits
        // within 1016, so the window grows instead of the notation shrinking.
        if (excess + window.clientWidth <= window.screenWidth - window.frameWidth) {
          GetRidOfNotationStuff();
          window.clientWidth += excess;
          if (hooks.resizeClient) hooks.resizeClient(window.clientWidth, window.clientHeight);
          continue;
        }
        if (!FallBack(settings, Failure::Width, hooks)) return false;
        continue;
      }
      // Recorded only once the lines fit, so an abandoned round cannot pass for a finished layout.
      piece_ = piece;
      width_ = usable;
      size_ = size;
    }
    NotationPanels panels{settings.showKeyboard, settings.showVelocityMeters, settings.showPedals,
                          settings.showMixer};
    // Runs at every depth, because the panels and client height are not part of the comparison
    // above.
    layout_.vertical = ComputeNotationVerticalMetrics(layout_, panels, window.clientHeight);
    // The smallest size is exempt: it is kept even when the screen is too low for it.
    if (size > 0 && window.screenHeight < window.frameHeight + layout_.vertical.minimumHeight) {
      if (!FallBack(settings, Failure::Height, hooks)) return false;
      continue;
    }
    if (window.clientHeight < layout_.vertical.minimumHeight) {
      window.clientHeight = layout_.vertical.minimumHeight;
      if (hooks.resizeClient) hooks.resizeClient(window.clientWidth, window.clientHeight);
      layout_.vertical = ComputeNotationVerticalMetrics(layout_, panels, window.clientHeight);
    }
    if (hooks.showWindow) hooks.showWindow(true);
    return true;
  }
  GetRidOfNotationStuff();
  Show(hooks, 6029);
  return false;
}
