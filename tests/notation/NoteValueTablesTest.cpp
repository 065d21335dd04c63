#include <gtest/gtest.h>

#include "notation/NoteValueTables.h"

namespace {

// A cell's two values in ticks (within a beat), or in beats: `unitQuarters` is a table unit in 1/4.
int CellLength(uint8_t cell, int unitQuarters) {
  const TableCell c = DecodeTableCell(cell);
  return (TableValueQuarterUnits(c.first) + TableValueQuarterUnits(c.second)) * unitQuarters / 16;
}

template <size_t Rows, size_t Columns>
void ExpectEveryReachableCellAddsUp(const std::array<std::array<uint8_t, Columns>, Rows>& table, int span,
                                    int unitQuarters, const char* name) {
  for (size_t row = 0; row < Rows; ++row) {
    for (size_t column = 0; column < Columns; ++column) {
      if (static_cast<int>(row + column) > span) continue;  // runs past the beat or the group
      EXPECT_EQ(CellLength(table[row][column], unitQuarters), static_cast<int>(column) * unitQuarters / 4)
          << name << "[" << row << "][" << column << "] = 0x" << std::hex << int{table[row][column]};
    }
  }
}

TEST(NoteValueTables, EveryReachableCellAddsUpToItsLength) {
  // Units: 3 ticks for A, 4 for T (in quarter ticks: 12 and 16), one beat (4 quarters) for the rest.
  ExpectEveryReachableCellAddsUp(kWithinBeatValues, 8, 12, "A");
  ExpectEveryReachableCellAddsUp(kWithinBeatTriplets, 6, 16, "T");
  ExpectEveryReachableCellAddsUp(kNoteBeatsOfFour, 4, 4, "N4");
  ExpectEveryReachableCellAddsUp(kNoteBeatsOfSix, 6, 4, "N6");
  ExpectEveryReachableCellAddsUp(kRestBeatsOfFour, 4, 4, "R4");
  ExpectEveryReachableCellAddsUp(kRestBeatsOfThree, 3, 4, "R3");
}

TEST(NoteValueTables, TheThreeCellsAsFirstWrittenDidNotAddUp) {
  // A[2][5] (15 ticks from tick 6), T[1][4] (16 ticks from tick 4), T[2][3] (12 ticks from tick 8).
  EXPECT_NE(CellLength(0x43, 12), 15);
  EXPECT_NE(CellLength(0x8b, 16), 16);
  EXPECT_NE(CellLength(0x22, 16), 12);
  EXPECT_EQ(kWithinBeatValues[2][5], 0x07);    // an eighth and a thirty-second
  EXPECT_EQ(kWithinBeatTriplets[1][4], 0x49);  // a triplet sixteenth and a dotted triplet eighth
  EXPECT_EQ(kWithinBeatTriplets[2][3], 0x12);  // a dotted triplet eighth
}

TEST(NoteValueTables, DecodesBothValuesAndTheirDots) {
  const TableCell c = DecodeTableCell(0x5a);  // dotted 2, then dotted 2
  EXPECT_EQ(c.first.code, 2);
  EXPECT_EQ(c.first.dots, 1);
  EXPECT_EQ(c.second.code, 2);
  EXPECT_EQ(c.second.dots, 1);
  const TableCell d = DecodeTableCell(0x33);  // double-dotted 3 alone
  EXPECT_EQ(d.first.code, 3);
  EXPECT_EQ(d.first.dots, 2);
  EXPECT_EQ(d.second.code, 0);
}

}  // namespace
