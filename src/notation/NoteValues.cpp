#include "notation/NoteValues.h"

#include <algorithm>

#include "notation/NoteValueTables.h"

namespace {

enum class Grid { WithinBeat, Triplet, Beats };

bool IsTripletTicks(int ticks) { return ticks == 4 || ticks == 8 || ticks == 16 || ticks == 20; }

int ClampCode(int code) { return std::clamp(code, 1, 7); }

int TicksOf(const TableValue& value, Grid grid) {
  const int units = TableValueQuarterUnits(value);
  switch (grid) {
    case Grid::WithinBeat:
      return units * 3 / 4;
    case Grid::Triplet:
      return units;
    case Grid::Beats:
      return units * 6;
  }
  return 0;
}

int CodeOf(const TableValue& value, Grid grid, int exponent) {
  switch (grid) {
    case Grid::WithinBeat:
      return ClampCode(value.code + 3 - exponent);
    case Grid::Triplet:
      return ClampCode(value.code + 4 - exponent);
    case Grid::Beats:
      return ClampCode(value.code + 6 - exponent);
  }
  return 1;
}

// Appends values at a running position (beat, tick) and keeps that position.
class ValueWriter {
 public:
  ValueWriter(const NotationMeter& meter, int beat, int tick) : meter_(meter), beat_(beat), tick_(tick) {}

  void Emit(int code, int dots, bool triplet, int lengthTicks) {
    values_.push_back({beat_, tick_, ClampCode(code), dots, triplet, lengthTicks});
    Advance(lengthTicks);
  }

  // The values of one table cell, when they add up to `expected` ticks; otherwise (a position off
  // the table's grid, as mixed duplet and triplet quantization can give) the plainest values that do.
  void EmitCell(uint8_t cell, Grid grid, int expected, int secondDots = -1) {
    const TableCell decoded = DecodeTableCell(cell);
    TableValue second = decoded.second;
    if (secondDots >= 0) second.dots = secondDots;
    if (TicksOf(decoded.first, grid) + TicksOf(second, grid) == expected && expected > 0) {
      for (const TableValue& value : {decoded.first, second}) {
        if (value.code == 0) continue;
        Emit(CodeOf(value, grid, meter_.exponent), value.dots, grid == Grid::Triplet, TicksOf(value, grid));
      }
      return;
    }
    EmitPlain(expected);
  }

  // Greedy values for a length inside one beat or from a beat on.
  void EmitPlain(int lengthTicks) {
    while (lengthTicks > 0) {
      if (lengthTicks >= 24) {
        const int beats = std::min(lengthTicks / 24, 4);
        const int c = beats >= 4 ? 3 : beats >= 2 ? 2 : 1;
        const int length = 24 << (c - 1);
        Emit(c + 6 - meter_.exponent, 0, false, length);
        lengthTicks -= length;
        continue;
      }
      static constexpr struct {
        int ticks, c;
        bool triplet;
      } kSteps[] = {{16, 3, true}, {12, 3, false}, {8, 2, true}, {6, 2, false}, {4, 1, true}, {3, 1, false}};
      bool emitted = false;
      for (const auto& step : kSteps) {
        if (step.ticks <= lengthTicks) {
          Emit(step.c + (step.triplet ? 4 : 3) - meter_.exponent, 0, step.triplet, step.ticks);
          lengthTicks -= step.ticks;
          emitted = true;
          break;
        }
      }
      if (!emitted) {  // one or two ticks: the shortest value, standing for what is left
        Emit(1, 0, false, lengthTicks);
        lengthTicks = 0;
      }
    }
  }

  int beat() const { return beat_; }
  int tick() const { return tick_; }
  std::vector<NotatedValue> Take() { return std::move(values_); }

 private:
  void Advance(int ticks) {
    tick_ += ticks;
    beat_ += tick_ / 24;
    tick_ %= 24;
  }

  const NotationMeter& meter_;
  int beat_, tick_;
  std::vector<NotatedValue> values_;
};

// The part of a length that reaches the next beat, from an off-beat position.
void EmitToNextBeat(ValueWriter& out, int part) {
  const int tick = out.tick();
  const int d = 24 - tick;
  const bool triplet = IsTripletTicks(part % 24) || IsTripletTicks(d);
  if (triplet && tick % 4 == 0 && part % 4 == 0) {
    out.EmitCell(kWithinBeatTriplets[tick / 4][part / 4], Grid::Triplet, part);
  } else if (!triplet && tick % 3 == 0 && part % 3 == 0) {
    out.EmitCell(kWithinBeatValues[tick / 3][part / 3], Grid::WithinBeat, part);
  } else {
    out.EmitPlain(part);
  }
}

// Ticks shorter than a beat, on the beat.
void EmitTicksOnBeat(ValueWriter& out, int ticks) {
  if (ticks <= 0) return;
  if (IsTripletTicks(ticks)) {
    out.EmitCell(kWithinBeatTriplets[0][ticks / 4], Grid::Triplet, ticks);
  } else if (ticks % 3 == 0) {
    out.EmitCell(kWithinBeatValues[0][ticks / 3], Grid::WithinBeat, ticks);
  } else {
    out.EmitPlain(ticks);
  }
}

// A beat-table cell for `beats` beats; when its second value is a single beat and only 12 or 18
// ticks follow, that value takes them as its dot or dots. Returns the ticks used up that way.
int EmitBeatCell(ValueWriter& out, uint8_t cell, int beats, int ticksAfter) {
  const TableCell decoded = DecodeTableCell(cell);
  if (decoded.second.code == 1 && decoded.second.dots == 0 && (ticksAfter == 12 || ticksAfter == 18)) {
    out.EmitCell(cell, Grid::Beats, beats * 24 + ticksAfter, ticksAfter == 12 ? 1 : 2);
    return ticksAfter;
  }
  out.EmitCell(cell, Grid::Beats, beats * 24);
  return 0;
}

}  // namespace

int NotatedLengthTicks(int code, int dots, bool triplet, int exponent) {
  // Code 7 - e is one beat (24 ticks); each code below halves it. In 1/4 ticks to keep the halves.
  const int shift = code - (7 - exponent);
  int64_t quarterTicks = shift >= 0 ? (int64_t{96} << shift) : (int64_t{96} >> -shift);
  if (dots >= 1) quarterTicks += quarterTicks / 2;
  if (dots >= 2) quarterTicks += quarterTicks / 6;  // a quarter of the plain value: (1/4) / (3/2)
  if (triplet) quarterTicks = quarterTicks * 2 / 3;
  return static_cast<int>((quarterTicks + 2) / 4);
}

std::vector<NotatedValue> NoteValuesInBar(const NotationMeter& meter, int beatInBar, int tick,
                                          int lengthTicks) {
  ValueWriter out(meter, beatInBar, tick);
  const bool grouped = meter.GroupedInThrees();
  const int e = meter.exponent;
  int length = lengthTicks;
  while (length > 0 && out.tick() > 0) {
    const int b = out.beat();
    const int d = 24 - out.tick();
    const bool oddBeatOfGroup = grouped ? b % 3 == 1 : b % 2 == 0;
    if (d == 12 && oddBeatOfGroup && b + 1 < meter.beatsPerBar && (length == 24 || length > 35)) {
      // A beat-long value across the beat line (a syncopation), dotted when it runs on.
      const int spanned = length > 35 ? 36 : 24;
      out.Emit(7 - e, length > 35 ? 1 : 0, false, spanned);
      length -= spanned;
      continue;
    }
    if (d == 8 && length == 16) {
      out.Emit(7 - e, 0, true, 16);
      length = 0;
      break;
    }
    const int part = std::min(length, d);
    EmitToNextBeat(out, part);
    length -= part;
  }
  if (length <= 0) return out.Take();

  int beats = length / 24;
  int ticks = length % 24;
  const int b0 = out.beat();
  const bool secondOfGroup = grouped ? b0 % 3 == 2 : b0 % 2 == 1;
  if (beats == 1 && (ticks == 12 || ticks == 18) && !secondOfGroup) {
    out.Emit(7 - e, ticks == 12 ? 1 : 2, false, length);
    return out.Take();
  }
  const int group = grouped ? 6 : 4;
  const auto cellAt = [&](int row, int column) {
    return group == 6 ? kNoteBeatsOfSix[row][column] : kNoteBeatsOfFour[row][column];
  };
  const int row = out.beat() % group;
  if (beats > 0 && row != 0) {
    const int column = std::min(beats, group - row);
    beats -= column;
    ticks -= EmitBeatCell(out, cellAt(row, column), column, beats == 0 ? ticks : 0);
  }
  for (; beats >= group; beats -= group) {
    if (e == 1) {
      for (int i = 0; i < group / 2; ++i) out.Emit(7, 0, false, 48);
    } else {
      out.Emit(9 - e, grouped ? 1 : 0, false, group * 24);
    }
  }
  if (beats > 0) ticks -= EmitBeatCell(out, cellAt(0, beats), beats, ticks);
  EmitTicksOnBeat(out, ticks);
  return out.Take();
}

std::vector<NotatedValue> RestValuesInBar(const NotationMeter& meter, int beatInBar, int tick,
                                          int lengthTicks, int barLengthTicks) {
  ValueWriter out(meter, beatInBar, tick);
  if (beatInBar == 0 && tick == 0 && lengthTicks >= barLengthTicks) {
    out.Emit(7, 0, false, lengthTicks);
    return out.Take();
  }
  int length = lengthTicks;
  if (tick > 0) {
    // A gap that starts inside a beat first fills that beat.
    const int part = std::min(length, 24 - tick);
    EmitToNextBeat(out, part);
    length -= part;
  }
  if (length <= 0) return out.Take();
  const bool grouped = meter.GroupedInThrees();
  const int e = meter.exponent;
  int beats = length / 24;
  const int ticks = length % 24;
  const int group = grouped ? 3 : 4;
  const auto cellAt = [&](int row, int column) {
    return group == 3 ? kRestBeatsOfThree[row][column] : kRestBeatsOfFour[row][column];
  };
  const int row = out.beat() % group;
  if (beats > 0 && row != 0) {
    const int column = std::min(group - row, beats);
    out.EmitCell(cellAt(row, column), Grid::Beats, column * 24);
    beats -= column;
  }
  const int step = grouped ? 3 : 2;
  for (; beats >= step; beats -= step) out.Emit(8 - e, grouped ? 1 : 0, false, step * 24);
  if (beats > 0) out.EmitCell(cellAt(0, beats), Grid::Beats, beats * 24);
  EmitTicksOnBeat(out, ticks);
  return out.Take();
}
