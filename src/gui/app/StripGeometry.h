// The control strip's geometry and arithmetic, without Qt: where each button, slider, read-out and
// the title lie for a strip width, how a slider's value maps to its thumb and back, the read-outs'
// numbers and the hit test. StripWidget draws and tracks the mouse from these.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "MenuStates.h"
#include "piece/Piece.h"

constexpr int kStripHeight = 106;
constexpr int kThumbWidth = 25;
constexpr int kThumbHeight = 20;
constexpr int kNumberOfSliders = 3;
enum Slider : int { kLocationSlider = 0, kVolumeSlider = 1, kTempoSlider = 2 };

struct StripRect {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool operator==(const StripRect&) const = default;
};

struct StripButtonSpec {
  int width;
  int gapAfter;
  const char* toolTip;  // null: none
};
const std::array<StripButtonSpec, kNumberOfStripButtons>& StripButtons();
// Tool tips of the sliders (22-24) and the title (25).
const char* StripToolTip(int tool);

class StripLayout {
 public:
  explicit StripLayout(int width = 945) { setWidth(width); }
  // Recomputes the cached positions for a new strip width (W, the strip's right edge).
  void setWidth(int width);
  int width() const { return width_; }

  const StripRect& button(int i) const { return buttons_[i]; }
  const StripRect& track(int slider) const { return tracks_[slider]; }
  StripRect thumb(int slider, int offset) const;
  StripRect title() const { return {18, 81, 455, 104}; }
  // The bar and beat counter (both numbers and the between-beats mark).
  StripRect counter() const { return {553 - 4 * 13 - 13, 73, 600 + 14, 73 + 19}; }
  StripRect volumeReadout() const;
  StripRect tempoReadout() const;
  StripRect bpmReadout() const;

 private:
  int width_ = 0;
  std::array<StripRect, kNumberOfStripButtons> buttons_{};
  std::array<StripRect, kNumberOfSliders> tracks_{};
};

// Slider value to thumb offset (pixels from the track's left). The location uses 64-bit arithmetic,
// so a long piece cannot overflow it; an empty piece keeps the thumb at the left.
int LocationThumbOffset(int32_t endTime, int32_t position, int trackWidth);
int VolumeThumbOffset(int32_t volume, int trackWidth);  // volume 0..512
int TempoThumbOffset(int32_t tempo, int trackWidth);    // 16.16, 0..2.0 shown
// A click on a track at x: the 16.16 fraction of the travel, 0..0x10000.
int32_t TrackFraction(const StripRect& track, int x);
// The values a fraction stands for.
int32_t LocationFromFraction(int32_t endTime, int32_t fraction);
int32_t VolumeFromFraction(int32_t fraction);
int32_t TempoFromFraction(int32_t fraction);  // 0 becomes 328 (about 1 %)

// Read-outs.
int VolumePercent(int32_t volume);
int TempoPercent(int32_t tempo);
// Beats per minute over the three beats around the position, scaled by the tempo factor and the
// tempo marker in force; -1 when the grid has fewer than two entries. A grid of fewer than four
// entries uses the beats it has.
int BeatsPerMinute(const std::vector<ClickEntry>& clicks, int32_t beatIndex, int32_t tempo,
                   double markerTempo);

// What lies under a point, in the order the strip tests it.
struct StripHit {
  enum Kind { kNothing, kButton, kTitle, kCounter, kThumb, kTrack } kind = kNothing;
  int index = -1;  // the button or slider
};
StripHit HitTestStrip(const StripLayout& layout, const std::array<int, kNumberOfSliders>& thumbOffsets, int x,
                      int y);
