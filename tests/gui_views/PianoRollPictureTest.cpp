// The piano roll and the keyboard drawn offscreen at device pixel ratios 1 and 2: the highlight
// colour at the centre of each kind of key, the colour inside note bars (gray outside the MIDI
// keyboard's range), the range shading, and edges that fall on whole device pixels.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <string>

#include "KeyboardContent.h"
#include "KeyboardPainter.h"
#include "PianoRollContent.h"
#include "app/Settings.h"
#include "piece/PieceGlobals.h"
#include "playback/PlayGlobals.h"

namespace {

QImage Canvas(QSize size, int ratio) {
  QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::black);
  return image;
}

// The colour at a logical point, read from the middle of its device pixels.
QRgb At(const QImage& image, int x, int y) {
  const int ratio = static_cast<int>(image.devicePixelRatio());
  return image.pixel(x * ratio + ratio / 2, y * ratio + ratio / 2);
}

QRgb Rgb(const QColor& color) { return color.rgb(); }
int Lightness(QRgb rgb) { return QColor(rgb).lightness(); }

void Save(const QImage& image, const std::string& name) {
  image.save(QString::fromStdString(std::string(SONAVERDE_PICTURE_DIR) + "/" + name + ".png"));
}

class KeyboardPicture : public ::testing::TestWithParam<int> {};

TEST_P(KeyboardPicture, HighlightColourAtEveryKeyCentre) {
  const int ratio = GetParam();
  const KeyboardPlacement placement = PianoRollKeyboardPlacement();
  const QRect rect(0, 0, placement.width, placement.height);
  // States 1..5 on the white keys C4..G4 and the black keys C#4..A#4 (state 1 twice).
  KeyStates states;
  states.state.fill(kKeyPlain);
  const int whites[] = {60, 62, 64, 65, 67};
  const int blacks[] = {61, 63, 66, 68, 70};
  for (int i = 0; i < 5; ++i) {
    states.state[whites[i]] = static_cast<int8_t>(i + 1);
    states.state[blacks[i]] = static_cast<int8_t>(i + 1);
  }
  QImage image = Canvas(rect.size(), ratio);
  QPainter painter(&image);
  ASSERT_TRUE(DisplayKeyboard(painter, rect, rect, placement, states, PedalValues{255, 255, 127}));
  painter.end();
  Save(image, "keyboard-x" + std::to_string(ratio));
  const int top = KeyTop(placement);
  for (int i = 0; i < 5; ++i) {
    // A white key's centre below the black keys, and a black key's centre.
    EXPECT_EQ(At(image, KeyLeft(placement, whites[i]) + 7, top + 60), Rgb(KeyHighlightColor(i + 1)))
        << whites[i];
    EXPECT_EQ(At(image, KeyLeft(placement, blacks[i]) + 5, top + 22),
              Rgb(KeyHighlightColor(i + 1).darker(115)))
        << blacks[i];
  }
  // Plain keys stay white and black; the upper part of a highlighted white key beside a black key
  // keeps the black key.
  EXPECT_GT(Lightness(At(image, KeyLeft(placement, 72) + 7, top + 60)), 230);
  EXPECT_LT(Lightness(At(image, KeyLeft(placement, 73) + 5, top + 22)), 40);
  // Edges on whole device pixels: the key's first column is the colour, the gap before it is not.
  const QRgb green = Rgb(KeyHighlightColor(kKeySounding));
  const int left = KeyLeft(placement, 67);
  EXPECT_EQ(image.pixel(left * ratio, (top + 60) * ratio), green);
  EXPECT_NE(image.pixel(left * ratio - 1, (top + 60) * ratio), green);
}

INSTANTIATE_TEST_SUITE_P(Ratios, KeyboardPicture, ::testing::Values(1, 2));

class PianoRollPicture : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ResetPieceGlobals();
    ResetSettingsState();
    ResetPlaybackState();
    ResetPianoRollState();
    auto piece = NewEmptyPiece(1);
    piece->endTime = 8000;
    piece->clickTrackHandle.clear();
    for (int i = 0; i <= 16; ++i) {
      ClickEntry c;
      c.time = i * 500;
      c.bar = static_cast<int16_t>(i / 4 + 1);
      c.beat = static_cast<int16_t>(i % 4 + 1);
      piece->clickTrackHandle.push_back(c);
    }
    auto note = [](int32_t start, int32_t end, int pitch) {
      StaffNote n;
      n.start = start;
      n.end = end;
      n.pitch = static_cast<uint8_t>(pitch);
      return n;
    };
    piece->staffHandle[0] = {note(1000, 2000, 60), note(1000, 2000, 30), note(3000, 3500, 20),
                             note(3000, 3500, 109)};
    piece->rehearsalPointsHandle = {2000};
    piece->loopStartPoint = 1000;
    piece->loopEndPoint = 4000;
    gPiece = std::move(piece);
    gGlobalSettings.keyboardLowestNote = 36;  // a 61-key keyboard
    gGlobalSettings.keyboardHighestNote = 96;
    gIncomingKeyPressed[64] = 1;
  }
  void TearDown() override {
    ResetPlaybackState();
    ResetPieceGlobals();
    ResetSettingsState();
    ResetPianoRollState();
  }
};

TEST_P(PianoRollPicture, NoteBarsKeysAndShading) {
  const int ratio = GetParam();
  const QSize size(1280, 800);
  PianoRollContent content;
  content.Resized(size);
  content.Setup();
  QImage image = Canvas(size, ratio);
  QPainter painter(&image);
  content.Paint(painter, QRect(QPoint(0, 0), size));
  painter.end();
  Save(image, "pianoroll-x" + std::to_string(ratio));

  const PianoRollGeometry& g = content.Geometry();
  const int left = g.keyboardLeft;
  const int mid = RollY(1500, 0, 30, g.rollBottom);
  // Inside the bar of C4, and inside the gray bar of the note below the MIDI keyboard (under the
  // shading, so only its grayness is certain).
  EXPECT_EQ(At(image, left + NoteColumnX(60) + 1, mid), qRgb(34, 66, 170));
  const QColor gray(At(image, left + NoteColumnX(30) + 1, mid));
  EXPECT_LT(std::abs(gray.red() - gray.blue()), 12);
  EXPECT_LT(gray.lightness(), 200);
  // Pitches 20 and 109 have no column: the roll beside the keyboard's ends stays empty there.
  const int above = RollY(3250, 0, 30, g.rollBottom);
  EXPECT_EQ(At(image, left + 34 + 3, above), At(image, left + 34 + 3, above - 40));
  // Shading: the same empty background is darker right of C7 and left of C2, not in between.
  const QColor plain(At(image, left + NoteColumnX(72) + 3, above));
  const QColor shadedRight(At(image, left + NoteColumnX(100) + 3, above));
  const QColor shadedLeft(At(image, left + NoteColumnX(24) + 3, above));
  EXPECT_GT(plain.lightness(), 240);
  EXPECT_LT(shadedRight.lightness(), plain.lightness() - 15);
  EXPECT_EQ(shadedLeft, shadedRight);
  // The key held on the MIDI keyboard is blue; the out-of-range keys are gray.
  const KeyboardPlacement placement = PianoRollKeyboardPlacement();
  const int keyTop = g.keyboardTop + KeyTop(placement);
  EXPECT_EQ(At(image, left + KeyLeft(placement, 64) + 7, keyTop + 60), Rgb(KeyHighlightColor(kKeyHeld)));
  EXPECT_EQ(At(image, left + KeyLeft(placement, 30) + 7, keyTop + 60),
            Rgb(KeyHighlightColor(kKeyOutOfRange)));
  EXPECT_EQ(At(image, left + KeyLeft(placement, 100) + 7, keyTop + 60),
            Rgb(KeyHighlightColor(kKeyOutOfRange)));
  // The bar's left edge falls on a device pixel boundary.
  const int x = (left + NoteColumnX(60)) * ratio;
  EXPECT_EQ(image.pixel(x, mid * ratio), qRgb(34, 66, 170));
  EXPECT_NE(image.pixel(x - 1, mid * ratio), qRgb(34, 66, 170));
}

TEST_P(PianoRollPicture, NothingButGridAndKeyboardWithoutAPiece) {
  const int ratio = GetParam();
  gPiece.reset();
  const QSize size(1000, 700);
  PianoRollContent content;
  content.Resized(size);
  QImage image = Canvas(size, ratio);
  QPainter painter(&image);
  content.Paint(painter, QRect(QPoint(0, 0), size));
  painter.end();
  const PianoRollGeometry& g = content.Geometry();
  const int y = (g.rollTop + g.rollBottom) / 2;
  EXPECT_GT(Lightness(At(image, g.keyboardLeft + NoteColumnX(60) + 3, y)), 240);
  EXPECT_LT(Lightness(At(image, g.keyboardLeft + kGridLeft, y)), 240) << "the grid's left double line";
}

INSTANTIATE_TEST_SUITE_P(Ratios, PianoRollPicture, ::testing::Values(1, 2));

}  // namespace

namespace {

// The notation view's keyboard with velocity meters and pedals: a full meter for velocity 127 and
// one segment for 1; the sustain pedal down in brass, a pedal never moved up in steel.
class NotationKeyboardPicture : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ResetSettingsState();
    ResetPlaybackState();
    gGlobalSettings.showVelocityMeters = true;
    gGlobalSettings.showPedals = true;
  }
  void TearDown() override {
    ResetPlaybackState();
    ResetSettingsState();
  }
};

TEST_P(NotationKeyboardPicture, MetersAndPedals) {
  const int ratio = GetParam();
  gIncomingKeyPressed[60] = 1;
  gIncomingKeyVelocity[60] = 127;
  gIncomingKeyPressed[62] = 1;
  gIncomingKeyVelocity[62] = 1;
  gIncomingControllerValue[64] = 127;
  KeyboardContent content;
  const QSize size(1000, KeyboardContent::PreferredHeight());
  content.Resized(size);
  QImage image = Canvas(size, ratio);
  QPainter painter(&image);
  content.Paint(painter, QRect(QPoint(0, 0), size));
  painter.end();
  Save(image, "notation-keyboard-x" + std::to_string(ratio));

  const QRect rect = content.KeyboardRect();
  const KeyboardPlacement placement = NotationKeyboardPlacement(true, true);
  const int meterBottom = rect.top() + kMeterTop + kMeterHeight - 2;        // inside the lowest segment
  const int meterTop = rect.top() + kMeterTop + kMeterHeight - 12 * 4 + 1;  // inside segment 12
  const int full = rect.left() + MeterLeft(placement, 60) + kMeterWidth / 2;
  const int one = rect.left() + MeterLeft(placement, 62) + kMeterWidth / 2;
  const QColor fullTop(At(image, full, meterTop)), fullBottom(At(image, full, meterBottom));
  const QColor oneTop(At(image, one, meterTop)), oneBottom(At(image, one, meterBottom));
  EXPECT_GT(fullTop.red(), 200) << "level 12 reaches the red top";
  EXPECT_GT(fullBottom.green(), 150);
  EXPECT_GT(oneBottom.green(), 150) << "level 1: the lowest segment";
  EXPECT_LT(oneTop.lightness(), 40) << "and nothing above it";
  EXPECT_LT(QColor(At(image, rect.left() + MeterLeft(placement, 64) + 3, meterBottom)).lightness(), 40)
      << "no meter over a key not held";

  const auto pedals = PedalLefts(placement);
  const int pedalMiddle = rect.top() + placement.pedalsTop + kPedalHeight / 2;
  const QColor soft(At(image, rect.left() + pedals[0] + kPedalWidth / 2 - 6, pedalMiddle));
  const QColor sustain(At(image, rect.left() + pedals[2] + kPedalWidth / 2 - 6, pedalMiddle + 8));
  EXPECT_LT(std::abs(soft.red() - soft.blue()), 20) << "steel: never received";
  EXPECT_GT(sustain.red() - sustain.blue(), 100) << "brass: fully down";
}

INSTANTIATE_TEST_SUITE_P(Ratios, NotationKeyboardPicture, ::testing::Values(1, 2));

}  // namespace
