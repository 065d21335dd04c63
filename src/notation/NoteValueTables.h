// The note-value tables: how a length at a position becomes at most two consecutive notated values.
// One byte describes the two: the first value in bits 0-1 (a table code, 0 = none), bit 4 (dotted)
// and bit 5 (double-dotted); the second in bits 2-3, bit 6 and bit 7.
//
// Within a beat (tables A and T) a code c lasts 3 x 2^(c-1) beat ticks (triplets 2 x 2^c); in beats
// (tables N4, N6, R4, R3) it lasts 2^(c-1) beats. A dot adds half, a second dot a quarter.
#pragma once

#include <array>
#include <cstdint>

struct TableValue {
  int code = 0;  // table code, 0 = none
  int dots = 0;  // 0, 1 or 2
};

struct TableCell {
  TableValue first, second;
};

TableCell DecodeTableCell(uint8_t cell);

// Length of a table value in units of the table's smallest value: 3 ticks (A), 4 ticks (T), one
// beat (beat tables); 0 for code 0. Lengths here are in halves and quarters of the unit, so they are
// returned times 4.
int TableValueQuarterUnits(const TableValue& value);

// Within a beat: row = start tick / 3, column = length / 3.
extern const std::array<std::array<uint8_t, 8>, 8> kWithinBeatValues;
// Within a beat, triplets: row = start tick / 4, column = length / 4.
extern const std::array<std::array<uint8_t, 6>, 6> kWithinBeatTriplets;
// Notes in beats, groups of four and six beats: row = beat in the group, column = beats.
extern const std::array<std::array<uint8_t, 4>, 4> kNoteBeatsOfFour;
extern const std::array<std::array<uint8_t, 6>, 6> kNoteBeatsOfSix;
// Rests in beats, groups of four and three beats.
extern const std::array<std::array<uint8_t, 4>, 4> kRestBeatsOfFour;
extern const std::array<std::array<uint8_t, 3>, 3> kRestBeatsOfThree;
