/*
 * Draws lines, rectangles and text through the painter a WinDevice points to, and makes fonts and
 * off-screen images. A line starts at the device's current point and leaves its end there, so one
 * winMoveTo can begin a chain of winLineTo calls. Painter settings changed for a line or a text
 * are restored afterwards.
 */
#include "WinGraphics.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>

void winMoveTo(WinDevice& device, int x, int y) { device.current = QPoint(x, y); }

void winLineTo(WinDevice& device, int x, int y) {
  QPainter& p = *device.painter;
  const QPoint from = device.current;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  // Taking minimum and maximum makes the direction irrelevant: (5,3) to (2,3) fills columns 2 to
  // 5. A line of no length fills one pixel.
  if (from.y() == y || from.x() == x) {
    // A straight line fills its pixels, end pixel included.
    p.fillRect(QRect(QPoint(std::min(from.x(), x), std::min(from.y(), y)),
                     QPoint(std::max(from.x(), x), std::max(from.y(), y))),
               device.penColor);
  } else {
    p.setPen(QPen(device.penColor, 1, Qt::SolidLine, Qt::SquareCap));
    p.drawLine(from, QPoint(x, y));
    p.fillRect(QRect(x, y, 1, 1), device.penColor);
  }
  p.restore();
  device.current = QPoint(x, y);
}

void winSetPenColor(WinDevice& device, QColor colour) { device.penColor = colour; }
void winSetTextColor(WinDevice& device, QColor colour) { device.textColor = colour; }

void winFrameRect(WinDevice& device, const QRect& rect) {
  if (rect.isEmpty()) return;
  QPainter& p = *device.painter;
  p.fillRect(rect, device.penColor);
  // The inside is one pixel smaller on each side, so a rectangle two pixels wide is all frame.
  p.fillRect(rect.adjusted(1, 1, -1, -1), Qt::white);
}

void winPaintRectSolid(WinDevice& device, const QRect& rect, QColor brush) {
  device.painter->fillRect(rect, brush);
}
void winEraseRect(WinDevice& device, const QRect& rect) { device.painter->fillRect(rect, Qt::white); }
void winEraseRegion(WinDevice& device, const QRegion& region) {
  for (const QRect& r : region) device.painter->fillRect(r, Qt::white);
}

void winDrawString(WinDevice& device, int x, int y, const QString& text) {
  QPainter& p = *device.painter;
  p.save();
  p.setPen(device.textColor);
  p.drawText(QPoint(x, y), text);
  p.restore();
}

QFont winGetFont(const char* face, int pixelHeight, bool bold) {
  QFont font(QString::fromUtf8(face));
  font.setStyleHint(QFont::SansSerif);
  // A pixel size, unlike a point size, does not vary with the screen's DPI.
  font.setPixelSize(pixelHeight);
  font.setWeight(bold ? QFont::Bold : QFont::Normal);
  return font;
}

int winStringWidth(const QFont& font, const QString& text) {
  return QFontMetrics(font).horizontalAdvance(text);
}

int winShortenStringToFit(const QFont& font, QString& text, int width) {
  const QFontMetrics metrics(font);
  int w = metrics.horizontalAdvance(text);
  if (w <= width) return w;
  text += QStringLiteral("...");
  while (text.size() > 3) {
    // Position size - 4 is the character just before the dots: "Piano..." becomes "Pian...". At
    // three characters the loop ends, even if the dots are too wide.
    text.remove(text.size() - 4, 1);
    w = metrics.horizontalAdvance(text);
    if (w <= width) break;
  }
  return w;
}

QImage winCreateOffscreen(QSize size, qreal devicePixelRatio) {
  // The buffer is in device pixels: 100 x 50 at ratio 2 allocates 200 x 100, yet is drawn on in
  // 100 x 50 logical coordinates.
  QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(devicePixelRatio);
  image.fill(Qt::white);
  return image;
}

void winSystemBeep() { QApplication::beep(); }
