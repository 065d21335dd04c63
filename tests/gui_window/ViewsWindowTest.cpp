// The views of the real program on a real X server, read back as pixels from the server itself: a
// key played into the soloist input through JACK lights its key on the on-screen keyboard under
// the notation while it is held, and goes dark after its note-off; a click on a note of the
// notation moves the location there, and during Play File the tinted bar is the bar playing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "JackTestClient.h"
#include "KeyboardPainter.h"
#include "NotationPainter.h"
#include "RealWindowFixture.h"
#include "notation/NotationPaging.h"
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

// The notation the program lays out for a window `width` pixels wide, from sonaverde-cli, in the
// medium size that the program's first settings choose for the test's 1280 x 900 screen. Its
// places count from the client area's top left, where the strip begins.
nlohmann::json NotationLayoutFor(const std::string& piece, int width) {
  const std::string command =
      std::string(SONAVERDE_CLI) + " notation '" + piece + "' --size medium --width " + std::to_string(width);
  std::string text;
  if (FILE* out = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
    pclose(out);
  }
  return nlohmann::json::parse(text, nullptr, false);
}

// The first staff line below `fromY` that runs dark through the columns [left, right): its screen
// row, or -1.
int FindStaffLine(const ScreenReader& screen, int left, int right, int fromY) {
  const int h = screen.height() - fromY, w = right - left;
  const auto pixels = screen.Read(left, fromY, w, h);
  if (pixels.empty()) return -1;
  for (int y = 0; y < h; ++y) {
    int dark = 0;
    for (int x = 0; x < w; ++x) {
      const Rgb c = pixels[static_cast<size_t>(y * w + x)];
      if (c.r + c.g + c.b < 3 * 128) ++dark;
    }
    if (dark * 10 >= w * 9) return fromY + y;
  }
  return -1;
}

class ViewsWindow : public RealWindow {
 protected:
  // Starts the program on `piece`, connected both ways to `client`, and waits for its strip.
  void startConnected(const JackTestClient& client, const std::string& piece) {
    startProgram({"--no-splash", "--log", folder + "/program.log", "--out", client.fullName() + ":in", "--in",
                  client.fullName() + ":out", piece});
    const std::string where = waitForLog("Window: the control strip at ");
    ASSERT_FALSE(where.empty()) << ReadFile(folder + "/program.log");
    ASSERT_EQ(std::sscanf(where.c_str() + where.find(" at ") + 4, "%d,%d on the screen, %d wide", &stripX,
                          &stripY, &stripWidth),
              3)
        << where;
    ASSERT_TRUE(WaitFor([&] { return client.connected(); }, 20000))
        << "the program connected no port to the test client\n"
        << ReadFile(folder + "/program.log");
  }
  int stripX = 0, stripY = 0, stripWidth = 0;
};

}  // namespace

TEST_F(ViewsWindow, AKeyPlayedIntoTheSoloistInputLightsWhileHeld) {
  JackTestClient player("svtest-views");
  ASSERT_TRUE(player.ok()) << "no JACK server " << (std::getenv("JACK_DEFAULT_SERVER") ?: "");
  ScreenReader screen(display);
  ASSERT_TRUE(screen.ok()) << "cannot open the X display " << display;
  const std::string piece = std::string(SONAVERDE_SOURCE_DIR) + "/examples/ode-to-joy.mid";
  startConnected(player, piece);
  if (HasFatalFailure()) return;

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

TEST_F(ViewsWindow, AClickOnANoteLocatesAndPlayFileTintsTheBarPlaying) {
  JackTestClient recorder("svtest-views");
  ASSERT_TRUE(recorder.ok()) << "no JACK server " << (std::getenv("JACK_DEFAULT_SERVER") ?: "");
  ScreenReader screen(display);
  ASSERT_TRUE(screen.ok()) << "cannot open the X display " << display;
  const std::string piece = std::string(SONAVERDE_SOURCE_DIR) + "/examples/ode-to-joy.mid";
  startConnected(recorder, piece);
  if (HasFatalFailure()) return;

  // The view lies under the strip, as wide as it; its layout is the one sonaverde-cli prints for
  // that width. The first line's staff is found on the screen below the strip.
  const nlohmann::json layout = NotationLayoutFor(piece, stripWidth);
  ASSERT_FALSE(layout.is_discarded()) << "sonaverde-cli notation printed no JSON";
  const int leftMargin = layout["leftMargin"], lineWidth = layout["lineWidth"];
  const int lineDistance = layout["vertical"]["lineDistance"];
  const nlohmann::json& bars = layout["lines"][0]["bars"];
  ASSERT_GE(bars.size(), 4u);
  int staffTop = -1;
  ASSERT_TRUE(WaitFor(
      [&] {
        staffTop = FindStaffLine(screen, stripX + leftMargin + 4, stripX + leftMargin + lineWidth - 4,
                                 stripY + kNotationHeaderBottom);
        return staffTop >= 0;
      },
      20000))
      << "no staff line found on the screen";

  // The second chord of the third bar: a place that neither the start nor a bar's start is.
  const nlohmann::json* note = nullptr;
  for (const nlohmann::json& e : bars[2]["events"])
    if (e["kind"] == "chord" && e["time"] != bars[2]["time"] && !note) note = &e;
  ASSERT_NE(note, nullptr);
  const int noteTime = (*note)["time"];
  click(stripX + (*note)["x"].get<int>() + (*note)["width"].get<int>() / 2, staffTop + 2 * lineDistance);

  // Play File starts from the location the click set.
  click(stripX + kPlayFileX, stripY + kButtonY);
  const std::string started = waitForLog("Play File: musictime = ", 10000);
  ASSERT_FALSE(started.empty()) << ReadFile(folder + "/program.log");
  EXPECT_EQ(started.substr(started.find(" = ") + 3), std::to_string(noteTime));

  // Which bars of the first line show the tint, read in the free band above the staff.
  const Rgb tint = ToRgb(gNotationLightGrayColor);
  auto tintedBars = [&] {
    std::vector<int> tinted;
    for (size_t b = 0; b < bars.size(); ++b) {
      const int x0 = bars[b]["x0"], x1 = bars[b]["x1"];
      const auto row = screen.Read(stripX + x0 + 2, staffTop - 4, x1 - x0 - 4, 1);
      const auto count = std::count(row.begin(), row.end(), tint);
      if (!row.empty() && count * 2 > static_cast<long>(row.size())) tinted.push_back(static_cast<int>(b));
    }
    return tinted;
  };
  std::vector<int> seen;
  EXPECT_TRUE(WaitFor(
      [&] {
        seen = tintedBars();
        return seen == std::vector<int>{2};
      },
      5000))
      << "tinted bars: " << ::testing::PrintToString(seen) << ", not the third bar, where the music starts";
  // The bar lasts 2.4 s; the tint moves on to the next bar as the music reaches it.
  EXPECT_TRUE(WaitFor(
      [&] {
        seen = tintedBars();
        return seen == std::vector<int>{3};
      },
      10000))
      << "tinted bars: " << ::testing::PrintToString(seen) << ", not the fourth bar, where the music went on";
  click(stripX + kStopX, stripY + kButtonY);
  EXPECT_FALSE(waitForLog("Stop: action was PlayingDumb", 10000).empty());
}
