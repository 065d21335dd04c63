// Our drawing vocabulary over QPainter, QRegion and QImage: a device with a current point, pen and
// text colours and a font; lines that include their end pixel; rectangles framed and filled;
// strings measured and shortened to fit; regions; off-screen pictures. Everything is in logical
// pixels, so what is drawn stays crisp at any device pixel ratio. User-interface thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRegion>
#include <QString>

struct WinDevice {
  explicit WinDevice(QPainter& p) : painter(&p) {}
  QPainter* painter;
  QPoint current;
  QColor penColor = Qt::black;
  QColor textColor = Qt::black;
};

// Rectangles as the program uses them: right and bottom exclusive.
inline QRect WinRect(int left, int top, int right, int bottom) {
  return QRect(left, top, right - left, bottom - top);
}

void winMoveTo(WinDevice& device, int x, int y);
// Draws from the current point to (x, y) including the end pixel; the current point becomes (x, y).
void winLineTo(WinDevice& device, int x, int y);
void winSetPenColor(WinDevice& device, QColor colour);
void winSetTextColor(WinDevice& device, QColor colour);
// Outlines with the pen colour and fills the inside white.
void winFrameRect(WinDevice& device, const QRect& rect);
void winPaintRectSolid(WinDevice& device, const QRect& rect, QColor brush);
void winEraseRect(WinDevice& device, const QRect& rect);
void winEraseRegion(WinDevice& device, const QRegion& region);
// Text on its baseline at (x, y), transparent background, in the text colour and the painter's font.
void winDrawString(WinDevice& device, int x, int y, const QString& text);

// A font of the face and pixel height, bold when asked. A face the system lacks falls back to a
// sans-serif face of the same height.
QFont winGetFont(const char* face, int pixelHeight, bool bold);
int winStringWidth(const QFont& font, const QString& text);
// Returns the text's width when it fits; otherwise appends "..." and removes characters before the
// dots until it fits (the dots alone at worst). `text` is changed in place.
int winShortenStringToFit(const QFont& font, QString& text, int width);

// Regions.
inline QRegion winNewEmptyRegion() { return QRegion(); }
inline bool winIsEmptyRegion(const QRegion& r) { return r.isEmpty(); }
inline bool winRectInRegion(const QRect& rect, const QRegion& r) { return r.intersects(rect); }
inline QRegion winCombineRegions(const QRegion& a, const QRegion& b) { return a.united(b); }
inline QRegion winSubtractRegions(const QRegion& a, const QRegion& b) { return a.subtracted(b); }
inline QRegion winIntersectRegions(const QRegion& a, const QRegion& b) { return a.intersected(b); }

// An off-screen surface of a size, white, at a device pixel ratio.
QImage winCreateOffscreen(QSize size, qreal devicePixelRatio);

void winSystemBeep();
