// Small pieces laid out for the notation tests: notes in beats of 500 ms (a quarter at 120 per
// minute), and look-ups into the layout that read like the music.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PieceBuilder.h"
#include "notation/NotationLayout.h"
#include "notation/NotationSizes.h"
#include "notation/NotationView.h"
#include "piece/LoadFile.h"
#include "shared/Markers.h"

constexpr int32_t kBeat = 500;

inline NotationLayout LayOut(Piece& piece, int size = 0, int clientWidth = 1024) {
  SetRightLeftHands(&piece);  // as opening the piece does, before the first layout
  NotationOptions options;
  options.notationSize = size;
  NotationLayout layout;
  EXPECT_TRUE(LayOutNotationBars(piece, options, layout));
  layout.leftMargin = NotationLeftMargin(piece, size, layout.TwoStaffs(), BuiltInNotationMetrics());
  EXPECT_EQ(BreakNotationLines(layout, clientWidth - 18 - layout.leftMargin), 0);
  return layout;
}

inline std::vector<const NotationEvent*> EventsOfKind(const NotationLayout& layout, uint8_t kind) {
  std::vector<const NotationEvent*> out;
  for (const NotationEvent& e : layout.sgEventHandle)
    if (e.kind == kind) out.push_back(&e);
  return out;
}

inline const NotationNote& NoteOf(const NotationLayout& layout, const NotationEvent& chord, int k = 0) {
  return layout.sgNoteHandle[static_cast<size_t>(chord.data + k)];
}

inline bool Has(const NotationEvent& e, uint16_t flag) { return (e.flags & flag) != 0; }
