// The piano roll as plain records: where its keyboard, roll and grid lie in a window of a given
// size, the key column of each pitch, the mapping between music time and y, and, for one frame,
// the beat lines, note bars, markers and range shading the drawing paints. All positions are
// logical pixels in the window's client area. No Qt; the view in src/gui/views only draws these.
#pragma once

#include <cstdint>
#include <vector>

#include "piece/Piece.h"

constexpr int kPianoRollHeaderBottom = 106;  // the control strip above
constexpr int kPianoRollTopBarY = 116;       // the top bar, where the vertical grid begins
constexpr int kPianoRollTopBarHeight = 13;
constexpr int kPianoRollRollTop = 129;
constexpr int kPianoRollKeyboardWidth = 892;
constexpr int kNoteBarWidth = 7;
constexpr int kSideStripPeriod = 150;  // the side strips repeat every 150 pixels from the roll's top
constexpr int kSideStripRightInset = 33;

// Offsets from the keyboard's left edge.
constexpr int kGridLeft = 30;                    // the double line at the left edge, 30 to 33
constexpr int kGridRight = 861;                  // the closing double line, 861 and 862
constexpr int kBeatLineLeft = 32;                // beat lines run from here ...
constexpr int kBeatLineRightInset = 34;          // ... to this far inside the keyboard's right edge
constexpr int kMarkerLeft = kGridRight + 2 + 5;  // markers start 5 pixels right of the grid

struct PianoRollGeometry {
  int clientWidth = 0;
  int clientHeight = 0;
  int keyboardLeft = 0;  // the keyboard rectangle: 892 wide, centred; its bottom 37 above the window's
  int keyboardRight = 0;
  int keyboardTop = 0;
  int keyboardBottom = 0;
  int rollTop = kPianoRollRollTop;  // the roll: keyboard's left to right, y 129 to the keyboard's top
  int rollBottom = 0;
};
PianoRollGeometry PianoRollGeometryFor(int clientWidth, int clientHeight);

// The x of a pitch's note bar from the keyboard's left edge, or -1 for a pitch without a key.
int NoteColumnX(int note);

// The three scales ("Piano-Roll Scale": small, medium, large): milliseconds per pixel, the step
// between markers at the same time, and how far a marker sits above its time's y. An index outside
// 0..2 is taken as the small scale.
int ScaleMsPerPixel(int scale);
int MarkerStackStep(int scale);
int MarkerRaise(int scale);

// y of music time t when the roll's bottom shows `base`, and the time at a y.
int RollY(int32_t t, int32_t base, int msPerPixel, int rollBottom);
int32_t RollTime(int y, int32_t base, int msPerPixel, int rollBottom);

// The fixed vertical grid: x from the keyboard's left edge and which pen draws it.
enum class GridPen : uint8_t { Center, Middle, Edge };
struct GridLine {
  int x = 0;
  GridPen pen = GridPen::Center;
};
const std::vector<GridLine>& VerticalGridLines();

struct BeatLine {
  int y = 0;
  bool downbeat = false;
  int barNumber = 0;  // the bar number shown (the piece's first bar number + bar - 1)
};

enum class NoteBarKind : uint8_t { Short, ThreePixels, Capped };
struct NoteBar {
  int x = 0;                  // left edge, from the keyboard's left
  int top = 0;                // first row
  int bottom = 0;             // last row (inclusive)
  bool outsideRange = false;  // outside the MIDI keyboard's range: the gray set
  NoteBarKind kind() const;
};

enum class RollMarkerKind : uint8_t { Rehearsal, SpecialSignal, RestoreTempo, LoopBegin, LoopEnd };
struct RollMarker {
  RollMarkerKind kind = RollMarkerKind::Rehearsal;
  int32_t time = 0;
  int x = 0;          // from the keyboard's left
  int y = 0;          // top of the glyph
  char letter = 'A';  // rehearsal letter
};

// What decides the markers and the gray notes, from the settings and the transport.
struct PianoRollOptions {
  int scale = 0;  // pianoRollScale
  bool showPerformanceMarkers = true;
  bool showLoopPoints = true;
  int lowestNote = 21;  // the user's MIDI keyboard
  int highestNote = 108;
  bool playAndFollow = false;  // gAction == PlayingSmart
  int followingMode = 2;
  bool performObserveMarkers = true;
  bool jamObserveMarkers = true;
  bool specialSignalDefined = false;
  bool loopOn = false;
};

// The columns painted translucent light gray because the MIDI keyboard does not reach them:
// [left, right) from the keyboard's left, y from the top bar to the keyboard's top.
struct RangeShading {
  int left = 0;
  int right = 0;
};

struct PianoRollFrame {
  std::vector<BeatLine> beatLines;
  std::vector<NoteBar> noteBars;
  std::vector<RollMarker> markers;
  std::vector<RangeShading> shading;
  bool barNumbersOnRight = false;  // only when neither markers nor loop points are shown
};

// One frame of the roll with `base` at its bottom. `clickIndex` is the roll's cached beat index,
// kept from frame to frame (reset here when out of range). Without a piece only the shading.
PianoRollFrame LayOutPianoRoll(const Piece* piece, const PianoRollGeometry& geometry, int32_t base,
                               const PianoRollOptions& options, int32_t& clickIndex);

// The music time under a point of the roll (x within the keyboard's width, y from the top bar to
// the keyboard's top), or -1 (also without a piece).
int32_t FindTimeFromPianoRollClick(const Piece* piece, const PianoRollGeometry& geometry, int32_t base,
                                   int msPerPixel, int x, int y);

// Where Page Up and Page Down move the music time (one roll height ahead or back, within the
// piece), or -1 when that is the base time and nothing is to be done.
int32_t PianoRollPageAheadTime(const Piece& piece, const PianoRollGeometry& geometry, int32_t base,
                               int msPerPixel);
int32_t PianoRollPageBackTime(const PianoRollGeometry& geometry, int32_t base, int msPerPixel);

// Scrolling: whole pixels the roll moves down for the music time t (negative: up).
int32_t PianoRollScrollSteps(int32_t t, int32_t base, int msPerPixel);
