// The on-line help (HTML pages installed beside the program, opened in the system's browser) and
// the about box, which is also the start-up splash.
#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

// The help folder: $SONAVERDE_HELP_DIR when set, else "<program folder>/../share/sonaverde/Sonaverde
// Help/". Ends with '/'.
QString HelpFolder();
// Opens help topic `topic` (0-21); a missing page falls back to the index page, a missing index
// shows the installation message.
void DoHelp(int topic);
// Tests see the address instead of a browser opening it; the answer says whether it opened.
void SetUrlOpener(std::function<bool(const QUrl&)> opener);

// The about box: the program's picture, drawn by code, with the version. As the splash
// (autoClose) a click does not close it; the program closes it.
class AboutBoxWindow : public QWidget {
  Q_OBJECT
 public:
  explicit AboutBoxWindow(bool autoClose);
  static QSize pictureSize() { return QSize(420, 260); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool autoClose_;
};

// Draws the about box's picture and version into a painter of pictureSize().
void DrawAboutBox(QPainter& painter);
void AboutBox(bool autoClose);
void CloseAboutBox();
AboutBoxWindow* CurrentAboutBox();
