/*
 * Places the strip's controls and converts between slider values, thumb pixels and read-out
 * numbers. setWidth caches the rectangles that the thumb, read-out and hit-test code reads, so a
 * new width must go through it first. A mouse x becomes a value through TrackFraction and then a
 * FromFraction function; the ThumbOffset functions go the other way. Tempo and fractions are 16.16
 * fixed point, with 0x10000 as 1.0, while a volume of 256 reads as 100 %.
 */
#include "StripGeometry.h"

#include <algorithm>
#include <cmath>

#include "platform/MacWinLib.h"

// The order is the button index used by the layout, the tool tips and the hit test. A gap widens
// the space after its button, so changing a width or gap moves the buttons that follow.
const std::array<StripButtonSpec, kNumberOfStripButtons>& StripButtons() {
  static const std::array<StripButtonSpec, kNumberOfStripButtons> buttons = {{
      {34, 0, "Rewind to the beginning. Double-click to jump the to beginning."},
      {31, 0, "Stop playback."},
      {31, 0, "Play && Follow: You play the music on the screen and Sonaverde follows."},
      {31, 6, "Fast Forward to the end. Double-click to jump the to end."},
      {31, 0, "Play File: Sonaverde plays all tracks and does not follow your playing."},
      {31, 0, "Play Back Performance: Sonaverde replays the last performance."},
      {33, 8, "Preview: Hear the MIDI file played at the current location."},
      {34, 0, "Engage/disengage Loop Mode."},
      {36, 0, "Turn on/off the metronome."},
      {36, 25, "Mute/unmute the accompaniment tracks."},
      {34, 0, "Set Sonaverde to follow the lower-staff. Sonaverde plays the upper-staff."},
      {32, 0, "Set Sonaverde to follow both the upper and lower-staff parts."},
      {33, 8, "Set Sonaverde to follow the upper-staff. Sonaverde plays the lower-staff."},
      {35, 0, "Engage Learn Mode."},
      {32, 0, "Engage Jam Mode."},
      {34, 10, "Engage Perform Mode."},
      {34, 0, "Show/hide the on-screen keyboard."},
      {32, 0, "Show/hide the mixer."},
      {35, 11, nullptr},
      {42, 20, "Open the General Display Preferences window."},
      {28, 0, "Display the previous page of music."},
      {27, 0, "Display the next page of music."},
  }};
  return buttons;
}

const char* StripToolTip(int tool) {
  switch (tool) {
    case 22:
      return "Drag the slider to change the current song location.";
    case 23:
      return "Drag the slider to change the relative volume of the accompaniment tracks.";
    case 24:
      return "Drag the slider to adjust the tempo.";
    case 25:
      return "Title of the currently loaded song.";
    default:
      // Null comes back both for an unknown number and for button 18, which has no tip.
      return tool >= 0 && tool < kNumberOfStripButtons ? StripButtons()[tool].toolTip : nullptr;
  }
}

void StripLayout::setWidth(int width) {
  width_ = width;
  const auto& specs = StripButtons();
  // Lays all buttons out from the left first; the right-hand group is moved afterwards.
  int x = 7;
  for (int i = 0; i < kNumberOfStripButtons; ++i) {
    buttons_[i] = {x, 5, x + specs[i].width, 5 + 36};
    x += specs[i].width + specs[i].gapAfter;
  }
  // Buttons 16-21 sit at the right edge: button 21 ends 7 pixels before W.
  const int shift = (width - 7) - buttons_[21].right;
  for (int i = 16; i < kNumberOfStripButtons; ++i) {
    buttons_[i].left += shift;
    buttons_[i].right += shift;
  }
  tracks_[kLocationSlider] = {12, 53, 453, 73};
  // Volume and tempo keep a fixed distance from the right edge, while the location track stays at
  // the left whatever the width.
  tracks_[kVolumeSlider] = {width - 257, 78, width - 130, 98};
  tracks_[kTempoSlider] = {width - 257, 53, width - 130, 73};
}

StripRect StripLayout::thumb(int slider, int offset) const {
  const StripRect& t = tracks_[slider];
  return {t.left + offset, t.top, t.left + offset + kThumbWidth, t.top + kThumbHeight};
}

StripRect StripLayout::volumeReadout() const {
  const StripRect& t = tracks_[kVolumeSlider];
  return {t.right + 3, t.top, t.right + 52, t.bottom};
}
StripRect StripLayout::tempoReadout() const {
  const StripRect& t = tracks_[kTempoSlider];
  return {t.right + 3, t.top, t.right + 52, t.bottom};
}
StripRect StripLayout::bpmReadout() const {
  const StripRect& t = tracks_[kTempoSlider];
  // Starts where the tempo read-out ends, so the two share an edge without overlapping.
  return {t.right + 52, t.top, width_ - 2, t.bottom};
}

int LocationThumbOffset(int32_t endTime, int32_t position, int trackWidth) {
  if (endTime <= 0) return 0;
  const int64_t travel = trackWidth - kThumbWidth;
  const int64_t p = std::clamp<int64_t>(position, 0, endTime);
  // Adding half the end time rounds to the nearest pixel. On the 441-pixel track the travel is
  // 416, so position 500 of 1000 gives (500 + 208000) / 1000 = 208.
  return static_cast<int>((endTime / 2 + travel * p) / endTime);
}

int VolumeThumbOffset(int32_t volume, int trackWidth) {
  const int32_t v = std::clamp<int32_t>(volume, 0, 512);
  // Adding 256, half the divisor, rounds. A 127-pixel track has a travel of 102, so volume 256
  // gives 26368 / 512 = 51.
  return ((trackWidth - kThumbWidth) * v + 256) / 512;
}

int TempoThumbOffset(int32_t tempo, int trackWidth) {
  const int64_t t = std::clamp<int64_t>(tempo, 0, 0x20000);
  // Shifting by 17 divides by 0x20000, the tempo at the right end; the product is 64-bit because t
  // is.
  return static_cast<int>(((trackWidth - kThumbWidth) * t + 0x10000) >> 17);
}

int32_t TrackFraction(const StripRect& track, int x) {
  // Subtracting half a thumb puts the thumb's centre under the mouse. On a 127-pixel track, x =
  // left + 63 gives 51 / 102, or 0x8000. Clicks within half a thumb of either end are clamped to
  // that end.
  const int32_t f = winFixDiv(x - track.left - kThumbWidth / 2, track.width() - kThumbWidth);
  return std::clamp<int32_t>(f, 0, 0x10000);
}

int32_t LocationFromFraction(int32_t endTime, int32_t fraction) { return winFixMul(endTime, fraction); }
int32_t VolumeFromFraction(int32_t fraction) { return winFixMul(512, fraction); }
// The left end never yields a zero tempo. 328 is the smallest value that TempoPercent rounds up to
// 1.
int32_t TempoFromFraction(int32_t fraction) { return fraction == 0 ? 328 : winFixMul(0x20000, fraction); }

int VolumePercent(int32_t volume) { return (volume * 100 + 128) >> 8; }
int TempoPercent(int32_t tempo) { return static_cast<int>((int64_t{tempo} * 100 + 0x8000) >> 16); }

int BeatsPerMinute(const std::vector<ClickEntry>& clicks, int32_t beatIndex, int32_t tempo,
                   double markerTempo) {
  const int32_t n = static_cast<int32_t>(clicks.size());
  if (n < 2) return -1;
  // Three beats around the current one: from the beat before it to two after it. A short grid
  // cannot give three, so the span shrinks to what lies inside it.
  int32_t first, last;
  if (n >= 4) {
    // The bounds keep both j - 1 and j + 2 inside the grid: with n = 4, j can only be 1, giving
    // entries 0 to 3.
    const int32_t j = std::clamp<int32_t>(beatIndex, 1, n - 3);
    first = j - 1;
    last = j + 2;
  } else {
    first = 0;
    last = n - 1;
  }
  const double minutes = (clicks[last].time - clicks[first].time) / 60000.0;
  // Entries at the same time, or running backwards, would otherwise divide by zero or give a
  // negative rate.
  if (minutes <= 0) return -1;
  const double beats = last - first;
  // Three beats over 1500 ms are 3 / 0.025 = 120; a tempo of 0x8000 with a marker of 1.0 halves
  // that to 60.
  return static_cast<int>(std::trunc(beats / minutes * tempo / 65536.0 * markerTempo + 0.5));
}

StripHit HitTestStrip(const StripLayout& layout, const std::array<int, kNumberOfSliders>& thumbOffsets, int x,
                      int y) {
  for (int i = 0; i < kNumberOfStripButtons; ++i)
    if (layout.button(i).contains(x, y)) return {StripHit::kButton, i};
  if (layout.title().contains(x, y)) return {StripHit::kTitle, -1};
  if (layout.counter().contains(x, y)) return {StripHit::kCounter, -1};
  for (int k = 0; k < kNumberOfSliders; ++k) {
    // The thumb lies on its own track, so it must be tested first or the track would claim each
    // press on it.
    if (layout.thumb(k, thumbOffsets[k]).contains(x, y)) return {StripHit::kThumb, k};
    if (layout.track(k).contains(x, y)) return {StripHit::kTrack, k};
  }
  return {};
}
