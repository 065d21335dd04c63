// The notation layout of a piece: bars of events in lines that fill a width, and the vertical
// metrics of a page. Plain code over the piece, no window: the desktop program's notation view draws
// from it, sonaverde-cli prints it. User-interface thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "notation/NotationMetrics.h"
#include "notation/NotationRecords.h"
#include "piece/Piece.h"
#include "shared/StaffNotes.h"

struct NotationOptions {
  int notationSize = 0;  // 0 small, 1 medium, 2 large
  bool showPerformanceMarkers = true;
  bool showRehearsalPoints = true;
  bool showLoopRegion = true;
  const NotationMetrics* metrics = nullptr;  // null: the built-in table
};

// The room markers and notes need above and below each staff at one time (pixels).
struct MarkerSlot {
  int32_t time = 0;
  std::array<int16_t, 2> above{};
  std::array<int16_t, 2> below{};
};

struct NotationVerticalMetrics {
  int staffStep = 0;
  int lineDistance = 0;
  int aboveUpper = 0, belowUpper = 0, aboveLower = 0, belowLower = 0;
  int staffGap = 0;
  int staffDistance = 0;  // top line of the upper staff to the top line of the lower one; 0 for one staff
  int systemGap = 0;      // below a line's last staff
  int firstStaffTop = 0;  // y of the first line's top staff line
  int linePitch = 0;      // from one line to the next
  int fixedHeight = 0;    // the page's height apart from its lines
  int pageBottom = 0;
  int linesPerPage = 0;   // gLinesPerPage
  int minimumHeight = 0;  // gMinimumHeight
};

struct NotationLayout {
  std::vector<NotationLine> sgLineHandle;
  std::vector<NotationBar> sgBarHandle;
  std::vector<NotationEvent> sgEventHandle;
  std::vector<NotationNote> sgNoteHandle;
  int notationSize = 0;
  int leftMargin = 0;
  int lineWidth = 0;      // room for bars in a line
  int minimumWidth = 0;   // gMinimumWidth
  int16_t staffType = 0;  // 0 two staffs, 1 treble, 2 bass
  std::array<int32_t, 2> staffTracks{-1, -1};
  StaffNotesResult staffNotes;  // the notes laid out, for checks and clicks
  std::vector<MarkerSlot> markerSlots;
  NotationVerticalMetrics vertical;

  bool TwoStaffs() const { return staffType == 0; }
};

// The full layout's bars and events (no lines yet): extracts the notes, runs the event pass, places
// markers. The marker list is left as it was. False when the notes could not be extracted.
bool LayOutNotationBars(Piece& piece, const NotationOptions& options, NotationLayout& layout);

// The left margin: bar-number digits, the space after them, 18 pixels, and the brace for two staffs.
int NotationLeftMargin(const Piece& piece, int size, bool twoStaffs, const NotationMetrics& metrics);

// Breaks the bars into lines of at most lineWidth pixels and justifies them. Returns 0, or the excess
// of the first bar that fits in no line (then the lines are left empty).
int BreakNotationLines(NotationLayout& layout, int lineWidth);

// What the page needs besides its lines: the panels under the music.
struct NotationPanels {
  bool showKeyboard = true;
  bool showVelocityMeters = false;
  bool showPedals = true;
  bool showMixer = false;
};

// The vertical metrics for a client area of clientHeight pixels (lines per page at least one).
NotationVerticalMetrics ComputeNotationVerticalMetrics(const NotationLayout& layout,
                                                       const NotationPanels& panels, int clientHeight);
