// The vertical metrics of a notation page: staff gaps from the room markers and notes need, the
// distance from line to line, and how many lines a page holds.
#include <algorithm>

#include "notation/NotationLayout.h"
#include "notation/NotationSizes.h"

NotationVerticalMetrics ComputeNotationVerticalMetrics(const NotationLayout& layout,
                                                       const NotationPanels& panels, int clientHeight) {
  const NotationSizeTable& table = NotationSize(layout.notationSize);
  NotationVerticalMetrics v;
  v.staffStep = table.staffStep;
  v.lineDistance = table.lineDistance;
  for (const MarkerSlot& slot : layout.markerSlots) {
    v.aboveUpper = std::max<int>(v.aboveUpper, slot.above[0]);
    v.belowUpper = std::max<int>(v.belowUpper, slot.below[0]);
    v.aboveLower = std::max<int>(v.aboveLower, slot.above[1]);
    v.belowLower = std::max<int>(v.belowLower, slot.below[1]);
  }
  const bool two = layout.TwoStaffs();
  int below = v.belowUpper;
  if (two) {
    v.staffGap = std::max(2 * v.staffStep + v.belowUpper + v.aboveLower, table.leastStaffGap);
    below = v.belowLower;  // from here on "below" is below the last staff
  }
  const int centreOffset = (v.aboveUpper - below) / 2;
  const int gapBelow = std::max(4 * v.staffStep + below + v.aboveUpper, table.leastGapBelow);
  v.firstStaffTop = std::max(4 * v.staffStep + v.aboveUpper, table.leastRoomAbove) + 106;
  v.staffDistance = two ? 4 * v.lineDistance + v.staffGap : 0;
  v.systemGap = two ? std::max(gapBelow, v.staffGap) : gapBelow;
  v.linePitch = 4 * v.lineDistance + v.systemGap + v.staffDistance;
  int panelHeight = 32;
  if (panels.showKeyboard) {
    panelHeight = (panels.showVelocityMeters ? 219 : 160) + (panels.showPedals ? 70 : 0);
  } else if (panels.showMixer) {
    panelHeight = 253;
  }
  v.fixedHeight =
      2 * v.staffStep + below + (v.firstStaffTop + table.extraRoomAbove - v.systemGap) + panelHeight;
  v.minimumHeight = 2 * v.linePitch + v.fixedHeight;
  // A client area lower than the least height (a window the screen cannot grow) still shows a line.
  v.linesPerPage = std::max(1, (clientHeight - v.fixedHeight) / v.linePitch);
  v.pageBottom = (v.linesPerPage - 1) * v.linePitch + v.firstStaffTop - v.systemGap / 2 - centreOffset;
  return v;
}
