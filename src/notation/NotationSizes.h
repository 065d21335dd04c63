// The pixel dimensions of the notation layout for its three sizes (0 small, 1 medium, 2 large).
// Every horizontal and vertical distance the layout uses that does not come from a glyph lives here;
// glyph widths and heights come through NotationMetrics.
#pragma once

#include <array>

struct NotationSizeTable {
  int lineDistance;         // between two staff lines
  int staffStep;            // half a line distance: one diatonic step
  int barNumberFontHeight;  // the bar-number font ("Arial") at this pixel height
  int barNumberSpace;       // after the bar-number digits
  int braceWidth;           // added to the left margin for two staffs
  int braceGap;             //   with this gap
  int leastRoomAbove;       // above the first staff
  int extraRoomAbove;       // counted above the page's first line in the page height
  int leastStaffGap;        // between the staffs of a pair
  int leastGapBelow;        // below a line's last staff
  int barMargin;            // at the start of a bar and after a barline
  int clefWidth;            // the clef at the start of a line
  int barlineWidth;
  int doubleBarlineWidth;
  int finalBarlineWidth;
  int keyPerAccidental;             // key signature: per accidental ...
  int keyBase;                      //   ... plus this
  int timeSignatureWidth;           // a time signature ...
  int timeSignatureTwoDigit;        //   ... plus twice this when a number has two digits
  int clefChangeExtra;              // added to a clef change's glyph width (of the next smaller size)
  int markerHeightAllowance;        // added to every marker's height
  int dotWidth;                     // augmentation dot
  std::array<int, 7> valueWidth;    // entry code - 1: sixty-fourth ... whole
  std::array<int, 6> tripletWidth;  // entry code - 1 for triplet values
  int secondShiftWhole;             // left space for a whole-note chord with seconds
  int secondShift;                  // width (stem up) or left space (stem down) for seconds
  int firstAccidentalColumn;        // left space of the first accidental column ...
  int furtherAccidentalColumn;      // ... and of each further one
  int markerBelowGap;               // between the staff's room below and a marker placed below
};

inline constexpr std::array<NotationSizeTable, 3> kNotationSizes = {{
    {4,
     2,
     12,
     3,
     5,
     1,
     6,
     6,
     24,
     32,
     4,
     15,
     1,
     3,
     5,
     4,
     6,
     16,
     3,
     3,
     2,
     4,
     {11, 11, 11, 14, 20, 28, 40},
     {6, 6, 8, 12, 16, 23},
     4,
     3,
     4,
     6,
     2},
    {6,
     3,
     16,
     4,
     6,
     1,
     9,
     9,
     36,
     48,
     6,
     20,
     1,
     3,
     5,
     6,
     9,
     24,
     5,
     5,
     3,
     6,
     {17, 17, 17, 21, 30, 42, 60},
     {9, 9, 12, 17, 24, 35},
     7,
     5,
     6,
     8,
     3},
    {10,
     5,
     20,
     5,
     12,
     2,
     15,
     15,
     60,
     80,
     10,
     28,
     1,
     3,
     5,
     10,
     15,
     40,
     7,
     9,
     4,
     10,
     {28, 28, 28, 35, 50, 71, 100},
     {15, 15, 20, 29, 41, 58},
     13,
     9,
     10,
     15,
     4},
}};

inline int ClampNotationSize(int size) { return size < 0 ? 0 : size > 2 ? 2 : size; }
inline const NotationSizeTable& NotationSize(int size) { return kNotationSizes[ClampNotationSize(size)]; }
