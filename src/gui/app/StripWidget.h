// The control strip above both views: 22 buttons, the location, volume and tempo sliders with their
// read-outs, the bar and beat counter and the title, all drawn by code at the layout's geometry.
// It tracks a held button or a dragged thumb and turns clicks into the strip's actions
// (playback/StripActions.h). User-interface thread only.
#pragma once

#include <QTimer>
#include <QWidget>
#include <array>

#include "MenuStates.h"
#include "StripGeometry.h"

// The faces of a button in each condition (tests read them back from screenshots).
QColor StripButtonFace(int condition);
QColor StripTrackColour();
QColor StripThumbColour(bool following);

class StripWidget : public QWidget {
  Q_OBJECT
 public:
  explicit StripWidget(QWidget* parent = nullptr);

  const StripLayout& layout() const { return layout_; }
  int buttonCondition(int i) const { return conditions_[i]; }
  void setButtonCondition(int i, int condition);

  // Recompute what the sliders, read-outs and counter show and repaint what changed.
  void updateLocation();
  void updateTempo();
  void updateVolume();
  void updateTitle();

  // What is shown now (tests).
  int thumbOffset(int slider) const { return shown_.thumb[slider]; }
  QString readoutText(int which) const;  // 0 volume, 1 tempo, 2 bpm, 3 counter, 4 title

  // The mouse handling, callable without events (tests and the real handlers share it).
  void press(QPoint where, Qt::KeyboardModifiers modifiers, bool doubleClick);
  void move(QPoint where);
  void release(QPoint where);
  bool tracking() const { return pressedButton_ >= 0 || dragging_ >= 0; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct Shown {
    std::array<int, kNumberOfSliders> thumb{};
    int volumePercent = -1, tempoPercent = -1, bpm = -1;
    int bar = 0, beat = 0;
    bool haveCounter = false, betweenBeats = false, following = false;
    QString title;
  };
  Shown compute() const;
  void invalidate(const StripRect& r);
  void drawButton(QPainter& p, int i);
  void drawSlider(QPainter& p, int k);
  void drawCounter(QPainter& p);
  void buttonPressed(int i, bool doubleClick);
  void doubleClickAction(int i);
  void sliderPressed(int k, bool onThumb, QPoint where, bool doubleClick);
  void dragTo(QPoint where);
  void repeatJump();

  StripLayout layout_;
  std::array<int, kNumberOfStripButtons> conditions_{};
  Shown shown_;
  // Press tracking.
  int pressedButton_ = -1;
  int pressedBaseCondition_ = 0;
  bool pressedInside_ = false;
  int32_t previewStart_ = 0;
  // Dragging.
  int dragging_ = -1;
  int dragStartOffset_ = 0;
  int dragOffset_ = 0;
  bool dragMoved_ = false;
  // Shift-click on the location track: repeated jumps while held.
  QTimer jumpTimer_;
  int jumpDirection_ = 0;
  QPoint lastPointer_;
};

// The modifier state of the last click in a main window, for the strip and the views.
extern bool gShiftKeyWithMouse;
extern bool gOptionKeyWithMouse;
extern bool gMonitoringPressedButton;
extern bool gDraggingIndicator;
extern bool gPreviewingOnAndOff;
