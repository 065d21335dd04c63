// Breaking the bars into lines for a width, justifying each line and placing its events.
#include <algorithm>

#include "notation/LayoutPass.h"

namespace {

// Signatures are set tight: CloseLine gives them no share of the justification space.
bool IsSignature(const NotationEvent& e) {
  return e.kind == NotationKind::KeySignature || e.kind == NotationKind::KeyCancelled ||
         e.kind == NotationKind::TimeSignature;
}

// Works in two passes over the bars. The first decides which events this line shows and counts the
// gaps to stretch; the second sets the x positions and relies on those flags and counts.
void CloseLine(NotationLayout& layout, size_t firstBar, size_t endBar, int used, int lineWidth,
               bool lastLine) {
  auto& events = layout.sgEventHandle;
  const NotationSizeTable& table = NotationSize(layout.notationSize);
  NotationLine line;
  line.time = layout.sgBarHandle[firstBar].time;
  line.firstBar = static_cast<int16_t>(firstBar);
  line.barCount = static_cast<int16_t>(endBar - firstBar);
  int signatures = 0;
  int visible = 0, slots = 0;
  for (size_t b = firstBar; b < endBar; ++b) {
    NotationBar& bar = layout.sgBarHandle[b];
    const auto first = static_cast<size_t>(bar.firstEvent);
    const size_t end = first + static_cast<size_t>(bar.eventCount);
    int barVisible = 0, barSlots = 0;
    for (size_t i = first; i < end; ++i) {
      NotationEvent& e = events[i];
      const bool neverShown = e.flags & NotationFlag::NeverShown;
      const bool startOfBar = e.flags & NotationFlag::StartOfBar;
      if (neverShown || (startOfBar && b != firstBar)) {
        e.flags |= NotationFlag::NotShownInLine;
        continue;
      }
      ++barVisible;
      // An event without width is visible but takes no slot, so it adds no gap.
      if (e.width != 0) {
        ++barSlots;
        if (IsSignature(e)) ++signatures;
      }
    }
    bar.visibleEvents = static_cast<int16_t>(barVisible);
    bar.visibleSlots = static_cast<int16_t>(barSlots);
    visible += barVisible;
    slots += barSlots;
  }
  line.visibleEvents = static_cast<int16_t>(visible);
  line.spacingSlots = static_cast<int16_t>(slots);
  // The first slot has no gap before it, and signatures get none. With 12 slots and 1 signature
  // there are 10 gaps; 43 spare pixels then give 4 to each and leave a remainder of 3.
  const int gaps = slots - 1 - signatures;
  if (gaps > 0 && lineWidth > used) {
    line.extraPerGap = static_cast<int16_t>((lineWidth - used) / gaps);
    line.extraRemainder = static_cast<int16_t>((lineWidth - used) % gaps);
    // A last line that would need more than 5 extra pixels per gap keeps its natural spacing, so a
    // short ending is not pulled across the page.
    if (lastLine && line.extraPerGap > 5) line.extraPerGap = line.extraRemainder = 0;
  }

  // Positions: each shown event after the last one that takes room, justified gap by gap.
  const NotationEvent* previous = nullptr;
  // Running sum that spreads the leftover pixels evenly. With 10 gaps and a remainder of 3 it
  // reaches 10 at the 4th, 7th and 10th gap, which take one pixel each.
  int remainder = 0;
  for (size_t b = firstBar; b < endBar; ++b) {
    const NotationBar& bar = layout.sgBarHandle[b];
    const auto first = static_cast<size_t>(bar.firstEvent);
    for (size_t i = first; i < first + static_cast<size_t>(bar.eventCount); ++i) {
      NotationEvent& e = events[i];
      if (e.flags & NotationFlag::NotShownInLine) continue;
      int x;
      if (!previous) {
        x = layout.leftMargin + table.barMargin + e.leftSpace;
      } else {
        x = previous->x + previous->width + e.leftSpace;
        if (previous->kind == NotationKind::Barline || previous->kind == NotationKind::DoubleBarline)
          x += table.barMargin;
        if (!IsSignature(e) && gaps > 0) {
          x += line.extraPerGap;
          // An event without width stands where the next one will; only that one takes a pixel.
          const int next = remainder + line.extraRemainder;
          if (next >= gaps) ++x;
          if (e.width != 0) remainder = next >= gaps ? next - gaps : next;
        }
      }
      e.x = static_cast<int16_t>(x);
      // An event without width is not remembered, so the next one is measured from the same
      // predecessor.
      if (e.width != 0) previous = &e;
    }
  }
  layout.sgLineHandle.push_back(line);
}

}  // namespace

// Fills each line with as many bars as fit. Returns 0, or the number of pixels by which a bar is
// too wide even alone on a line, in which case no lines are left. It can be called again for
// another width, since lines, positions and per-line flags are reset first.
int BreakNotationLines(NotationLayout& layout, int lineWidth) {
  layout.sgLineHandle.clear();
  layout.lineWidth = lineWidth;
  layout.minimumWidth = 945;
  for (NotationEvent& e : layout.sgEventHandle) {
    if (!(e.flags & NotationFlag::NeverShown))
      e.flags = static_cast<uint16_t>(e.flags & ~NotationFlag::NotShownInLine);
    e.x = 0;
  }
  const auto barWidth = [&](size_t bar, bool first) {
    return first ? layout.sgBarHandle[bar].widthAsFirst : layout.sgBarHandle[bar].widthInside;
  };
  size_t lineStart = 0;
  int used = 0;
  const size_t bars = layout.sgBarHandle.size();
  for (size_t bar = 0; bar < bars; ++bar) {
    // The first bar of a line has its own width because it shows the clef and key signature that
    // other bars hide.
    int w = barWidth(bar, bar == lineStart);
    layout.minimumWidth = std::max(layout.minimumWidth, w + 18 + layout.leftMargin);
    if (used + w <= lineWidth) {
      used += w;
      continue;
    }
    if (bar != lineStart) {
      CloseLine(layout, lineStart, bar, used, lineWidth, false);
      lineStart = bar;
      // Having moved to a new line, the bar must be measured again. With a line width of 700 and
      // 600 used, a bar of 150 inside does not fit; if it takes 210 as first, the new line starts
      // with 210 used.
      w = barWidth(bar, true);
      layout.minimumWidth = std::max(layout.minimumWidth, w + 18 + layout.leftMargin);
    }
    if (w > lineWidth) {
      layout.sgLineHandle.clear();
      return w - lineWidth;
    }
    used = w;
  }
  if (lineStart < bars) CloseLine(layout, lineStart, bars, used, lineWidth, true);
  layout.sgLineHandle.shrink_to_fit();
  return 0;
}
