// The views of the real program on a real X server, read back as pixels from the server itself: a
// key played into the soloist input through JACK lights its key on the on-screen keyboard under
// the notation while it is held, and goes dark after its note-off.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "JackTestClient.h"
#include "KeyboardPainter.h"
#include "RealWindowFixture.h"
#include "pianoroll/KeyStates.h"
#include "pianoroll/KeyboardGeometry.h"

// Last: Xlib defines macros (Status, Bool, None) that clash with Qt and GoogleTest.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

std::string Describe(Rgb c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// What the X server shows on its screen, read from the root window (no image files).
class ScreenReader {
 public:
  explicit ScreenReader(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
  ~ScreenReader() {
    if (display_) XCloseDisplay(display_);
  }
  ScreenReader(const ScreenReader&) = delete;
  ScreenReader& operator=(const ScreenReader&) = delete;

  bool ok() const { return display_ != nullptr; }
  int width() const { return DisplayWidth(display_, DefaultScreen(display_)); }
  int height() const { return DisplayHeight(display_, DefaultScreen(display_)); }

  // The colours of a rectangle of the screen, row by row; empty when it cannot be read.
  std::vector<Rgb> Read(int x, int y, int w, int h) const {
    std::vector<Rgb> out;
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(w),
                              static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!image) return out;
    out.reserve(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int row = 0; row < h; ++row)
      for (int column = 0; column < w; ++column) {
        const unsigned long pixel = XGetPixel(image, column, row);
        out.push_back({Channel(pixel, image->red_mask), Channel(pixel, image->green_mask),
                       Channel(pixel, image->blue_mask)});
      }
    XDestroyImage(image);
    return out;
  }
  Rgb Pixel(int x, int y) const {
    const auto one = Read(x, y, 1, 1);
    return one.empty() ? Rgb{-1, -1, -1} : one[0];
  }

 private:
  static int Channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    const unsigned long bits = mask >> shift;
    return static_cast<int>(((pixel >> shift) & bits) * 255 / bits);
  }

  Display* display_;
};

// Polls `condition` every 50 ms until it holds or `timeoutMs` has passed.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

Rgb ToRgb(const QColor& c) { return {c.red(), c.green(), c.blue()}; }

// The felt strip above the keys (two rows as wide as the 52 white keys) marks where the keyboard
// lies on the screen: returns the screen position of its left end on its upper row, or {-1, -1}.
std::pair<int, int> FindKeyboardFelt(const ScreenReader& screen) {
  const Rgb felt{150, 24, 30};
  const int w = screen.width(), h = screen.height();
  const auto pixels = screen.Read(0, 0, w, h);
  if (pixels.empty()) return {-1, -1};
  for (int y = 0; y + 1 < h; ++y) {
    int run = 0;
    for (int x = 0; x < w; ++x) {
      run = pixels[static_cast<size_t>(y * w + x)] == felt ? run + 1 : 0;
      if (run == 52 * kWhiteKeyStep && pixels[static_cast<size_t>((y + 1) * w + x)] == felt)
        return {x + 1 - run, y};
    }
  }
  return {-1, -1};
}

class ViewsWindow : public RealWindow {};

}  // namespace

TEST_F(ViewsWindow, AKeyPlayedIntoTheSoloistInputLightsWhileHeld) {
  JackTestClient player("svtest-views");
  ASSERT_TRUE(player.ok()) << "no JACK server " << (std::getenv("JACK_DEFAULT_SERVER") ?: "");
  ScreenReader screen(display);
  ASSERT_TRUE(screen.ok()) << "cannot open the X display " << display;
  const std::string piece = std::string(SONAVERDE_SOURCE_DIR) + "/examples/ode-to-joy.mid";
  startProgram({"--no-splash", "--log", folder + "/program.log", "--out", player.fullName() + ":in", "--in",
                player.fullName() + ":out", piece});
  ASSERT_FALSE(waitForLog("Window: the control strip at ").empty()) << ReadFile(folder + "/program.log");
  ASSERT_TRUE(WaitFor([&] { return player.connected(); }, 20000))
      << "the program connected no port to the test client\n"
      << ReadFile(folder + "/program.log");

  std::pair<int, int> felt{-1, -1};
  ASSERT_TRUE(WaitFor(
      [&] {
        felt = FindKeyboardFelt(screen);
        return felt.first >= 0;
      },
      20000))
      << "no on-screen keyboard found on the screen";

  // C7: no note of the piece, so nothing but the live key lights it. Its centre lies in the
  // white key's upper part whatever its notches.
  constexpr int kKey = 96;
  const KeyboardPlacement fromFelt{};  // the felt's left end is the first key's left edge
  const int keyX = felt.first + KeyLeft(fromFelt, kKey) + KeyWidth(kKey) / 2;
  const int keyY = felt.second + 2 + KeyHeight(kKey) / 2;
  const Rgb held = ToRgb(KeyHighlightColor(kKeyHeld));
  const Rgb before = screen.Pixel(keyX, keyY);
  ASSERT_NE(before, held) << "the key is lit before it is played";
  ASSERT_GT(before.r + before.g + before.b, 3 * 200)
      << "no white key at " << keyX << "," << keyY << ": " << Describe(before);

  player.send({0x90, kKey, 90});
  EXPECT_TRUE(WaitFor([&] { return screen.Pixel(keyX, keyY) == held; }, 10000))
      << "the held key shows " << Describe(screen.Pixel(keyX, keyY)) << ", not " << Describe(held);
  player.send({0x80, kKey, 0});
  EXPECT_TRUE(WaitFor([&] { return screen.Pixel(keyX, keyY) == before; }, 10000))
      << "the released key shows " << Describe(screen.Pixel(keyX, keyY)) << ", not " << Describe(before);
}
