// The notation view: the solo part engraved from the notation layout, the play position, the
// selection and page turns while playing. The layout comes from src/notation (NotationView), the
// page state and hit testing too; this class paints them with NotationPainter and routes clicks and
// the monitor. The shell owns the window and the control strip (y 0 to 106); the content draws in
// the window's client coordinates. Everything runs on the user-interface thread.
#pragma once

#include <functional>
#include <memory>

#include "NotationFont.h"
#include "NotationPainter.h"
#include "ViewContent.h"
#include "notation/NotationPaging.h"
#include "notation/NotationView.h"

class NotationContent : public ViewContent {
 public:
  struct Hooks {
    std::function<void(const QRect&)> invalidate;  // client coordinates
    std::function<void()> openDisplayPreferences;  // a double-click beside the music
    std::function<int()> keyboardHeight;           // the keyboard panel below, 0 when hidden
    std::function<void()> locationChanged;         // the user moved the music time or selection
  };

  NotationContent();
  void SetHooks(Hooks hooks) { hooks_ = std::move(hooks); }
  // The content's area starts this far down the client area (see PianoRollContent::SetAreaTop).
  void SetAreaTop(int top) { areaTop_ = top; }

  void Paint(QPainter& painter, const QRect& dirty) override;
  void Click(QPoint where, Qt::KeyboardModifiers modifiers, int clicks) override;
  bool Key(QKeyEvent& event) override;
  void Resized(QSize size) override;
  void Monitor() override;

  // The view was entered or the piece changed: lay out again and show the page of the music time.
  void Setup();
  bool PageAhead(bool movePosition);
  bool PageBack(bool movePosition);

  const NotationLayout& Layout() const { return view_.layout(); }
  bool HasLayout() const { return view_.HasLayout() && !view_.layout().sgLineHandle.empty(); }
  const NotationPageState& PageState() const { return page_; }
  // The scene the next paint draws (for tests and screenshots).
  NotationScene Scene() const;

 private:
  void LayOut();
  void Invalidate(const QRect& rect);
  void InvalidateMusic();

  const NotationFont& font_;
  FontNotationMetrics metrics_;
  NotationView view_;
  NotationPainter painter_;
  NotationPageState page_;
  Hooks hooks_;
  QSize size_;
  int areaTop_ = 0;
  std::vector<int32_t> waitTimes_;
  // What the last paint showed, so the monitor repaints only on a change.
  int32_t shownTime_ = -1;
  int shownAction_ = -1;
  int32_t shownSelectionEnd_ = -1;
};
