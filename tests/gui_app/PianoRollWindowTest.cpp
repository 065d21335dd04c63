// The piano roll in its window: a key pressed on the MIDI keyboard is lit in a picture of the
// window taken while it is held, and dark again after it is released; Page Up moves the position.
#include <QImage>

#include "GuiFixture.h"
#include "KeyboardPainter.h"
#include "PianoRollContent.h"
#include "StripGeometry.h"

namespace {

class PianoRollWindowTest : public GuiTest {
 protected:
  PianoRollContent* pianoRoll() {
    return dynamic_cast<PianoRollContent*>(gWindow[1] ? gWindow[1]->viewArea()->content() : nullptr);
  }
  // The colour in the middle of a white key's lower part, in the window's view area.
  QRgb keyColour(const QImage& picture, int note) {
    const PianoRollContent& content = *pianoRoll();
    const KeyboardPlacement placement = PianoRollKeyboardPlacement();
    const int x = content.Geometry().keyboardLeft + KeyLeft(placement, note) + 7;
    const int y = content.Geometry().keyboardTop + KeyTop(placement) + 60 - kStripHeight;
    const int ratio = static_cast<int>(picture.devicePixelRatio());
    return picture.pixel(x * ratio, y * ratio);
  }
};

TEST_F(PianoRollWindowTest, AKeyHeldOnTheMidiKeyboardIsLitWhileHeld) {
  ASSERT_NE(pianoRoll(), nullptr);
  ASSERT_EQ(ConnectMidiPort("Keyboard", false, kSoloistInput), 0);
  ASSERT_EQ(OpenTheFile(smallPiece()), 0);
  DoViewsMenu(2);
  MainWindow* window = gWindow[1];
  window->resize(1280, 900);
  window->show();
  QApplication::processEvents();

  backend->inject("Keyboard", {0x90, 72, 100}, static_cast<int32_t>(clock->now()) + 2);
  RunIdleLoopFor(5);
  QImage held = window->viewArea()->grab().toImage();
  EXPECT_EQ(keyColour(held, 72), KeyHighlightColor(kKeyHeld).rgb());
  EXPECT_NE(keyColour(held, 74), KeyHighlightColor(kKeyHeld).rgb());

  backend->inject("Keyboard", {0x80, 72, 0}, static_cast<int32_t>(clock->now()) + 2);
  RunIdleLoopFor(5);
  QImage released = window->viewArea()->grab().toImage();
  EXPECT_EQ(keyColour(released, 72), keyColour(released, 74)) << "a plain white key again";
}

TEST_F(PianoRollWindowTest, PageUpMovesOneRollHeightAhead) {
  ASSERT_EQ(OpenTheFile(smallPiece("long.mid", 40)), 0);
  DoViewsMenu(2);
  gWindow[1]->resize(1280, 900);
  gWindow[1]->show();
  QApplication::processEvents();
  RunIdleLoopFor(2);
  const PianoRollGeometry g = pianoRoll()->Geometry();
  const int32_t expected = RollTime(kPianoRollTopBarY, gPianoRollState.baseTime, 30, g.rollBottom);
  ASSERT_TRUE(HandleKeyDown(Qt::Key_PageUp, Qt::NoModifier, false));
  EXPECT_EQ(gMusicTime.load(), expected);
  RunIdleLoopFor(2);
  EXPECT_LE(gPianoRollState.baseTime, expected);
  EXPECT_GT(gPianoRollState.baseTime, expected - 30) << "the roll followed";
}

}  // namespace
