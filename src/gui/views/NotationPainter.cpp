/*
 * Turns the events of a laid-out score into pixels, one page slot at a time. Paint sets space_ and
 * ratio_ first, since the drawing methods below it measure with them, then lays down white,
 * selection and tint and sends the slots that need repainting to DrawLine. That walks the line's
 * events and hands chords to DrawChord and signatures to DrawSignatures; the first chord of a
 * beamed group calls DrawBeams. Glyph draws font shapes from images cached by StampOf, while staff
 * lines, stems, beams and ties are filled directly. Vertical places are mostly positions: steps of
 * staffStep counted downwards from a staff's top line at 0.
 */
#include "NotationPainter.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "notation/NotationSizes.h"

namespace {

constexpr QRgb kBlack = 0xff000000;

// The key signature's staff positions, in the order the accidentals are written.
constexpr int kTrebleSharps[7] = {0, 3, -1, 2, 5, 1, 4};
// Position 0 is the top line and 8 the bottom one, even numbers being lines and odd ones spaces.
// The first flat, at 4, therefore sits on the middle line.
constexpr int kTrebleFlats[7] = {4, 1, 5, 2, 6, 3, 7};
// Each bass entry is the treble entry plus two, for sharps and flats alike: 0, 3, -1 become 2, 5,
// 1. A change to one table has to be carried into the other.
constexpr int kBassSharps[7] = {2, 5, 1, 4, 7, 3, 6};
constexpr int kBassFlats[7] = {6, 3, 7, 4, 8, 5, 9};
// The bar number's baseline below the staff's middle, per size.
constexpr int kBarNumberBaseline[3] = {4, 5, 7};

// Either flag hides the event. Hidden events are also passed over when bar edges, clefs and
// selections are worked out, so they take no part in the page's geometry.
bool Shown(const NotationEvent& e) {
  return !(e.flags & (NotationFlag::NotShownInLine | NotationFlag::NeverShown));
}
bool Lower(const NotationEvent& e) { return (e.flags & NotationFlag::LowerStaff) != 0; }

// An empty name means there is no accidental to draw; DrawChord tests for that before it calls
// Glyph.
std::string AccidentalGlyph(int code) {
  switch (code) {
    case NoteAccidental::DoubleSharp:
      return "accidentals.doublesharp";
    case NoteAccidental::Sharp:
      return "accidentals.sharp";
    case NoteAccidental::Natural:
      return "accidentals.natural";
    case NoteAccidental::Flat:
      return "accidentals.flat";
    case NoteAccidental::DoubleFlat:
      return "accidentals.flatflat";
    default:
      return {};
  }
}

// A larger value code is a longer note: 7 and up is an open head without a stem, 6 an open head
// with one, and anything smaller a filled head.
std::string NoteheadGlyph(int valueCode) {
  return valueCode >= 7 ? "noteheads.s0" : valueCode == 6 ? "noteheads.s1" : "noteheads.s2";
}

const char* const kDigits[10] = {"zero", "one", "two",   "three", "four",
                                 "five", "six", "seven", "eight", "nine"};

// The events of a line: from its first bar's first event to its last bar's end.
std::pair<size_t, size_t> LineEvents(const NotationLayout& layout, int line) {
  const NotationLine& l = layout.sgLineHandle[static_cast<size_t>(line)];
  // A line without bars gives an empty range, so callers' loops do nothing and no bar is looked
  // up.
  if (l.barCount <= 0) return {0, 0};
  const NotationBar& first = layout.sgBarHandle[static_cast<size_t>(l.firstBar)];
  const NotationBar& last = layout.sgBarHandle[static_cast<size_t>(l.firstBar + l.barCount - 1)];
  // The range is half open. It covers the whole line only because the events of its bars are
  // stored one after another.
  return {static_cast<size_t>(first.firstEvent), static_cast<size_t>(last.firstEvent + last.eventCount)};
}

bool IsBarline(const NotationEvent& e) {
  return e.kind == NotationKind::Barline || e.kind == NotationKind::DoubleBarline ||
         e.kind == NotationKind::FinalBarline;
}

int BarlineWidth(const NotationEvent& e, const NotationSizeTable& table) {
  return e.kind == NotationKind::FinalBarline    ? table.finalBarlineWidth
         : e.kind == NotationKind::DoubleBarline ? table.doubleBarlineWidth
                                                 : table.barlineWidth;
}

// The x where a bar's closing barline stands (or its last event ends), and where it begins.
int BarEndX(const NotationLayout& layout, int bar) {
  const NotationBar& b = layout.sgBarHandle[static_cast<size_t>(bar)];
  int end = layout.leftMargin;
  // Searches backwards for the last shown event, since hidden ones may trail it. A bar that shows
  // nothing, or has no events, ends at the left margin.
  for (int i = b.firstEvent + b.eventCount - 1; i >= b.firstEvent; --i) {
    const NotationEvent& e = layout.sgEventHandle[static_cast<size_t>(i)];
    if (!Shown(e)) continue;
    // For a barline this is its last pixel column, hence the minus one: x 200 and width 3 give
    // 202. For another event it is the x just past its width.
    end = IsBarline(e) ? e.x + BarlineWidth(e, NotationSize(layout.notationSize)) - 1 : e.x + e.width;
    break;
  }
  return end;
}

int LineOfBar(const NotationLayout& layout, int bar) {
  const auto& lines = layout.sgLineHandle;
  // Finds the first line that begins after the bar and steps back one, which needs the lines
  // sorted by firstBar. With lines starting at bars 0, 4 and 8, bar 5 stops at the third line and
  // gives index 1. There is no upper check: a bar past the end gives the last line, so BarRect
  // tests the range first.
  auto it = std::upper_bound(lines.begin(), lines.end(), bar,
                             [](int b, const NotationLine& l) { return b < l.firstBar; });
  if (it == lines.begin()) return -1;
  return static_cast<int>(it - lines.begin()) - 1;
}

}  // namespace

int NotationCentreOffset(const NotationLayout& layout) {
  const NotationVerticalMetrics& v = layout.vertical;
  return (v.linesPerPage - 1) * v.linePitch + v.firstStaffTop - v.systemGap / 2 - v.pageBottom;
}

// Slot tops lie linePitch apart, so the distance from slot 0's top divided by the pitch gives the
// slot back. Paint uses this to get the slot out of a bar's rectangle.
int NotationSlotTop(const NotationLayout& layout, int slot) {
  const NotationVerticalMetrics& v = layout.vertical;
  return slot * v.linePitch + v.firstStaffTop - v.systemGap / 2 - NotationCentreOffset(layout);
}

int NotationStaffTop(const NotationLayout& layout, int slot) {
  return slot * layout.vertical.linePitch + layout.vertical.firstStaffTop;
}

// Takes its staff space from the size argument and not from space_, so the answer doesn't depend
// on a Paint call having come before.
double NotationPainter::NoteheadWidth(int size) const {
  return font_.Advance("noteheads.s2") * NotationSize(size).lineDistance;
}

QPoint NotationPainter::NoteheadCentre(const NotationLayout& layout, int slot, const NotationEvent& event,
                                       const NotationNote& note, double noteheadWidth) {
  const NotationVerticalMetrics& v = layout.vertical;
  const int top = NotationStaffTop(layout, slot) + (Lower(event) ? v.staffDistance : 0);
  // An unshifted head is centred half a width right of the event's x. A shifted one moves a head
  // width less one pixel, to the right with the stem up and to the left with it down.
  double x = event.x + noteheadWidth / 2;
  if (note.flags & NoteFlag::Shifted)
    x += (event.flags & NotationFlag::StemUp) ? noteheadWidth - 1 : 1 - noteheadWidth;
  return QPoint(static_cast<int>(std::floor(x)), top + note.position * v.staffStep);
}

// Returns the glyph's image for one size, colour and pixel ratio, rendering it on first use. The
// reference stays valid while other stamps are added, because std::map doesn't move its entries.
const NotationPainter::Stamp& NotationPainter::StampOf(const std::string& name, double space, QRgb colour,
                                                       qreal ratio, double scale) {
  // The floating-point parts are keyed in hundredths, so values that differ by mere rounding noise
  // share one image: a space of 7.5 is stored as 750.
  const auto key =
      std::make_tuple(name, static_cast<int>(std::lround(space * 100)), colour,
                      static_cast<int>(std::lround(ratio * 100)), static_cast<int>(std::lround(scale * 100)));
  auto it = stamps_.find(key);
  if (it != stamps_.end()) return it->second;
  Stamp stamp;
  const QPainterPath& outline = font_.Outline(name);
  // A glyph without an outline keeps a null image and is cached all the same. Glyph then draws
  // nothing, and the next request doesn't repeat the work.
  if (!outline.isEmpty()) {
    QTransform t;
    // Scaling by the pixel ratio as well puts the path in device pixels, so the image has the
    // screen's full resolution.
    t.scale(space * scale * ratio, space * scale * ratio);
    const QPainterPath path = t.map(outline);
    const QRectF box = path.boundingRect();
    // Rounds outwards so that no antialiased edge is cut off. A box from -0.3 to 7.2 becomes -1 to
    // 8, an image nine pixels wide, and the translation by -left moves the outline inside it.
    const int left = static_cast<int>(std::floor(box.left())), top = static_cast<int>(std::floor(box.top()));
    const int right = static_cast<int>(std::ceil(box.right())),
              bottom = static_cast<int>(std::ceil(box.bottom()));
    stamp.image =
        QImage(std::max(1, right - left), std::max(1, bottom - top), QImage::Format_ARGB32_Premultiplied);
    stamp.image.fill(Qt::transparent);
    QPainter p(&stamp.image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(-left, -top);
    p.fillPath(path, QColor::fromRgba(colour));
    p.end();
    // Set only after painting has ended: the outline was drawn in device pixels, and from here on
    // the image counts as its logical size. The offset is divided by the same ratio to match.
    stamp.image.setDevicePixelRatio(ratio);
    stamp.offset = QPointF(left / ratio, top / ratio);
  }
  return stamps_.emplace(key, std::move(stamp)).first->second;
}

// Places the glyph's origin, not its top left corner, at x and y in logical pixels. It relies on
// the space_ and ratio_ that Paint has set.
void NotationPainter::Glyph(QPainter& painter, const std::string& name, double x, double y, QRgb colour,
                            double scale) {
  const Stamp& stamp = StampOf(name, space_, colour, ratio_, scale);
  if (stamp.image.isNull()) return;
  // The origin on a whole device pixel, so every glyph is as crisp as its image.
  const double dx = std::round(x * ratio_) / ratio_, dy = std::round(y * ratio_) / ratio_;
  painter.drawImage(QPointF(dx + stamp.offset.x(), dy + stamp.offset.y()), stamp.image);
}

// The order of the tests decides the colour: with colourings off everything is black, and gray for
// an ignored staff wins over red. Red is for chords only, and needs an event time exactly equal to
// one in waitTimes, which must be sorted for the binary search.
QRgb NotationPainter::ColourOf(const NotationScene& scene, const NotationEvent& e) const {
  if (!scene.colourings) return kBlack;
  if (scene.ignored && scene.ignored(e.time, Lower(e))) return gGrayStemPen.rgba();
  if (e.kind == NotationKind::Chord &&
      std::binary_search(scene.waitTimes.begin(), scene.waitTimes.end(), e.time))
    return gRedStemPen.rgba();
  return kBlack;
}

// Looks up the first shown chord with notes on the staff and takes the clef flag of its first
// note. If the line has no such chord, the staff's usual clef stands: bass for the lower staff or
// for a single staff of type 2.
bool NotationPainter::BassClefAt(const NotationLayout& layout, int line, bool lower) const {
  if (!layout.TwoStaffs()) {
    if (layout.staffType == 2) lower = true;
  }
  // A clef region flips the staff's clef; its notes carry the clef they are placed in.
  const auto [first, end] = LineEvents(layout, line);
  for (size_t i = first; i < end; ++i) {
    const NotationEvent& e = layout.sgEventHandle[i];
    // With a single staff the right-hand side is false even when lower was set above, so the
    // chords of that one staff are still found.
    if (e.kind != NotationKind::Chord || !Shown(e) || Lower(e) != (lower && layout.TwoStaffs())) continue;
    if (e.noteCount == 0) continue;
    return (layout.sgNoteHandle[static_cast<size_t>(e.data)].flags & NoteFlag::BassClef) != 0;
  }
  return lower;
}

// An empty rectangle stands for no such bar or a bar that isn't on this page. Paint relies on it
// to leave out both the tint and the pointer.
QRect NotationPainter::BarRect(const NotationLayout& layout, const NotationScene& scene, int bar) const {
  if (bar < 0 || bar >= static_cast<int>(layout.sgBarHandle.size())) return {};
  const int line = LineOfBar(layout, bar);
  const int lines = layout.vertical.linesPerPage;
  if (line < scene.firstLine || line >= scene.firstLine + lines) return {};
  const int slot = line - scene.firstLine;
  const NotationLine& l = layout.sgLineHandle[static_cast<size_t>(line)];
  // A bar starts where the previous one's closing barline ends. The first bar of a line starts at
  // the left margin instead, since its predecessor is on another line.
  const int left = bar == l.firstBar ? layout.leftMargin : BarEndX(layout, bar - 1);
  const int right = BarEndX(layout, bar);
  const int top = NotationSlotTop(layout, slot);
  // Reaches one pixel past each edge: left 100 and right 180 give columns 99 to 181, a width of
  // 83.
  return QRect(left - 1, top, right - left + 3, layout.vertical.linePitch);
}

void NotationPainter::Paint(QPainter& painter, const QRect& dirty, const NotationLayout& layout,
                            const NotationScene& scene, int clientWidth) {
  const QRect music(0, scene.musicTop, clientWidth, std::max(0, scene.musicBottom - scene.musicTop));
  const QRect area = dirty.intersected(music);
  if (area.isEmpty()) return;
  // Must come before any drawing: glyph sizes, line widths and the rounding to device pixels are
  // all computed from these two members.
  space_ = NotationSize(layout.notationSize).lineDistance;
  ratio_ = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  painter.save();
  painter.setClipRect(area);
  // Clears the old picture. What follows is painted from back to front: selection, tint, music,
  // pointer, boundary bar.
  painter.fillRect(area, Qt::white);
  const int lines = static_cast<int>(layout.sgLineHandle.size());
  const int perPage = std::max(1, layout.vertical.linesPerPage);
  const int pitch = layout.vertical.linePitch;
  // The current bar's tint goes under the music, so the notes stay black over it.
  const QRect barRect = BarRect(layout, scene, scene.currentBar);
  // Kept apart from barRect because the two are used differently: barRect's top gives the slot,
  // while cut bounds the tint and supplies the lower end of the pointer's line.
  QRect cut = barRect.intersected(music);
  if (!cut.isEmpty() && scene.cutToStaff != 0 && layout.TwoStaffs()) {
    const int slot = (barRect.top() - NotationSlotTop(layout, 0)) / std::max(1, pitch);
    // Halfway down the gap between the staffs, measured from the upper staff's bottom line, which
    // lies four line distances below its top.
    const int split =
        NotationStaffTop(layout, slot) + 4 * layout.vertical.lineDistance + layout.vertical.staffGap / 2;
    if (scene.cutToStaff == 1)
      cut.setBottom(std::min(cut.bottom(), split));
    else
      cut.setTop(std::max(cut.top(), split));
  }
  // The selection: each bar's selected events.
  if (scene.selectionEnd > scene.selectionStart) {
    for (int s = 0; s < perPage; ++s) {
      const int line = scene.firstLine + s;
      if (line >= lines) break;
      const int top = NotationSlotTop(layout, s);
      if (top > area.bottom() || top + pitch < area.top()) continue;
      const NotationLine& l = layout.sgLineHandle[static_cast<size_t>(line)];
      for (int b = l.firstBar; b < l.firstBar + l.barCount; ++b) {
        const NotationBar& bar = layout.sgBarHandle[static_cast<size_t>(b)];
        // Pixel edges of the selected part of this bar; a negative from means that nothing in it
        // is selected.
        int from = -1, to = -1;
        for (int i = bar.firstEvent; i < bar.firstEvent + bar.eventCount; ++i) {
          const NotationEvent& e = layout.sgEventHandle[static_cast<size_t>(i)];
          // An event belongs to the selection by its start time, with the end excluded. One that
          // starts before the selection and sounds into it isn't marked.
          if (!Shown(e) || e.time < scene.selectionStart || e.time >= scene.selectionEnd) continue;
          if (from < 0) from = e.x - 1;
          // Each later event overwrites this, so the fill runs from the first selected event to
          // the last. Events at x 40 and 60, both 10 wide, give 39 up to 71. An event without
          // width counts as one pixel.
          to = e.x + std::max<int>(e.width, 1) + 1;
        }
        if (from >= 0)
          painter.fillRect(QRect(from, top, to - from, pitch).intersected(music), gNotationLightGrayColor);
      }
    }
  }
  if (scene.tintBar && !cut.isEmpty()) painter.fillRect(cut, gNotationLightGrayColor);
  // The lines: during a turn the next page's above the boundary, the old page's below it.
  for (int s = 0; s < perPage; ++s) {
    const int top = NotationSlotTop(layout, s);
    const QRect slotRect(0, top, clientWidth, pitch);
    if (!slotRect.intersects(area)) continue;
    if (scene.boundaryBottom >= 0) {
      const QRect above =
          area.intersected(QRect(0, scene.musicTop, clientWidth, scene.boundaryBottom - scene.musicTop));
      // Starting the old page at the page bottom or lower leaves the strip under the boundary
      // white, as the fill above left it.
      const int oldFrom =
          scene.eraseToPageBottom ? std::max(scene.boundaryBottom, scene.pageBottom) : scene.boundaryBottom;
      const QRect below = area.intersected(QRect(0, oldFrom, clientWidth, 1 << 20));
      if (!above.isEmpty() && scene.firstLine + perPage + s < lines)
        DrawLine(painter, layout, scene, scene.firstLine + perPage + s, s, above);
      if (!below.isEmpty() && scene.firstLine + s < lines)
        DrawLine(painter, layout, scene, scene.firstLine + s, s, below);
    } else if (scene.firstLine + s < lines) {
      DrawLine(painter, layout, scene, scene.firstLine + s, s, area);
    }
  }
  // The pointer: a red wedge above the staffs and a line down through the bar.
  if (scene.pointerEvent >= 0 && scene.pointerEvent < static_cast<int>(layout.sgEventHandle.size()) &&
      !barRect.isEmpty()) {
    const NotationEvent& e = layout.sgEventHandle[static_cast<size_t>(scene.pointerEvent)];
    // Half a filled notehead to the right of the event's x, so the line runs through the middle of
    // an unshifted head.
    const double x = e.x + NoteheadWidth(layout.notationSize) / 2;
    const int slot = (barRect.top() - NotationSlotTop(layout, 0)) / std::max(1, pitch);
    const double tip = NotationStaffTop(layout, slot) - 2.0 * space_;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath wedge;
    wedge.moveTo(x - space_ * 0.6, tip - space_ * 1.1);
    wedge.lineTo(x + space_ * 0.6, tip - space_ * 1.1);
    wedge.lineTo(x, tip);
    wedge.closeSubpath();
    painter.fillPath(wedge, gRedStemPen);
    painter.restore();
    // A whole number of device pixels and at least one logical pixel. With a space of 10, a ratio
    // of 1 gives 1 pixel and a ratio of 2 gives three device pixels, or 1.5 logical.
    const double width = std::max(1.0, std::round(ratio_ * std::max(1.0, space_ / 8)) / ratio_);
    painter.fillRect(
        QRectF(std::round(x * ratio_) / ratio_, tip, width, cut.bottom() + 1 - tip).intersected(music),
        gLocationPen);
  }
  // Painted last, so it covers the seam between the two pages. The bar's lower edge lies on the
  // boundary, but its top is held at musicTop while the boundary is still less than 10 pixels
  // down.
  if (scene.boundaryBottom >= 0 && scene.drawBoundaryBar) {
    // The boundary of a page turn: a rounded bar across the page, darker at its edges.
    const QRectF bar(6, std::max(scene.musicTop, scene.boundaryBottom - 10), clientWidth - 12, 10);
    QLinearGradient shade(bar.topLeft(), bar.bottomLeft());
    shade.setColorAt(0, QColor(90, 120, 170));
    shade.setColorAt(0.5, QColor(170, 195, 230));
    shade.setColorAt(1, QColor(70, 100, 150));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shade);
    painter.drawRoundedRect(bar, 5, 5);
    painter.restore();
  }
  painter.restore();
}

void NotationPainter::DrawLine(QPainter& painter, const NotationLayout& layout, const NotationScene& scene,
                               int line, int slot, const QRect& clip) {
  const NotationSizeTable& table = NotationSize(layout.notationSize);
  const NotationVerticalMetrics& v = layout.vertical;
  const NotationLine& l = layout.sgLineHandle[static_cast<size_t>(line)];
  const bool two = layout.TwoStaffs();
  const int top = NotationStaffTop(layout, slot);
  const int tops[2] = {top, top + v.staffDistance};
  painter.save();
  // This replaces the clip set by Paint and doesn't narrow it, so callers must pass a rectangle
  // already inside the painted area. The restore at the end brings the old clip back.
  painter.setClipRect(clip);
  const auto [first, end] = LineEvents(layout, line);
  const int lineEnd = l.barCount > 0 ? BarEndX(layout, l.firstBar + l.barCount - 1) : layout.leftMargin;
  // The staff lines, the brace and the line's bar number.
  const double thin = std::max(1.0, std::round(ratio_ * space_ / 10) / ratio_);
  // The lines run up to and including the column lineEnd, where the last barline ends; hence the
  // plus one in the width.
  for (int staff = 0; staff < (two ? 2 : 1); ++staff)
    for (int k = 0; k < 5; ++k)
      painter.fillRect(
          QRectF(layout.leftMargin, tops[staff] + k * v.lineDistance, lineEnd + 1 - layout.leftMargin, thin),
          Qt::black);
  // The y of the lowest staff line. The vertical strokes add thin to their height so that they
  // cover that line's thickness too.
  const int bottom = (two ? tops[1] : tops[0]) + 4 * v.lineDistance;
  if (two) {
    painter.fillRect(QRectF(layout.leftMargin, top, thin, bottom - top + thin), Qt::black);
    // The height is asked for in staff spaces because the path is scaled by space_ afterwards. The
    // scale applies before the translation, although it is called after it.
    const QPainterPath brace = font_.Brace((bottom - top) / space_);
    if (!brace.isEmpty()) {
      QTransform t;
      t.translate(layout.leftMargin - table.braceGap, top);
      t.scale(space_, space_);
      painter.save();
      painter.setRenderHint(QPainter::Antialiasing, true);
      painter.fillPath(t.map(brace), Qt::black);
      painter.restore();
    }
  }
  {
    QFont font("DejaVu Sans");
    font.setPixelSize(table.barNumberFontHeight);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const int number = scene.barNumber ? scene.barNumber(l.firstBar) : l.firstBar + 1;
    const QString text = QString::number(number);
    // Numbers are right-aligned to this x. With two staffs it moves further left by the brace's
    // width and gap.
    const int right =
        layout.leftMargin - table.barNumberSpace - (two ? table.braceWidth + table.braceGap : 0);
    // Between two staffs this is the midpoint of the gap from the upper one's bottom line to the
    // lower one's top line; for a single staff it is the middle line.
    const int middle = two ? (top + 4 * v.lineDistance + tops[1]) / 2 : top + 2 * v.lineDistance;
    const int width = QFontMetrics(font).horizontalAdvance(text);
    painter.drawText(
        QPoint(right - width, middle + kBarNumberBaseline[ClampNotationSize(layout.notationSize)]), text);
  }
  const double stem = std::max(1.0, std::round(ratio_ * space_ * 0.12) / ratio_);
  for (size_t i = first; i < end; ++i) {
    const NotationEvent& e = layout.sgEventHandle[i];
    if (!Shown(e)) continue;
    // An event marked for the lower staff still goes on the only staff when the layout has just
    // one.
    const int staffTop = tops[two && Lower(e) ? 1 : 0];
    switch (e.kind) {
      case NotationKind::Chord:
        DrawChord(painter, layout, scene, i, staffTop, ColourOf(scene, e), lineEnd, static_cast<int>(first),
                  static_cast<int>(end));
        break;
      case NotationKind::Rest: {
        const QRgb colour = ColourOf(scene, e);
        const int code = e.valueCode;
        // Rest glyphs are numbered the other way round from value codes: code 7 gives rests.0,
        // code 5 rests.2 and code 1 rests.6. The clamp keeps codes outside 1 to 7 on the nearest
        // of these names.
        const std::string name = "rests." + std::to_string(std::clamp(7 - code, 0, 6));
        // Whole rests hang from the second line from the top, position 2; shorter ones are placed
        // on the middle line.
        const int position = code >= 7 ? 2 : 4;
        Glyph(painter, name, e.x, staffTop + position * v.staffStep, colour);
        const double right = e.x + font_.Advance(name) * space_;
        const int dots = (e.flags & NotationFlag::DoubleDotted) ? 2
                         : (e.flags & NotationFlag::Dotted)     ? 1
                                                                : 0;
        for (int d = 0; d < dots; ++d)
          Glyph(painter, "dots.dot", right + space_ * (0.3 + 0.5 * d), staffTop + 3 * v.staffStep, colour);
        break;
      }
      case NotationKind::Clef:
        // One clef event serves both staffs. The F clef's origin goes on position 2 and the G
        // clef's on position 6, the lines these clefs name.
        for (int staff = 0; staff < (two ? 2 : 1); ++staff) {
          const bool bass = BassClefAt(layout, line, staff == 1);
          Glyph(painter, bass ? "clefs.F" : "clefs.G", e.x + 0.2 * space_,
                tops[staff] + (bass ? 2 : 6) * v.staffStep, kBlack);
        }
        break;
      case NotationKind::KeySignature:
      case NotationKind::KeyCancelled:
      case NotationKind::TimeSignature:
        DrawSignatures(painter, layout, e, line, top);
        break;
      case NotationKind::Barline:
      case NotationKind::DoubleBarline:
      case NotationKind::FinalBarline: {
        painter.fillRect(QRectF(e.x, top, stem, bottom - top + thin), Qt::black);
        if (e.kind == NotationKind::DoubleBarline)
          painter.fillRect(QRectF(e.x + 2, top, stem, bottom - top + thin), Qt::black);
        if (e.kind == NotationKind::FinalBarline)
          painter.fillRect(QRectF(e.x + 3, top, 2, bottom - top + thin), Qt::black);
        break;
      }
      default:
        break;
    }
  }
  painter.restore();
}

// Draws the same key or time signature on each staff. Only the height differs and, for keys, the
// clef that selects the positions.
void NotationPainter::DrawSignatures(QPainter& painter, const NotationLayout& layout, const NotationEvent& e,
                                     int line, int top) {
  const NotationSizeTable& table = NotationSize(layout.notationSize);
  const NotationVerticalMetrics& v = layout.vertical;
  const bool two = layout.TwoStaffs();
  for (int staff = 0; staff < (two ? 2 : 1); ++staff) {
    const int staffTop = top + staff * v.staffDistance;
    if (e.kind == NotationKind::TimeSignature) {
      // Both numbers are packed into one value, the upper one in the high 16 bits: 3/4 is stored
      // as 3 * 65536 + 4 = 196612.
      const int numerator = e.data >> 16, denominator = e.data & 0xffff;
      const auto number = [&](int value, int baseline) {
        // Digits are measured first and then drawn, so that a number such as 12 is centred as a
        // whole in the event's width. The lower bound of zero keeps a minus sign out, which would
        // index outside kDigits.
        const std::string digits = std::to_string(std::max(0, value));
        double width = 0;
        for (char c : digits) width += font_.Advance(kDigits[c - '0']) * space_;
        double x = e.x + (e.width - width) / 2;
        for (char c : digits) {
          Glyph(painter, kDigits[c - '0'], x, baseline, kBlack);
          x += font_.Advance(kDigits[c - '0']) * space_;
        }
      };
      number(numerator, staffTop + 2 * v.lineDistance);
      number(denominator, staffTop + 4 * v.lineDistance);
      continue;
    }
    const bool bass = BassClefAt(layout, line, staff == 1);
    // Positive counts sharps and negative counts flats: -3 draws flats at the first three
    // positions. Zero draws nothing, and the limit of 7 is the length of the tables. For a
    // cancelled key the same number tells where the naturals go.
    const int key = e.data;
    const bool sharps = key > 0;
    const int count = std::min(7, std::abs(key));
    const int* positions =
        bass ? (sharps ? kBassSharps : kBassFlats) : (sharps ? kTrebleSharps : kTrebleFlats);
    const std::string name = e.kind == NotationKind::KeyCancelled ? "accidentals.natural"
                             : sharps                             ? "accidentals.sharp"
                                                                  : "accidentals.flat";
    for (int k = 0; k < count; ++k)
      Glyph(painter, name, e.x + 1 + k * table.keyPerAccidental, staffTop + positions[k] * v.staffStep,
            kBlack);
  }
}

void NotationPainter::DrawChord(QPainter& painter, const NotationLayout& layout, const NotationScene& scene,
                                size_t index, int staffTop, QRgb colour, int lineEnd, int lineStart,
                                int lineStop) {
  (void)scene;
  const NotationVerticalMetrics& v = layout.vertical;
  const NotationEvent& e = layout.sgEventHandle[index];
  const auto& events = layout.sgEventHandle;
  const auto& notes = layout.sgNoteHandle;
  const bool up = (e.flags & NotationFlag::StemUp) != 0;
  const std::string head = NoteheadGlyph(e.valueCode);
  const double headWidth = font_.Advance(head) * space_;
  const double stem = std::max(1.0, std::round(ratio_ * space_ * 0.12) / ratio_);
  const double ledger = std::max(1.0, std::round(ratio_ * space_ / 10) / ratio_);
  const QColor pen = QColor::fromRgba(colour);
  // Positions grow downwards, so the highest note has the smallest number. The starting values of
  // 1000 and -1000 mean that no head was drawn; the ledger and stem code tests for them.
  int highest = 1000, lowest = -1000;
  // Shifted heads keep their own range because they stand in a second column, which needs its own
  // ledger lines.
  int highestShifted = 1000, lowestShifted = -1000;
  const int dots = (e.flags & NotationFlag::DoubleDotted) ? 2 : (e.flags & NotationFlag::Dotted) ? 1 : 0;
  bool anyShifted = false;
  // A pass of its own, because dots and accidentals of every note move when any head of the chord
  // is shifted, even one that comes later in the list.
  for (int k = 0; k < e.noteCount; ++k)
    anyShifted |= (notes[static_cast<size_t>(e.data + k)].flags & NoteFlag::Shifted) != 0;
  for (int k = 0; k < e.noteCount; ++k) {
    const NotationNote& n = notes[static_cast<size_t>(e.data + k)];
    // Such a note also stays out of the ranges below, so it lengthens neither the stem nor the
    // ledger lines.
    if (n.ShownAccidental() == NoteAccidental::NoNotehead) continue;
    const bool shifted = (n.flags & NoteFlag::Shifted) != 0;
    // The columns overlap by one stem width, so heads on both sides touch the same stem.
    const double shift = shifted ? (up ? headWidth - stem : stem - headWidth) : 0;
    const double x = e.x + shift;
    const int y = staffTop + n.position * v.staffStep;
    Glyph(painter, head, x, y, colour);
    if (shifted) {
      highestShifted = std::min<int>(highestShifted, n.position);
      lowestShifted = std::max<int>(lowestShifted, n.position);
    } else {
      highest = std::min<int>(highest, n.position);
      lowest = std::max<int>(lowest, n.position);
    }
    // Dots to the right of the rightmost notehead, in the space when the note sits on a line.
    const double dotLeft = e.x + headWidth + (anyShifted && up ? headWidth - stem : 0) + space_ * 0.3;
    // A note on position 4, a line, gets its dot at position 3; a note on position 3 keeps its dot
    // at its own height.
    const int dotY = y - ((n.position % 2 == 0) ? v.staffStep : 0);
    for (int d = 0; d < dots; ++d) Glyph(painter, "dots.dot", dotLeft + d * space_ * 0.5, dotY, colour);
    // The accidental, left of the notehead in its column (none on a chord tied from before).
    const std::string accidental = AccidentalGlyph(n.ShownAccidental());
    if (!accidental.empty() && !(e.flags & NotationFlag::TiedFromPrevious)) {
      const int column = (n.flags & NoteFlag::AccidentalColumn3)   ? 2
                         : (n.flags & NoteFlag::AccidentalColumn2) ? 1
                                                                   : 0;
      double right = e.x - space_ * 0.2 - column * space_ * 1.1;
      // With the stem down, shifted heads stand to the left of the others, so the accidentals must
      // make room for that column.
      if (anyShifted && !up) right -= headWidth - stem;
      Glyph(painter, accidental, right - font_.Advance(accidental) * space_, y, colour);
    }
  }
  // Ledger lines through each notehead column.
  const auto ledgers = [&](int high, int low, double left) {
    const double width = headWidth + space_ * 0.6;
    // Ledger lines stand on even positions outside the staff. A highest note at -5 gets lines at
    // -2 and -4, and in the loop below a lowest note at 11 gets one at 10.
    for (int p = -2; p >= high && high < 1000; p -= 2)
      painter.fillRect(QRectF(left - space_ * 0.3, staffTop + p * v.staffStep, width, ledger), pen);
    for (int p = 10; p <= low && low > -1000; p += 2)
      painter.fillRect(QRectF(left - space_ * 0.3, staffTop + p * v.staffStep, width, ledger), pen);
  };
  ledgers(highest, lowest, e.x);
  if (highestShifted < 1000)
    ledgers(highestShifted, lowestShifted, e.x + (up ? headWidth - stem : stem - headWidth));
  const int allHigh = std::min(highest, highestShifted), allLow = std::max(lowest, lowestShifted);
  // The stem: up from the lowest note at the notehead's right edge, down from the highest at its left.
  const bool beamed = (e.flags & (NotationFlag::BeamedToNext | NotationFlag::BeamedToPrevious)) != 0;
  // Codes of 7 and up have no stem, and neither has a chord of which no head was drawn.
  if (e.valueCode < 7 && allLow > -1000) {
    const double x = up ? e.x + headWidth - stem : e.x;
    const double from = staffTop + (up ? allLow : allHigh) * v.staffStep;
    // stemEnd is a position like a note's, so it is scaled by staffStep from the same staff top.
    const double to = staffTop + e.stemEnd * v.staffStep;
    painter.fillRect(QRectF(x, std::min(from, to), stem, std::abs(to - from)), pen);
    // Beamed chords get no flag, as their beams show the value. Code 4 takes the flag numbered 3,
    // code 3 the one numbered 4, and so on.
    if (!beamed && e.valueCode <= 4) {
      const std::string flag = std::string(up ? "flags.u" : "flags.d") + std::to_string(7 - e.valueCode);
      Glyph(painter, flag, x, to, colour);
    }
  }
  // Only the first chord of a group gets here, so the beams are drawn once. The search skips
  // events that aren't chords and chords of the other staff, then stops at the chord that no
  // longer continues the beam.
  if ((e.flags & NotationFlag::BeamedToNext) && !(e.flags & NotationFlag::BeamedToPrevious)) {
    size_t last = index;
    for (size_t j = index + 1; j < events.size(); ++j) {
      const NotationEvent& f = events[j];
      if (f.kind != NotationKind::Chord || Lower(f) != Lower(e)) continue;
      if (!(f.flags & NotationFlag::BeamedToPrevious)) break;
      last = j;
      if (!(f.flags & NotationFlag::BeamedToNext)) break;
    }
    DrawBeams(painter, layout, index, last, staffTop, colour);
  }
  // Triplets: a small "3" over each group of three values, outside the stems.
  if ((e.flags & NotationFlag::Triplet) && e.lengthTicks > 0) {
    // A group is as long as three values of this event's length. At 80 ticks each that is 240.
    const int group = 3 * e.lengthTicks;
    int ticks = 0;
    size_t k = index;
    bool starts = true;
    // Adds up the triplet values directly before this one on the same staff, rests included, back
    // to the line's start or the first value that isn't a triplet.
    for (size_t j = index; j-- > static_cast<size_t>(lineStart);) {
      const NotationEvent& f = events[j];
      if (Lower(f) != Lower(e) || (f.kind != NotationKind::Chord && f.kind != NotationKind::Rest)) continue;
      if (!(f.flags & NotationFlag::Triplet)) break;
      ticks += f.lengthTicks;
    }
    // A new group starts after a whole number of groups. With 80-tick values the third has 160
    // ticks before it and gets no number, while the fourth has 240 and starts a group.
    starts = ticks % group == 0;
    if (starts) {
      int sum = 0;
      // Finds the last event of the group, even when its values differ in length, so the number
      // can be centred between the first and last.
      for (size_t j = index; j < events.size() && sum < group; ++j) {
        const NotationEvent& f = events[j];
        if (Lower(f) != Lower(e) || (f.kind != NotationKind::Chord && f.kind != NotationKind::Rest)) continue;
        if (!(f.flags & NotationFlag::Triplet)) break;
        sum += f.lengthTicks;
        k = j;
      }
      const double middle = (e.x + events[k].x + headWidth) / 2;
      // Starts from the stem end or the outermost head, whichever lies further out. The clamp
      // keeps the number outside the staff: with the stem up to position 4, 4 - 3 = 1 is raised to
      // -2.
      const int edge = up ? std::min<int>(e.stemEnd, allHigh) - 3 : std::max<int>(e.stemEnd, allLow) + 5;
      const double y = staffTop + std::clamp(edge, up ? -1000 : 10, up ? -2 : 1000) * v.staffStep;
      // The digit is drawn at 0.6 of its size, so 0.3 of its full width is half of what is seen
      // and centres it.
      Glyph(painter, "three", middle - font_.Advance("three") * space_ * 0.3, y, colour, 0.6);
    }
  }
  // Ties to the next chord of the staff: to the line's end when that chord is on the next line; and
  // from the line's start for a chord tied from the previous line.
  const auto arc = [&](double x0, double x1, int y, bool below) {
    if (x1 - x0 < 2) return;
    const double half = (x1 - x0) / 2;
    // A third of the half width, but between 0.35 and 1 staff space. With a space of 10, a tie 60
    // wide gets 10 and one 12 wide gets 3.5 instead of 2.
    const double height = std::clamp(half / 3, space_ * 0.35, space_ * 1.0) * (below ? 1 : -1);
    const double y0 = y + (below ? 0.6 : -0.6) * v.staffStep;
    QPainterPath path;
    path.moveTo(x0, y0);
    path.cubicTo(x0 + half * 0.5, y0 + height * 1.3, x1 - half * 0.5, y0 + height * 1.3, x1, y0);
    // The way back bulges a little less than the way out, which leaves a crescent that is thickest
    // in the middle and pointed at both ends.
    path.cubicTo(x1 - half * 0.5, y0 + height * 1.3 - height * 0.25, x0 + half * 0.5,
                 y0 + height * 1.3 - height * 0.25, x0, y0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(path, pen);
    painter.restore();
  };
  const size_t lineFirst = static_cast<size_t>(lineStart), lineLast = static_cast<size_t>(lineStop);
  if (e.flags & NotationFlag::TiedToNext) {
    size_t j = index + 1;
    while (j < events.size() && (events[j].kind != NotationKind::Chord || Lower(events[j]) != Lower(e))) ++j;
    // lineStop is one past the line's last event, so a chord at or after it stands on a later
    // line, where its x would mean nothing here.
    const bool nextLine = j >= lineLast || j >= events.size();
    const double x0 = e.x + headWidth + 1;
    const double x1 = nextLine ? lineEnd - 1 : events[j].x - 1;
    for (int k = 0; k < e.noteCount; ++k) {
      const NotationNote& n = notes[static_cast<size_t>(e.data + k)];
      if (n.ShownAccidental() == NoteAccidental::NoNotehead) continue;
      // Ties curve away from the stem: below the heads when it points up, above when it points
      // down.
      arc(x0, x1, staffTop + n.position * v.staffStep, up);
    }
  }
  if (e.flags & NotationFlag::TiedFromPrevious) {
    size_t j = index;
    // Steps back to the previous chord of the same staff. When there is none, the unsigned j wraps
    // round to its largest value, which the test below checks for.
    while (j-- > 0 && (events[j].kind != NotationKind::Chord || Lower(events[j]) != Lower(e))) {
    }
    if (j == static_cast<size_t>(-1) || j < lineFirst) {
      // The chord it is tied from ends the previous line: the tie starts where this line's music does.
      double start = layout.leftMargin + space_;
      // Moves the start past any clef, key or time signature in front of the chord, so the tie
      // doesn't cross them.
      for (size_t f = lineFirst; f < index; ++f)
        if (events[f].kind == NotationKind::Clef || events[f].kind == NotationKind::KeySignature ||
            events[f].kind == NotationKind::TimeSignature)
          start = std::max<double>(start, events[f].x + events[f].width);
      for (int k = 0; k < e.noteCount; ++k) {
        const NotationNote& n = notes[static_cast<size_t>(e.data + k)];
        if (n.ShownAccidental() == NoteAccidental::NoNotehead) continue;
        arc(start, e.x - 1, staffTop + n.position * v.staffStep, up);
      }
    }
  }
}

// Draws the beams of one group, from first to last inclusive, as level bars. Height, stem
// direction and colour come from the first chord, so the stems of the others must end at the same
// position to meet the beam.
void NotationPainter::DrawBeams(QPainter& painter, const NotationLayout& layout, size_t first, size_t last,
                                int staffTop, QRgb colour) {
  const NotationVerticalMetrics& v = layout.vertical;
  const auto& events = layout.sgEventHandle;
  const NotationEvent& e = events[first];
  const bool up = (e.flags & NotationFlag::StemUp) != 0;
  const double headWidth = font_.Advance("noteheads.s2") * space_;
  const double stem = std::max(1.0, std::round(ratio_ * space_ * 0.12) / ratio_);
  // Thickness and gap are rounded to whole device pixels, so every beam of a stack looks the same.
  // With a space of 10 and a ratio of 1 they are 5 and 3, a step of 8.
  const double thickness = std::max(2.0, std::round(space_ * 0.48 * ratio_) / ratio_);
  const double step = thickness + std::max(1.0, std::round(space_ * 0.25 * ratio_) / ratio_);
  std::vector<size_t> chords;
  // The range may also hold rests, barlines or events of the other staff; the beam passes over
  // them.
  for (size_t j = first; j <= last; ++j)
    if (events[j].kind == NotationKind::Chord && Lower(events[j]) == Lower(e)) chords.push_back(j);
  const auto stemX = [&](size_t j) {
    return up ? events[j].x + headWidth - stem : static_cast<double>(events[j].x);
  };
  const QColor pen = QColor::fromRgba(colour);
  for (int level = 0; level < 4; ++level) {
    const int code = 4 - level;  // the value codes this beam belongs to: eighth and shorter first
    // Further beams are stacked from the stem's end back towards the heads. With stems down the
    // thickness is subtracted, so the first beam's lower edge lies on the stem end.
    const double y = staffTop + e.stemEnd * v.staffStep + (up ? level * step : -level * step - thickness);
    for (size_t c = 0; c < chords.size(); ++c) {
      // Joins neighbouring chords that are short enough for this level. An eighth followed by two
      // sixteenths, codes 4, 3, 3, gets one beam over all three at level 0 and one over the last
      // two at level 1.
      if (events[chords[c]].valueCode > code) continue;
      size_t d = c;
      while (d + 1 < chords.size() && events[chords[d + 1]].valueCode <= code) ++d;
      double x0 = stemX(chords[c]), x1 = stemX(chords[d]) + stem;
      // The stub is one notehead wide and points left, except on the group's first chord, which
      // has no neighbour on that side.
      if (c == d) {
        // A lone shorter value: a stub towards its neighbour.
        if (c > 0)
          x0 = x1 - headWidth;
        else
          x1 = x0 + headWidth;
      }
      painter.fillRect(QRectF(x0, y, x1 - x0, thickness), pen);
      // Continues after the run just drawn, so its chords don't start a second beam at this level.
      c = d;
    }
  }
}
