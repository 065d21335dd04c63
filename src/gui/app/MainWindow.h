// One main window: the menu bar, the control strip across the top, the view's area below it and
// a status bar. The notation and the piano-roll windows are two of these.
#pragma once

#include <QMainWindow>

#include "MenuBar.h"

class StripWidget;
class ViewContent;
class QLabel;

// The view's area: routes paint, click, key and size to its content; with none it stays white.
class ViewArea : public QWidget {
  Q_OBJECT
 public:
  explicit ViewArea(QWidget* parent = nullptr);
  void setContent(ViewContent* content);
  ViewContent* content() const { return content_; }
  // A content that draws in the window's client coordinates: the area starts `top` pixels down
  // the client area and `bottom` more pixels (the status bar) follow it.
  void setClientFrame(int top, int bottom);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QSize contentSize() const;
  ViewContent* content_ = nullptr;
  int top_ = 0, bottom_ = 0;
};

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  MainWindow(int view, WinMenuCommands& commands);
  int view() const { return view_; }
  StripWidget* strip() const { return strip_; }
  ViewArea* viewArea() const { return area_; }
  // The on-screen keyboard below the notation (hidden unless Show Keyboard is on).
  ViewArea* keyboardArea() const { return keyboardArea_; }
  static constexpr int kStatusBarHeight = 20;
  const BuiltMenuBar& menus() const { return menus_; }
  // The smallest client area of this view.
  QSize minimumClientSize() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int view_;
  StripWidget* strip_;
  ViewArea* area_;
  ViewArea* keyboardArea_;
  BuiltMenuBar menus_;
};
