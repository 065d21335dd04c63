/*
 * Builds a main window and passes its events on. ViewArea shifts paint and mouse positions into
 * the content's coordinates and tells the content its size; MainWindow stacks strip, view and
 * keyboard, and hands keys, closing, dropped files and menu commands to the shell's functions.
 * Moves and resizes are written to gGlobalSettings under the window's view number, so the two
 * views keep separate rectangles.
 */
#include "MainWindow.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QStatusBar>
#include <QVBoxLayout>

#include "Shell.h"
#include "StripWidget.h"
#include "ViewContent.h"
#include "app/Settings.h"
#include "playback/PlayGlobals.h"

namespace {
constexpr int kMinimumWidth = 945;
// Indexed by view, 0 for notation and 1 for piano roll; the status bar is included.
constexpr int kMinimumHeight[2] = {281, 418};
constexpr int kStatusBarHeight = MainWindow::kStatusBarHeight;

// Only the last suffix counts, in either case: song.MID passes, song.mid.txt does not.
bool IsMidiFilePath(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  return suffix == "mid" || suffix == "smf";
}
}  // namespace

ViewArea::ViewArea(QWidget* parent) : QWidget(parent) {
  // Qt no longer clears the background with this attribute, so paintEvent must fill the whole
  // exposed rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
}

// The content is not owned: it must outlive its use here or be replaced, if need be by nullptr.
void ViewArea::setContent(ViewContent* content) {
  content_ = content;
  if (content_) content_->Resized(contentSize());
  update();
}

void ViewArea::setClientFrame(int top, int bottom) {
  top_ = top;
  bottom_ = bottom;
  if (content_) content_->Resized(contentSize());
}

// The size of the whole client area as the content sees it: an area 300 high with top 100 and
// bottom 20 reports 420.
QSize ViewArea::contentSize() const { return QSize(width(), height() + top_ + bottom_); }

void ViewArea::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.fillRect(event->rect(), Qt::white);
  if (!content_) return;
  // Moves the content's row top_ to the area's first row. The exposed rectangle goes the other
  // way: with top 100, row 10 here is row 110 for the content.
  p.translate(0, -top_);
  content_->Paint(p, event->rect().translated(0, top_));
}

void ViewArea::mousePressEvent(QMouseEvent* event) {
  if (content_ && event->button() == Qt::LeftButton)
    content_->Click(event->pos() + QPoint(0, top_), event->modifiers(), 1);
}

// Qt sends this in place of the second press, so a double click reaches the content as Click with
// 1 and then Click with 2.
void ViewArea::mouseDoubleClickEvent(QMouseEvent* event) {
  if (content_ && event->button() == Qt::LeftButton)
    content_->Click(event->pos() + QPoint(0, top_), event->modifiers(), 2);
}

void ViewArea::mouseMoveEvent(QMouseEvent* event) {
  // A move event has no button of its own, so the held buttons are tested instead.
  if (content_ && (event->buttons() & Qt::LeftButton))
    content_->Drag(event->pos() + QPoint(0, top_), event->modifiers());
}

void ViewArea::mouseReleaseEvent(QMouseEvent* event) {
  if (content_ && event->button() == Qt::LeftButton) content_->DragDone();
}

void ViewArea::resizeEvent(QResizeEvent*) {
  if (content_) content_->Resized(contentSize());
}

MainWindow::MainWindow(int view, WinMenuCommands& commands) : view_(view) {
  setWindowTitle("Sonaverde");
  setObjectName(view == 0 ? "notationWindow" : "pianoRollWindow");
  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  strip_ = new StripWidget(central);
  area_ = new ViewArea(central);
  keyboardArea_ = new ViewArea(central);
  keyboardArea_->setVisible(false);
  column->addWidget(strip_);
  column->addWidget(area_, 1);
  column->addWidget(keyboardArea_);
  setCentralWidget(central);
  statusBar()->setFixedHeight(kStatusBarHeight);
  statusBar()->setSizeGripEnabled(true);
  menus_ = BuildMenuBar(menuBar(), this, commands, [](int id) { DoMenuCommand(id); });
  setAcceptDrops(true);
  setFocusPolicy(Qt::StrongFocus);
  // The client area (strip, view and status bar) stays at least this view's minimum.
  central->setMinimumSize(kMinimumWidth, kMinimumHeight[view] - kStatusBarHeight);
}

QSize MainWindow::minimumClientSize() const { return QSize(kMinimumWidth, kMinimumHeight[view_]); }

// Closing either window asks to quit the whole program; a refusal keeps the window open.
void MainWindow::closeEvent(QCloseEvent* event) {
  if (QuitProgram())
    event->accept();
  else
    event->ignore();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  if (HandleKeyDown(event->key(), event->modifiers(), event->isAutoRepeat())) return;
  QMainWindow::keyPressEvent(event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* data = event->mimeData();
  if (data->hasUrls() && data->urls().size() == 1 && data->urls().front().isLocalFile() &&
      IsMidiFilePath(data->urls().front().toLocalFile()))
    event->acceptProposedAction();
}

// The list of addresses is read without a check because Qt delivers a drop only after
// dragEnterEvent has accepted it, and that requires exactly one local MIDI file.
void MainWindow::dropEvent(QDropEvent* event) {
  const QString path = event->mimeData()->urls().front().toLocalFile();
  event->acceptProposedAction();
  OpenTheFile(path.toStdString());
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  // A maximized or minimized window leaves the stored rectangle alone, so the normal size is kept.
  // QRect's right and bottom are the last pixels inside, hence the + 1: left 100 and width 945
  // give right() 1044 and 1045 stored.
  if (!isMaximized() && !isMinimized() && isVisible()) {
    const QRect g = geometry();
    gGlobalSettings.windowRect[view_] = {g.left(), g.top(), g.right() + 1, g.bottom() + 1};
  }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (!isMaximized() && !isMinimized() && isVisible()) {
    const QRect g = geometry();
    gGlobalSettings.windowRect[view_] = {g.left(), g.top(), g.right() + 1, g.bottom() + 1};
  }
}
