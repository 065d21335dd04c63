// The notation view: the solo part engraved from the notation layout, the play position, the
// selection and page turns while playing. The layout comes from src/notation (NotationView), the
// page state and hit testing too; this class paints them with NotationPainter and routes clicks and
// the monitor. The shell owns the window and the control strip (y 0 to 106); the content draws in
// the window's client coordinates. Everything runs on the user-interface thread.
#pragma once

#include <QElapsedTimer>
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
    // The layout's messages (6023, 6029-6033), and the notation that cannot be shown at all (after
    // 6029: the shell switches to the piano roll). Called outside the layout, once per piece.
    std::function<void(int messageId)> showMessage;
    std::function<void()> cannotShow;
  };

  NotationContent();
  void SetHooks(Hooks hooks) { hooks_ = std::move(hooks); }
  // The content's area starts this far down the client area (see PianoRollContent::SetAreaTop).
  void SetAreaTop(int top) { areaTop_ = top; }

  void Paint(QPainter& painter, const QRect& dirty) override;
  void Click(QPoint where, Qt::KeyboardModifiers modifiers, int clicks) override;
  void Drag(QPoint where, Qt::KeyboardModifiers modifiers) override;
  void DragDone() override { dragging_ = false; }
  bool Key(QKeyEvent& event) override;
  void Resized(QSize size) override;
  void Monitor() override;

  // The view was entered or the piece changed: lay out again and show the page of the music time.
  void Setup();
  // The page commands: with movePosition (the keys) the music time moves to the next page's start or
  // back; without (the View menu) the page alone moves, by half a page first with halfPage.
  bool PageAhead(bool movePosition, bool halfPage = false);
  bool PageBack(bool movePosition, bool halfPage = false);

  // The keys' moves by line and file (extend: Shift held); false when nothing moved.
  bool Navigate(NotationMove move, bool extend);
  // A key of the notation view at rest: Page Up/Down, Up/Down (with Ctrl the file's ends), Ctrl+Left
  // and Ctrl+Right (the line's ends). False when the key is not the notation's.
  bool NotationKey(int key, bool shift, bool ctrl);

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
  const Piece* failedPiece_ = nullptr;
  // A drag from a plain click at rest selects from its press to the chord under the pointer.
  bool dragging_ = false;
  struct ClickCounter {
    QElapsedTimer last;
    QPoint lastWhere;
    int count = 0;
    int Count(QPoint where);
  } clicks_;
  int32_t anchorTime_ = 0;
  int anchorX_ = 0;  // the piece whose layout failed, told once
  // What the last paint showed, so the monitor repaints only on a change.
  int32_t shownTime_ = -1;
  int shownAction_ = -1;
  int32_t shownSelectionEnd_ = -1;
};
