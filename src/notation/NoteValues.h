// Notated values: how a note's or a rest's length at a position in a bar becomes a sequence of note
// values (tied together for a note), following the beat structure of the meter. Positions and
// lengths are in beat ticks (24 per beat); the caller has already cut the length at the bar line.
#pragma once

#include <cstdint>
#include <vector>

struct NotationMeter {
  int beatsPerBar = 4;
  int exponent = 2;  // beat note: 2 quarter, 3 eighth, 1 half
  bool GroupedInThrees() const { return beatsPerBar % 3 == 0; }
};

struct NotatedValue {
  int beat = 0;  // beat in the bar, from 0
  int tick = 0;  // 0..23
  int code = 0;  // 1 sixty-fourth ... 7 whole
  int dots = 0;
  bool triplet = false;
  int lengthTicks = 0;  // the length it stands for
};

// The length in beat ticks that a value notates under a beat-note exponent: 24 ticks for code 7 - e.
// A value shorter than a tick (a sixty-fourth under a quarter beat) gives its rounded length.
int NotatedLengthTicks(int code, int dots, bool triplet, int exponent);

// A note that starts at beatInBar/tick and lasts lengthTicks, all of it inside the bar.
std::vector<NotatedValue> NoteValuesInBar(const NotationMeter& meter, int beatInBar, int tick,
                                          int lengthTicks);

// A rest (a gap between notes) in the same terms. barLengthTicks is the bar's full length: a gap that
// fills the bar from its start is one whole-bar rest.
std::vector<NotatedValue> RestValuesInBar(const NotationMeter& meter, int beatInBar, int tick,
                                          int lengthTicks, int barLengthTicks);
