// Bars, beats and beat ticks over a piece's beat grid (`clickTrackHandle`, one entry per beat).
// A beat tick is 1/24 of a beat of the grid, whatever the meter. Beat indexes are int32 here (the
// grid of a very long piece can hold more than 32767 beats); StaffNote keeps its 16-bit field.
// Used on the user-interface thread and by the loader; nothing here allocates.
#pragma once

#include <cstdint>
#include <vector>

#include "piece/Piece.h"

// A quantized position: a beat index into the click track plus beat ticks 0..23.
struct BeatPosition {
  int32_t beat = 0;
  int32_t ticks = 0;
};

// Index of the last click at or before `time`, or -1 when the piece is null, the time is negative
// or past the piece's endTime (or the piece has no grid).
int32_t TimeToBeat(const Piece* piece, int32_t time);

// Music time of the click with internal bar `bar` and beat `beat`, or -1 (bar or beat below 1, or
// no such click). A null piece means the open piece (gPiece); none open gives -1.
int32_t BarBeatToTime(const Piece* piece, int32_t bar, int32_t beat);

// Music time `ticks` 24ths into beat `beatIndex`: t0 + ((t1 - t0) x ticks + 12) / 24. The last
// grid entry has no following beat: it gives its own time (the end of the piece). An index outside
// the grid gives -1.
int32_t BeatTicksToTime(const std::vector<ClickEntry>& clicks, int32_t beatIndex, int32_t ticks);

// The quantized position of `time` on the notation grid of `track` (-1: the first display track),
// searching from the click `startIndex`. Times outside the grid are clamped into it.
BeatPosition TimeToBeatsTicks(const Piece& piece, int32_t track, int32_t time, int32_t startIndex);

// The beat-note exponent (2 = quarter note) of the meter in effect at `time`; 2 without one.
int BeatExponentAt(const Piece& piece, int32_t time);

// The grid a Quantization marker puts in force for `track` at `time`.
struct GridChoice {
  int tuplet;
  int resolution;
};
GridChoice QuantizationInEffect(const Piece& piece, int32_t track, int32_t time);

// While one of these lives, QuantizationInEffect answers for `piece` from an index of its
// Quantization regions (binary searches) instead of walking the marker list for every time: for
// runs that quantize a whole track. The marker list must not change meanwhile. Per thread; scopes
// nest (the innermost one counts).
class QuantizationLookupScope {
 public:
  explicit QuantizationLookupScope(const Piece& piece);
  ~QuantizationLookupScope();
  QuantizationLookupScope(const QuantizationLookupScope&) = delete;
  QuantizationLookupScope& operator=(const QuantizationLookupScope&) = delete;

  struct Index;

 private:
  Index* index_;
  Index* previous_;
};

// -1 stands for the piece's first display track.
int32_t ResolveTrack(const Piece& piece, int32_t track);

// Bar numbers as the program shows them: barNumbering is the number of the first bar.
int32_t DisplayBarNumber(const Piece& piece, int32_t bar);
int32_t InternalBarNumber(const Piece& piece, int32_t displayedBar);

// The click a location display shows for `time`: TimeToBeat, with the last click (the closing
// downbeat) and anything past the end shown as the next-to-last click. -1 for a negative time.
int32_t DisplayClickIndex(const Piece& piece, int32_t time);

// Set this Measure as "Measure 1" at a single position: the bar holding `time` displays as 1.
// Marks the piece's settings as changed. False when the piece has no usable grid.
bool SetMeasureOneAt(Piece& piece, int32_t time);
