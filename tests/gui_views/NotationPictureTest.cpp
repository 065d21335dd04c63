// The notation drawn offscreen with the real font, in the three sizes at device pixel ratios 1 and
// 2: the staff lines at their rows, a dark notehead at every note's layout position on the page (red
// at a wait point), the pointer's colour and the tinted current bar; during a page turn the next
// page above the boundary and the old one below. The pictures are saved for a person to look at.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <memory>
#include <string>

#include "NotationFont.h"
#include "NotationPainter.h"
#include "TestData.h"
#include "notation/NotationPaging.h"
#include "notation/NotationView.h"
#include "piece/LoadFile.h"
#include "shared/StaffNotes.h"

namespace {

// The view is given the address of metrics, so metrics is declared before it, and the struct is
// handed around behind a unique_ptr so that this address stays the same. Destruction runs in
// reverse order: the view goes before the metrics and the piece it was set up with.
struct LaidOut {
  std::unique_ptr<Piece> piece;
  FontNotationMetrics metrics{NotationFont::Shared()};
  NotationView view{&metrics};
};

// Checks with EXPECT rather than ASSERT because the function returns a value, which ASSERT does
// not allow. If loading gives no piece, the result comes back with a view that was never set up,
// and the callers' own assertions on the layout have to stop the test.
std::unique_ptr<LaidOut> LayOutExample(int size, int width = 1280, int height = 900) {
  auto out = std::make_unique<LaidOut>();
  const std::string file = std::string(SONAVERDE_SOURCE_DIR) + "/examples/ode-to-joy.mid";
  EXPECT_EQ(
      LoadStandardMidiFile(FileSpec::ForPath(file), out->piece, [](const std::string&) { return true; }).code,
      kLoadOk);
  if (!out->piece) return out;
  out->piece->sendConcludingMidi = false;
  EXPECT_TRUE(BuildScoreStaffNotes(*out->piece));
  GlobalSettings settings;
  settings.notationSize = size;
  NotationWindow window;
  window.clientWidth = width;
  window.clientHeight = height;
  EXPECT_TRUE(out->view.SetUpNotation(out->piece.get(), settings, window));
  // The tests take head widths and picture names from the size they asked for, so the setup has to
  // leave it unchanged.
  EXPECT_EQ(settings.notationSize, size);
  return out;
}

// Allocates device pixels but paints in logical coordinates: a 1280 by 900 canvas at ratio 2 is an
// image of 2560 by 1800, and the device pixel ratio makes the painter scale by 2.
QImage Draw(const NotationLayout& layout, const NotationScene& scene, QSize size, int ratio) {
  QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::white);
  QPainter painter(&image);
  NotationPainter notation;
  notation.Paint(painter, QRect(QPoint(0, 0), size), layout, scene, size.width());
  // The painter has to let go of the image before it is returned and read.
  painter.end();
  return image;
}

// Takes logical coordinates, fractions included, and reads one device pixel near the middle of
// that point: x = 10 gives column 10 at ratio 1 (10.5 cut off) and column 21 at ratio 2 (20 + 1).
QColor At(const QImage& image, double x, double y) {
  const int ratio = static_cast<int>(image.devicePixelRatio());
  return QColor(
      image.pixel(static_cast<int>(x * ratio + ratio / 2.0), static_cast<int>(y * ratio + ratio / 2.0)));
}

void Save(const QImage& image, const std::string& name) {
  image.save(QString::fromStdString(std::string(SONAVERDE_PICTURE_DIR) + "/" + name + ".png"));
}

// Lightness is the mean of the largest and the smallest channel, from 0 to 255, so pure red has
// 127 and does not count as dark.
bool Dark(const QColor& c) { return c.lightness() < 110; }
bool Red(const QColor& c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; }

// The tests unpack this with a structured binding, which goes by position, so the order of the two
// fields matters.
struct Case {
  int size;
  int ratio;
};

class NotationPicture : public ::testing::TestWithParam<Case> {};

TEST_P(NotationPicture, StaffLinesAndEveryNoteheadOfThePage) {
  ASSERT_TRUE(NotationFont::Shared().Loaded()) << NotationFont::Shared().Error();
  const auto [size, ratio] = GetParam();
  const auto laidOut = LayOutExample(size);
  const NotationLayout& layout = laidOut->view.layout();
  ASSERT_FALSE(layout.sgLineHandle.empty());
  NotationScene scene;
  for (const NotationEvent& e : layout.sgEventHandle)
    if (e.kind == NotationKind::WaitPoint) scene.waitTimes.push_back(e.time);
  ASSERT_FALSE(scene.waitTimes.empty()) << "the example has wait points";
  const QSize canvas(1280, 900);
  const QImage image = Draw(layout, scene, canvas, ratio);
  Save(image, "notation-size" + std::to_string(size) + "-x" + std::to_string(ratio));
  const NotationVerticalMetrics& v = layout.vertical;
  // The piece may have fewer lines than fit on a page, and only slots that hold a line can be
  // read.
  const int lines = std::min<int>(v.linesPerPage, static_cast<int>(layout.sgLineHandle.size()));
  NotationPainter painter;
  const double head = painter.NoteheadWidth(size);
  int checked = 0, red = 0;
  for (int slot = 0; slot < lines; ++slot) {
    const int top = NotationStaffTop(layout, slot);
    // Just right of the left margin nothing but the staff lines is drawn.
    const int x = layout.leftMargin + 1;
    for (int k = 0; k < 5; ++k) {
      EXPECT_TRUE(Dark(At(image, x, top + k * v.lineDistance)))
          << "slot " << slot << " line " << k << " "
          << At(image, x, top + k * v.lineDistance).name().toStdString();
      // Five lines enclose four gaps, so after the last line there is no gap to test. A dark pixel
      // in a gap would mean a line that is too thick or in the wrong row.
      if (k < 4) {
        EXPECT_FALSE(Dark(At(image, x, top + k * v.lineDistance + v.staffStep))) << "slot " << slot;
      }
    }
    EXPECT_FALSE(Dark(At(image, x, top - v.staffStep)));
    // The slot doubles as the line index because the scene leaves firstLine alone and so shows the
    // first page. From here each level names a range in the next array: line to bars, bar to
    // events, chord to notes.
    const NotationLine& line = layout.sgLineHandle[static_cast<size_t>(slot)];
    for (int b = line.firstBar; b < line.firstBar + line.barCount; ++b) {
      const NotationBar& bar = layout.sgBarHandle[static_cast<size_t>(b)];
      for (int i = bar.firstEvent; i < bar.firstEvent + bar.eventCount; ++i) {
        const NotationEvent& e = layout.sgEventHandle[static_cast<size_t>(i)];
        if (e.kind != NotationKind::Chord ||
            (e.flags & (NotationFlag::NotShownInLine | NotationFlag::NeverShown)))
          continue;
        // The binary search needs ascending times; they were collected in event order, so this
        // relies on the layout keeping its wait points in time order.
        const bool atWait = std::binary_search(scene.waitTimes.begin(), scene.waitTimes.end(), e.time);
        for (int k = 0; k < e.noteCount; ++k) {
          const NotationNote& n = layout.sgNoteHandle[static_cast<size_t>(e.data + k)];
          const QPoint centre = NotationPainter::NoteheadCentre(layout, slot, e, n, head);
          // A filled head is dark at its centre; a hollow (half, whole) head somewhere on its rim
          // across the centre row.
          double probe = centre.x();
          // Walks across the head one device pixel at a time (0.5 logical units at ratio 2) and
          // keeps the darkest point found, starting from the centre.
          if (e.valueCode >= 6) {
            for (double px = centre.x() - head / 2; px <= centre.x() + head / 2; px += 1.0 / ratio)
              if (At(image, px, centre.y()).lightness() < At(image, probe, centre.y()).lightness())
                probe = px;
          }
          const QColor colour = At(image, probe, centre.y());
          if (atWait) {
            EXPECT_TRUE(Red(colour)) << "bar " << b << " event " << i << " " << colour.name().toStdString();
            ++red;
          } else {
            EXPECT_TRUE(Dark(colour)) << "bar " << b << " event " << i << " note " << k << " at " << probe
                                      << "," << centre.y() << " " << colour.name().toStdString();
          }
          ++checked;
        }
      }
    }
  }
  // Without these two counts the test would also pass if the loops had skipped every chord or met
  // no wait point.
  EXPECT_GT(checked, 40);
  EXPECT_GT(red, 0);
}

TEST_P(NotationPicture, PointerColourAndTintedBar) {
  const auto [size, ratio] = GetParam();
  const auto laidOut = LayOutExample(size);
  const NotationLayout& layout = laidOut->view.layout();
  ASSERT_GE(layout.sgBarHandle.size(), 3u);
  NotationPainter painter;
  const QSize canvas(1280, 900);
  // The pointer on the first chord of bar 2 (index 1).
  NotationScene scene;
  scene.currentBar = 1;
  const NotationBar& bar = layout.sgBarHandle[1];
  int chord = -1;
  // A bar may begin with events of other kinds, so the search runs on to the first chord and then
  // stops.
  for (int i = bar.firstEvent; i < bar.firstEvent + bar.eventCount && chord < 0; ++i)
    if (layout.sgEventHandle[static_cast<size_t>(i)].kind == NotationKind::Chord) chord = i;
  ASSERT_GE(chord, 0);
  scene.pointerEvent = chord;
  const QImage pointed = Draw(layout, scene, canvas, ratio);
  Save(pointed, "notation-pointer-size" + std::to_string(size) + "-x" + std::to_string(ratio));
  const QRect rect = painter.BarRect(layout, scene, 1);
  ASSERT_FALSE(rect.isEmpty());
  const double x = layout.sgEventHandle[static_cast<size_t>(chord)].x + painter.NoteheadWidth(size) / 2;
  // The pointer is expected through the middle of the head, at a fractional x that is first
  // rounded to a device pixel: 100.3 at ratio 2 becomes 201, and At then reads column 202. The
  // comparison is exact, so a blended edge pixel would fail.
  EXPECT_EQ(At(pointed, std::round(x * ratio) / ratio, rect.bottom() - 2).rgb(), gLocationPen.rgb());
  // The bar's tint under the music while playing, nothing outside it.
  scene.pointerEvent = -1;
  // The current bar is still 1 from the first picture, so the same rectangle applies.
  scene.tintBar = true;
  const QImage tinted = Draw(layout, scene, canvas, ratio);
  Save(tinted, "notation-tint-size" + std::to_string(size) + "-x" + std::to_string(ratio));
  // The right edge of a QRect is its last column inside: with left 100 and width 50 it is 149, so
  // right + 4 reads column 153, the fourth one outside, just as left - 4 does on the other side.
  const int y = rect.top() + 2;
  EXPECT_EQ(At(tinted, rect.left() + 3, y).rgb(), gNotationLightGrayColor.rgb());
  EXPECT_EQ(At(tinted, rect.right() - 3, y).rgb(), gNotationLightGrayColor.rgb());
  EXPECT_EQ(At(tinted, rect.right() + 4, y).rgb(), QColor(Qt::white).rgb());
  EXPECT_EQ(At(tinted, rect.left() - 4, y).rgb(), QColor(Qt::white).rgb());
}

INSTANTIATE_TEST_SUITE_P(SizesAndRatios, NotationPicture,
                         ::testing::Values(Case{0, 1}, Case{1, 1}, Case{2, 1}, Case{0, 2}, Case{2, 2}),
                         [](const auto& info) {
                           // GoogleTest needs a unique name of letters and digits for each case,
                           // here for example size2x1.
                           return "size" + std::to_string(info.param.size) + "x" +
                                  std::to_string(info.param.ratio);
                         });

// During a turn the slots above the boundary show the next page exactly as it will look, and the
// old page stays below it; while revealing, the band between the boundary and the page bottom is
// blank, and the old page's last line stays below the page bottom.
TEST(NotationTurnPicture, NextPageAboveTheBoundaryOldPageBelow) {
  // The lower canvas leaves room for fewer lines, so that the piece runs on to a second page,
  // which the turn needs.
  const auto laidOut = LayOutExample(2, 1280, 700);
  const NotationLayout& layout = laidOut->view.layout();
  const int per = layout.vertical.linesPerPage;
  ASSERT_LT(per, static_cast<int>(layout.sgLineHandle.size())) << "two pages";
  const QSize canvas(1280, 700);
  NotationScene first, second, half, reveal;
  second.firstLine = per;
  // With the boundary at the page bottom the whole next page is in place, while firstLine still
  // names the old page.
  half.boundaryBottom = layout.vertical.pageBottom;
  half.pageBottom = layout.vertical.pageBottom;
  reveal = half;
  reveal.boundaryBottom = (kNotationHeaderBottom + layout.vertical.pageBottom) / 2;
  reveal.eraseToPageBottom = true;
  // Ratio 1 keeps device and logical pixels the same, so the copies below can use layout
  // coordinates directly.
  const QImage a = Draw(layout, first, canvas, 1), b = Draw(layout, second, canvas, 1);
  const QImage turned = Draw(layout, half, canvas, 1), revealing = Draw(layout, reveal, canvas, 1);
  Save(revealing, "notation-reveal");
  const int bottom = layout.vertical.pageBottom;
  EXPECT_EQ(turned.copy(0, 0, 1280, bottom), b.copy(0, 0, 1280, bottom));
  EXPECT_EQ(turned.copy(0, bottom, 1280, 700 - bottom), a.copy(0, bottom, 1280, 700 - bottom));
  // If both pages looked alike, the comparisons with either of them would prove nothing.
  EXPECT_NE(a.copy(0, 0, 1280, bottom), b.copy(0, 0, 1280, bottom));
  const int boundary = reveal.boundaryBottom;
  EXPECT_EQ(revealing.copy(0, 0, 1280, boundary), b.copy(0, 0, 1280, boundary));
  // Image equality also takes in size and format, so the blank band is made in the format that
  // Draw uses.
  QImage blank(1280, bottom - boundary, QImage::Format_ARGB32_Premultiplied);
  blank.fill(Qt::white);
  EXPECT_EQ(revealing.copy(0, boundary, 1280, bottom - boundary), blank);
  EXPECT_EQ(revealing.copy(0, bottom, 1280, 700 - bottom), a.copy(0, bottom, 1280, 700 - bottom));
}

}  // namespace
