// Draws the notation layout's lines into a page: staffs, clefs, signatures, chords, rests, ties,
// beams and barlines from the notation font's glyphs and code-drawn lines, the red and gray
// colourings, the current bar (pointer or tint), the selection and, during a page turn, the next
// page above the boundary. It reads the layout and never changes it. User-interface thread.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

#include "NotationFont.h"
#include "notation/NotationLayout.h"

inline const QColor gRedStemPen(255, 0, 0);
inline const QColor gGrayStemPen(85, 85, 85);
inline const QColor gLocationPen(198, 17, 19);
inline const QColor gNotationLightGrayColor(223, 223, 223);

// What the page shows besides the layout.
struct NotationScene {
  int firstLine = 0;  // gFirstLine
  // While the next page is revealed (or shown as half page): its lines stand in the slots above
  // this y, the old page's below it. -1: no turn.
  int boundaryBottom = -1;
  bool drawBoundaryBar = false;
  bool eraseToPageBottom = false;  // while revealing: blank between the boundary and the page bottom
  int pageBottom = 0;
  int currentBar = -1;    // the bar that holds the play position
  int pointerEvent = -1;  // the pointer stands on this event; -1: none
  bool tintBar = false;   // the current bar is tinted (while playing)
  int cutToStaff = 0;     // the tint and pointer over 1 the upper staff only, 2 the lower one
  int32_t selectionStart = -1, selectionEnd = -1;  // a selection when end > start
  bool colourings = true;                          // Show Performance-Control Markers
  std::vector<int32_t> waitTimes;                  // red chords (sorted)
  // Gray chords and rests: true when the soloist is ignored on that staff at that time.
  std::function<bool(int32_t time, bool lowerStaff)> ignored;
  // The number shown for a bar of the layout; unset: counted from 1.
  std::function<int(int bar)> barNumber;
  int musicTop = 106;         // the header's bottom
  int musicBottom = 1 << 20;  // the keyboard's top
};

// The y of a slot's top and the top line of its upper staff.
int NotationSlotTop(const NotationLayout& layout, int slot);
int NotationStaffTop(const NotationLayout& layout, int slot);
// The centre offset the page's slots are moved up by.
int NotationCentreOffset(const NotationLayout& layout);

class NotationPainter {
 public:
  explicit NotationPainter(const NotationFont& font = NotationFont::Shared()) : font_(font) {}

  // Paints the page's music inside `dirty` (client coordinates, the header above musicTop).
  void Paint(QPainter& painter, const QRect& dirty, const NotationLayout& layout, const NotationScene& scene,
             int clientWidth);
  // The rectangle of a bar of the page shown over its slot (empty when not on the page).
  QRect BarRect(const NotationLayout& layout, const NotationScene& scene, int bar) const;
  // Where a note's head is drawn (its centre), for tests: the layout position in client pixels.
  static QPoint NoteheadCentre(const NotationLayout& layout, int slot, const NotationEvent& event,
                               const NotationNote& note, double noteheadWidth);
  // The width of a filled notehead at the layout's size, in pixels.
  double NoteheadWidth(int size) const;

 private:
  struct Stamp {
    QImage image;
    QPointF offset;  // from the glyph's origin to the image's top left, logical pixels
  };
  const Stamp& StampOf(const std::string& name, double space, QRgb colour, qreal ratio, double scale = 1.0);
  void Glyph(QPainter& painter, const std::string& name, double x, double y, QRgb colour, double scale = 1.0);
  void DrawLine(QPainter& painter, const NotationLayout& layout, const NotationScene& scene, int line,
                int slot, const QRect& clip);
  void DrawChord(QPainter& painter, const NotationLayout& layout, const NotationScene& scene, size_t index,
                 int staffTop, QRgb colour, int lineEnd, int lineStart, int lineStop);
  void DrawBeams(QPainter& painter, const NotationLayout& layout, size_t first, size_t last, int staffTop,
                 QRgb colour);
  void DrawSignatures(QPainter& painter, const NotationLayout& layout, const NotationEvent& e, int line,
                      int top);
  QRgb ColourOf(const NotationScene& scene, const NotationEvent& e) const;
  bool BassClefAt(const NotationLayout& layout, int line, bool lower) const;

  const NotationFont& font_;
  double space_ = 10;  // staff space of the size being drawn
  qreal ratio_ = 1;
  std::map<std::tuple<std::string, int, QRgb, int, int>, Stamp> stamps_;
};
