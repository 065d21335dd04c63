/*
 * Opens help pages and shows the about box. DoHelp turns a topic into a page name through
 * GuiString, looks for it under HelpFolder, falls back to the index page and hands the address to
 * the set opener or the desktop. The about box is a single window held in sgAboutBox: AboutBox
 * closes an earlier one before making the next, and its painting goes through DrawAboutBox, which
 * needs only a painter.
 */
#include "Help.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "GuiStrings.h"
#include "Messages.h"
#include "Shell.h"
#include "WinGraphics.h"
#include "app/Logging.h"

namespace {

std::function<bool(const QUrl&)> sgOpener;
AboutBoxWindow* sgAboutBox = nullptr;

const char* const kHelpNotInstalled =
    "Sonaverde Help is not properly installed. The Sonaverde Help folder belongs in the same location as the "
    "Sonaverde application.\n\nTo restore the Help feature, return the Sonaverde Help folder to the proper "
    "location or reinstall the program.";

}  // namespace

void SetUrlOpener(std::function<bool(const QUrl&)> opener) { sgOpener = std::move(opener); }

// The environment is read on each call, so a change takes effect at once. Otherwise a program in
// /opt/x/bin gives /opt/x/share/sonaverde/ followed by string 2029. absolutePath resolves the ".."
// and leaves no final slash, so one is added for callers that append a page name.
QString HelpFolder() {
  const QByteArray env = qgetenv("SONAVERDE_HELP_DIR");
  if (!env.isEmpty()) return QDir(QString::fromLocal8Bit(env)).absolutePath() + '/';
  return QDir(QCoreApplication::applicationDirPath() + "/../share/sonaverde/" + GuiString(2029))
             .absolutePath() +
         '/';
}

// Topic 3 reads string 2103, a path relative to the help folder. Only a page that starts with
// "http" skips the file checks.
void DoHelp(int topic) {
  const char* page = GuiString(2100 + topic);
  QUrl url;
  if (page && QString(page).startsWith("http")) {
    url = QUrl(QString::fromUtf8(page));
  } else {
    QString file = HelpFolder() + (page ? page : "");
    // A topic without a string leaves just the folder in `file`, which is not a file, so it takes
    // the index too. Topic 0 is the index already and goes straight to the next check.
    if ((!page || !QFileInfo(file).isFile()) && topic != 0) {
      LOGf("Help file %s does not exist, using default help instead", file.toUtf8().constData());
      file = HelpFolder() + GuiString(2100);
    }
    if (!QFileInfo(file).isFile()) {
      LOGf("Generic help file %s does not exist", file.toUtf8().constData());
      DisplayMessageBoxText(kHelpNotInstalled);
      return;
    }
    url = QUrl::fromLocalFile(file);
  }
  const bool opened = sgOpener ? sgOpener(url) : QDesktopServices::openUrl(url);
  if (!opened) {
    LOGf("DoHelp: ShellExecute returned error %d attempting to display %s", 0,
         url.toString().toUtf8().constData());
    // 6041 is for a local page that has vanished since the check above, 6043 for every other
    // failure.
    DisplayError(url.isLocalFile() && !QFileInfo(url.toLocalFile()).isFile() ? 6041 : 6043);
  }
}

// ---- the about box

void DrawAboutBox(QPainter& p) {
  // All coordinates below are fixed for the 420 by 260 picture, so a change of pictureSize needs
  // them looked at again.
  const QSize size = AboutBoxWindow::pictureSize();
  p.setRenderHint(QPainter::Antialiasing, true);
  QLinearGradient sky(0, 0, 0, size.height());
  sky.setColorAt(0, QColor(0x1f, 0x5c, 0x4a));
  sky.setColorAt(1, QColor(0x0e, 0x2b, 0x24));
  p.fillRect(QRect(QPoint(0, 0), size), sky);
  // A staff with a line of notes rising like a green wave: the program's picture.
  p.setPen(QPen(QColor(255, 255, 255, 90), 1.2));
  for (int k = 0; k < 5; ++k) p.drawLine(QPointF(30, 40 + k * 12), QPointF(size.width() - 30, 40 + k * 12));
  QPainterPath wave;
  wave.moveTo(30, 110);
  // The swing around y 78 shrinks towards the right: the factor is 1 at x 30 and 1 - 360/420,
  // about 0.14, at x 390.
  for (int x = 30; x <= size.width() - 30; x += 4)
    wave.lineTo(x, 78 + 26 * std::sin((x - 30) / 45.0) * (1.0 - (x - 30) / double(size.width())));
  p.setPen(QPen(QColor(0x7c, 0xe3, 0x8f), 3));
  p.setBrush(Qt::NoBrush);
  p.drawPath(wave);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xf4, 0xf6, 0xf8));
  const double notes[5][2] = {{70, 88}, {130, 58}, {190, 70}, {250, 52}, {310, 64}};
  // Each head is tilted around its own centre, and restore undoes that before the stem is drawn,
  // so stems stay upright. The first note's stem runs from y 58 down to 88 at x 75.5.
  for (const auto& n : notes) {
    p.save();
    p.translate(n[0], n[1]);
    p.rotate(-20);
    p.drawEllipse(QPointF(0, 0), 7, 5);
    p.restore();
    p.fillRect(QRectF(n[0] + 5.5, n[1] - 30, 1.8, 30), QColor(0xf4, 0xf6, 0xf8));
  }
  QFont title = winGetFont("DejaVu Sans", 38, true);
  p.setFont(title);
  p.setPen(QColor(0xf4, 0xf6, 0xf8));
  p.drawText(QPoint(30, 150), "Sonaverde");
  // The version line ends at x 362 on the baseline y 179.
  const QFont versionFont = winGetFont(GuiString(2006), 21, false);
  const QString version = QString("%1 %2").arg(GuiString(2131)).arg(kProgramVersion);
  p.setFont(versionFont);
  // drawText takes the left end, so the measured width is subtracted: a text 120 wide starts at x
  // 242. Measuring and drawing must use the same font.
  p.drawText(QPoint(362 - winStringWidth(versionFont, version), 179), version);
  p.setFont(winGetFont(GuiString(2006), 15, false));
  p.setPen(Qt::white);
  p.drawText(QPoint(56, 238), GuiString(2133));
}

// The window has no parent and deletes itself on closing, so nobody else may delete it or keep
// using its pointer after close.
AboutBoxWindow::AboutBoxWindow(bool autoClose)
    : QWidget(nullptr, autoClose ? Qt::SplashScreen | Qt::FramelessWindowHint : Qt::Dialog),
      autoClose_(autoClose) {
  setWindowTitle("About Sonaverde");
  setFixedSize(pictureSize());
  setAttribute(Qt::WA_DeleteOnClose);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect r(QPoint(0, 0), pictureSize());
    // The available area leaves out panels and task bars, so the box is centred in the space that
    // windows can use.
    r.moveCenter(screen->availableGeometry().center());
    move(r.topLeft());
  }
}

void AboutBoxWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  DrawAboutBox(p);
}

void AboutBoxWindow::mousePressEvent(QMouseEvent*) {
  if (!autoClose_) CloseAboutBox();
}
void AboutBoxWindow::keyPressEvent(QKeyEvent*) {
  if (!autoClose_) CloseAboutBox();
}

void AboutBox(bool autoClose) {
  CloseAboutBox();
  sgAboutBox = new AboutBoxWindow(autoClose);
  QObject::connect(sgAboutBox, &QObject::destroyed, [] { sgAboutBox = nullptr; });
  sgAboutBox->show();
  sgAboutBox->raise();
}

// May be called with no box open; it then only repaints windows 0 and 1, and does that only when
// there is a current window.
void CloseAboutBox() {
  if (sgAboutBox) sgAboutBox->close();
  sgAboutBox = nullptr;
  if (CurrentWindow()) InvalidateWindow(0), InvalidateWindow(1);
}

AboutBoxWindow* CurrentAboutBox() { return sgAboutBox; }
