// Pixel checks on the pictures --screenshot writes: the strip's geometry, the button conditions and
// the sliders, at the places the layout gives, for both views and two window widths.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "MenuStates.h"
#include "StripGeometry.h"
#include "StripWidget.h"

namespace {

std::string Example() { return std::string(SONAVERDE_SOURCE_DIR) + "/examples/ode-to-joy.mid"; }

QImage Screenshot(const QTemporaryDir& dir, const QStringList& options) {
  const QString out = dir.filePath("shot.png");
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("SONAVERDE_CONFIG_DIR", dir.filePath("config"));
  program.setProcessEnvironment(env);
  program.start(SONAVERDE_PROGRAM,
                QStringList{"--screenshot", out} + options + QStringList{Example().c_str()});
  EXPECT_TRUE(program.waitForFinished(30000));
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  return QImage(out).convertToFormat(QImage::Format_RGB32);
}

// The strip's top in the picture (below the menu bar): the row of its dark bottom rule, less 105.
int StripTop(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    if (image.pixelColor(2, y) == QColor(0x0c, 0x11, 0x16)) return y - (kStripHeight - 1);
  return -1000;
}

// The face of a button: a pixel inside its bevel, away from the icon.
QColor Face(const QImage& image, int top, const StripRect& r) {
  return image.pixelColor(r.left + 3, top + r.top + 3);
}

}  // namespace

TEST(Screenshot, TheStripAtTheStartOfThePieceInTheNotationView) {
  QTemporaryDir dir;
  const QImage image = Screenshot(dir, {"--size", "1200x700", "--at", "0"});
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), 1200);
  const int top = StripTop(image);
  ASSERT_GE(top, 0);
  const StripLayout layout(1200);
  struct Expected {
    int button;
    int condition;
  };
  // At the start, resting, with the built-in synthesizer as output A and no input.
  const Expected expected[] = {
      {0, kButtonDisabled},  // Rewind: already at the start
      {1, kButtonDisabled},  // Stop: nothing plays
      {2, kButtonDisabled},  // Play and Follow: no input
      {3, kButtonUp},       {4, kButtonUp},        {6, kButtonUp},        {7, kButtonUp},
      {8, kButtonUp},       {9, kButtonUp},        {10, kButtonDisabled},  // one display track
      {13, kButtonUp},      {15, kButtonOn},                               // Perform mode
      {16, kButtonOn},                                                     // Show Keyboard
      {17, kButtonUp},      {18, kButtonDisabled}, {19, kButtonUp},       {21, kButtonUp},
  };
  for (const Expected& e : expected)
    EXPECT_EQ(Face(image, top, layout.button(e.button)), StripButtonFace(e.condition))
        << "button " << e.button;
  // Button 21 ends 7 pixels before the right edge.
  const StripRect last = layout.button(21);
  EXPECT_EQ(last.right, 1193);
  EXPECT_NE(image.pixelColor(last.right, top + 20), StripButtonFace(kButtonUp));
  // The location track, its thumb at the left.
  const StripRect track = layout.track(kLocationSlider);
  EXPECT_EQ(image.pixelColor(track.right - 3, top + track.top + 2), StripTrackColour());
  EXPECT_EQ(image.pixelColor(track.left + 3, top + track.top + 2), StripThumbColour(false));
}

TEST(Screenshot, ThumbAndButtonsFollowThePositionAndTheView) {
  QTemporaryDir dir;
  const QImage image = Screenshot(dir, {"--view", "pianoroll", "--size", "1000x800", "--at", "6000"});
  ASSERT_FALSE(image.isNull());
  const int top = StripTop(image);
  ASSERT_GE(top, 0);
  const StripLayout layout(1000);
  EXPECT_EQ(Face(image, top, layout.button(0)), StripButtonFace(kButtonUp));  // not at the start now
  EXPECT_EQ(Face(image, top, layout.button(16)), StripButtonFace(kButtonDisabled));
  EXPECT_EQ(Face(image, top, layout.button(17)), StripButtonFace(kButtonDisabled));
  EXPECT_EQ(layout.button(21).right, 993);
  EXPECT_EQ(Face(image, top, layout.button(21)), StripButtonFace(kButtonUp));
  // The location thumb left the start: the track's left end shows the track again.
  const StripRect track = layout.track(kLocationSlider);
  EXPECT_EQ(image.pixelColor(track.left + 3, top + track.top + 2), StripTrackColour());
  bool thumbFound = false;
  for (int x = track.left; x < track.right && !thumbFound; ++x)
    thumbFound = image.pixelColor(x, top + track.top + 2) == StripThumbColour(false);
  EXPECT_TRUE(thumbFound);
  // The tempo and volume thumbs sit in the middle of their tracks (100 %).
  for (int k : {kVolumeSlider, kTempoSlider}) {
    const StripRect t = layout.track(k);
    const int offset =
        k == kVolumeSlider ? VolumeThumbOffset(256, t.width()) : TempoThumbOffset(0x10000, t.width());
    EXPECT_EQ(image.pixelColor(t.left + offset + 3, top + t.top + 2), StripThumbColour(false)) << k;
    EXPECT_EQ(image.pixelColor(t.left + offset - 3, top + t.top + 2), StripTrackColour()) << k;
  }
}

TEST(Screenshot, AFileThatDoesNotOpenFailsWithoutAPicture) {
  QTemporaryDir dir;
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("SONAVERDE_CONFIG_DIR", dir.filePath("config"));
  program.setProcessEnvironment(env);
  program.start(SONAVERDE_PROGRAM, {"--screenshot", dir.filePath("none.png"), dir.filePath("missing.mid")});
  ASSERT_TRUE(program.waitForFinished(30000));
  EXPECT_EQ(program.exitCode(), 2);
  EXPECT_TRUE(program.readAllStandardError().contains("could not be opened"));
  EXPECT_FALSE(QFile::exists(dir.filePath("none.png")));
}
