#include <gtest/gtest.h>

#include "LayoutFixture.h"
#include "notation/LayoutPass.h"

namespace {

TEST(Stems, DirectionBySpanAndBalance) {
  struct Case {
    std::vector<int> pitches;
    bool up;
  } cases[] = {
      {{60}, true},          // C4 below the staff
      {{79}, false},         // G5 high on the staff
      {{71}, false},         // B4 on the middle line: no balance, stem down
      {{64, 79}, false},     // E4 and G5: the upper note is farther from the middle
      {{62, 74}, true},      // D4 and D5: the lower note is farther
      {{67, 74}, false},     // G4 and D5, as far from the middle, balanced: stem down
      {{67, 72, 74}, true},  // G4, C5, D5: as far, but more notes above the middle: stem up
      {{67, 74, 60}, true},  // with C4 below: the lower reach wins
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto fixture = PieceBuilder::AsLoaded(1);
    fixture.meter(0, 4, 2);
    for (int p : cases[i].pitches) fixture.note(0, 0, 2000, p);
    auto piece = fixture.build();
    const NotationLayout layout = LayOut(*piece);
    const auto chords = EventsOfKind(layout, NotationKind::Chord);
    ASSERT_FALSE(chords.empty());
    EXPECT_EQ(Has(*chords[0], NotationFlag::StemUp), cases[i].up) << "case " << i;
  }
}

TEST(Stems, SecondsShiftANoteheadAndWidenTheChord) {
  const NotationSizeTable& t = NotationSize(0);
  // A4 and B4, stem up: B moves right, the chord gets wider.
  auto up =
      PieceBuilder::AsLoaded(1).meter(0, 4, 2).note(0, 0, 500, 69).note(0, 0, 500, 71).end(2000).build();
  NotationLayout layout = LayOut(*up);
  const NotationEvent& a = *EventsOfKind(layout, NotationKind::Chord)[0];
  EXPECT_TRUE(Has(a, NotationFlag::StemUp));
  EXPECT_TRUE(Has(a, NotationFlag::Seconds));
  EXPECT_EQ(a.width, t.valueWidth[4] + t.secondShift);
  EXPECT_TRUE(NoteOf(layout, a, 0).flags & NoteFlag::Shifted);  // B, the upper note
  EXPECT_FALSE(NoteOf(layout, a, 1).flags & NoteFlag::Shifted);
  // D5 and E5, stem down: D moves left, the left space grows.
  auto down =
      PieceBuilder::AsLoaded(1).meter(0, 4, 2).note(0, 0, 500, 74).note(0, 0, 500, 76).end(2000).build();
  layout = LayOut(*down);
  const NotationEvent& b = *EventsOfKind(layout, NotationKind::Chord)[0];
  EXPECT_FALSE(Has(b, NotationFlag::StemUp));
  EXPECT_EQ(b.width, t.valueWidth[4]);
  EXPECT_EQ(b.leftSpace, t.secondShift);
  EXPECT_FALSE(NoteOf(layout, b, 0).flags & NoteFlag::Shifted);
  EXPECT_TRUE(NoteOf(layout, b, 1).flags & NoteFlag::Shifted);  // D, the lower note
}

// "=" beamed to the next chord, "-" unbeamed, "|" the end of a group; rests as "r".
std::string Beams(const NotationLayout& layout) {
  std::string out;
  for (const NotationEvent& e : layout.sgEventHandle) {
    if (e.kind == NotationKind::Rest) out += "r";
    if (e.kind != NotationKind::Chord) continue;
    const bool next = Has(e, NotationFlag::BeamedToNext), previous = Has(e, NotationFlag::BeamedToPrevious);
    out += next ? "=" : previous ? "|" : "-";
  }
  return out;
}

TEST(Beams, GroupsByBeatAndSplitsAtRests) {
  // Four sixteenths in beat 1; two eighths in beat 2; a rest on beat 3; two eighths in beat 4.
  auto piece = PieceBuilder::AsLoaded(1)
                   .meter(0, 4, 2)
                   .note(0, 0, 125, 72)
                   .note(0, 125, 250, 74)
                   .note(0, 250, 375, 76)
                   .note(0, 375, 500, 77)
                   .note(0, 500, 750, 72)
                   .note(0, 750, 1000, 74)
                   .note(0, 1500, 1750, 74)
                   .note(0, 1750, 2000, 76)
                   .build();
  const NotationLayout layout = LayOut(*piece);
  EXPECT_EQ(Beams(layout), "===|=|r=|");
  // One stem direction and one stem end for the group.
  const auto chords = EventsOfKind(layout, NotationKind::Chord);
  ASSERT_EQ(chords.size(), 8u);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(Has(*chords[static_cast<size_t>(i)], NotationFlag::StemUp),
              Has(*chords[0], NotationFlag::StemUp));
    EXPECT_EQ(chords[static_cast<size_t>(i)]->stemEnd, chords[0]->stemEnd);
  }
}

// Kinds of the barline-like events in order: "|" barline, "D" double barline (where a bar ends),
// "d" double barline inserted inside a bar, "F" final barline, "K" key change, "T" time signature.
std::string Bars(const NotationLayout& layout) {
  std::string out;
  for (const NotationEvent& e : layout.sgEventHandle) {
    if (e.flags & NotationFlag::NeverShown) continue;
    switch (e.kind) {
      case NotationKind::Barline:
        out += "|";
        break;
      case NotationKind::DoubleBarline:
        out += e.extra == MarkerClass::InsertedDoubleBarline ? "d" : "D";
        break;
      case NotationKind::FinalBarline:
        out += "F";
        break;
      case NotationKind::KeySignature:
      case NotationKind::KeyCancelled:
        if (!(e.flags & NotationFlag::StartOfBar)) out += "K";
        break;
      case NotationKind::TimeSignature:
        out += "T";
        break;
      default:
        break;
    }
  }
  return out;
}

std::unique_ptr<Piece> FourBars() {
  auto fixture = PieceBuilder::AsLoaded(1);
  fixture.meter(0, 4, 2);
  for (int beat = 0; beat < 16; ++beat) fixture.note(0, beat * kBeat, (beat + 1) * kBeat, 72);
  return fixture.build();
}

TEST(Beams, ARestSplitsAGroupOfThreeEighthBeats) {
  // 6/8 (eighth-note beats of 250 ms): eighth, rest, eighth | three eighths.
  auto piece = PieceBuilder::AsLoaded(1)
                   .meter(0, 6, 3)
                   .note(0, 0, 250, 72)
                   .note(0, 500, 750, 74)
                   .note(0, 750, 1000, 72)
                   .note(0, 1000, 1250, 74)
                   .note(0, 1250, 1500, 76)
                   .build();
  const NotationLayout layout = LayOut(*piece);
  EXPECT_EQ(Beams(layout), "-r-==|");
}

TEST(Barlines, TheFirstTimeSignatureOfAPieceWithoutKeyAddsNoDoubleBarline) {
  auto piece = FourBars();
  const NotationLayout layout = LayOut(*piece);
  EXPECT_EQ(Bars(layout), "T|||F");
}

TEST(Barlines, AMeterChangeAtABarStartTurnsThePrecedingBarlineDouble) {
  auto fixture = PieceBuilder::AsLoaded(1);
  fixture.meter(0, 4, 2).meter(2 * 4 * 480, 3, 2);
  for (int beat = 0; beat < 14; ++beat) fixture.note(0, beat * kBeat, (beat + 1) * kBeat, 72);
  auto piece = fixture.build();
  const NotationLayout layout = LayOut(*piece);
  EXPECT_EQ(Bars(layout), "T|DT|F");
}

TEST(Barlines, AKeyAndAMeterChangeAtOneBarStartShareOneDoubleBarline) {
  auto fixture = PieceBuilder::AsLoaded(1);
  fixture.meter(0, 4, 2).meter(2 * 4 * 480, 3, 2);
  for (int beat = 0; beat < 14; ++beat) fixture.note(0, beat * kBeat, (beat + 1) * kBeat, 72);
  auto piece = fixture.build();
  piece->keySignatureHandle.push_back({4000, 2, false, 2 * 4 * 480});
  const NotationLayout layout = LayOut(*piece);
  EXPECT_EQ(Bars(layout), "T|DKT|F");
}

TEST(Barlines, AKeyChangeInsideABarInsertsADoubleBarline) {
  auto piece = FourBars();
  piece->keySignatureHandle.push_back({5000, -1, false, 0});  // bar 3, beat 3
  const NotationLayout layout = LayOut(*piece);
  EXPECT_EQ(Bars(layout), "T||dK|F");
  // From the next bar on, the key is at the start of every bar; the one of bar 4 is start-of-bar.
  const NotationBar& last = layout.sgBarHandle[3];
  EXPECT_EQ(layout.sgEventHandle[static_cast<size_t>(last.firstEvent) + 1].kind, NotationKind::KeySignature);
}

TEST(Barlines, AnIncompleteLastBarEndsWithAFinalBarlineAtItsFullLength) {
  auto fixture = PieceBuilder::AsLoaded(1);
  fixture.meter(0, 4, 2);
  for (int beat = 0; beat < 6; ++beat) fixture.note(0, beat * kBeat, (beat + 1) * kBeat, 72);
  auto piece = fixture.build();
  // Cut the grid after beat 2 of bar 2: its closing click is beat 3.
  piece->clickTrackHandle.resize(7);
  piece->endTime = piece->clickTrackHandle.back().time;
  ASSERT_EQ(piece->clickTrackHandle.back().beat, 3);
  const NotationLayout layout = LayOut(*piece);
  const auto finals = EventsOfKind(layout, NotationKind::FinalBarline);
  ASSERT_EQ(finals.size(), 1u);
  EXPECT_EQ(finals[0]->beat, 8);  // bar 2's full length: beats 4 to 8
  EXPECT_EQ(layout.sgBarHandle.back().beats, 4);
}

TEST(Widths, StaffWidthsForTheThreeSizes) {
  // Bar 2 of four quarters: bar margin, four quarters, a barline; as a line's first bar also the clef.
  for (int size = 0; size < 3; ++size) {
    const NotationSizeTable& t = NotationSize(size);
    auto piece = FourBars();
    const NotationLayout layout = LayOut(*piece, size, 4000);
    const NotationBar& bar = layout.sgBarHandle[1];
    EXPECT_EQ(bar.widthInside, t.barMargin + 4 * t.valueWidth[4] + t.barlineWidth) << "size " << size;
    EXPECT_EQ(bar.widthAsFirst, bar.widthInside + t.clefWidth) << "size " << size;
    // Bar 1 adds the time signature; the last bar ends with the final barline.
    EXPECT_EQ(layout.sgBarHandle[0].widthInside, bar.widthInside + t.timeSignatureWidth) << "size " << size;
    EXPECT_EQ(layout.sgBarHandle[3].widthInside, bar.widthInside - t.barlineWidth + t.finalBarlineWidth);
  }
}

TEST(Widths, TwoStaffsShareTheSlotsOfSimultaneousEvents) {
  auto fixture = PieceBuilder::AsLoaded(2);
  fixture.meter(0, 4, 2).display(0, 1);
  for (int beat = 0; beat < 4; ++beat) {
    fixture.note(0, beat * kBeat, (beat + 1) * kBeat, 76);
    fixture.note(1, beat * kBeat, (beat + 1) * kBeat, 48);
  }
  fixture.note(1, 4 * kBeat, 6 * kBeat, 48);  // bar 2: a half on the lower staff, quarters above
  for (int beat = 4; beat < 8; ++beat) fixture.note(0, beat * kBeat, (beat + 1) * kBeat, 76);
  auto piece = fixture.build();
  const NotationLayout layout = LayOut(*piece, 0, 4000);
  ASSERT_TRUE(layout.TwoStaffs());
  const NotationSizeTable& t = NotationSize(0);
  const NotationBar& bar = layout.sgBarHandle[1];
  // Four quarter slots above; the half and the half rest below share them.
  EXPECT_EQ(bar.widthInside, t.barMargin + 4 * t.valueWidth[4] + t.finalBarlineWidth);
  const auto lower = [&](const NotationEvent& e) { return Has(e, NotationFlag::LowerStaff); };
  int lowerEvents = 0;
  for (int i = bar.firstEvent; i < bar.firstEvent + bar.eventCount; ++i) {
    const NotationEvent& e = layout.sgEventHandle[static_cast<size_t>(i)];
    if (!lower(e)) continue;
    ++lowerEvents;
    EXPECT_EQ(e.valueCode, 6);  // the half and the half rest
  }
  EXPECT_EQ(lowerEvents, 2);
}

// A piece of `bars` bars of four quarters.
std::unique_ptr<Piece> Bars(int bars) {
  auto fixture = PieceBuilder::AsLoaded(1);
  fixture.meter(0, 4, 2);
  for (int beat = 0; beat < bars * 4; ++beat) fixture.note(0, beat * kBeat, (beat + 1) * kBeat, 72);
  return fixture.build();
}

TEST(Beams, ARestInsideTheBeatSplitsItsGroup) {
  // Note extraction never leaves a rest inside a beat (a note sounds to the beat or the next note),
  // so the bar is built by hand: sixteenth, sixteenth rest, two sixteenths, all in beat 1.
  auto piece = Bars(1);
  NotationOptions options;
  NotationLayout layout;
  LayoutPass pass(*piece, options, layout);
  NotationBar& bar = layout.sgBarHandle.emplace_back();
  bar.beats = 4;
  layout.sgNoteHandle.push_back(NotationNote{2, 0, 74, 0});
  for (int tick : {0, 6, 12, 18}) {
    NotationEvent& e = pass.AddEvent(tick == 6 ? NotationKind::Rest : NotationKind::Chord, 0, tick, 0);
    e.valueCode = 3;
    e.noteCount = tick == 6 ? 0 : 1;
  }
  BeamBar(pass, 0, layout.sgEventHandle.size());
  EXPECT_EQ(Beams(layout), "-r=|");
}

TEST(Lines, BreakWhereTheNextBarWouldNotFitAndJustify) {
  auto piece = Bars(10);
  NotationOptions options;
  NotationLayout layout;
  ASSERT_TRUE(LayOutNotationBars(*piece, options, layout));
  const NotationSizeTable& t = NotationSize(0);
  const int inside = t.barMargin + 4 * t.valueWidth[4] + t.barlineWidth;  // 85
  const int firstOfPiece = inside + t.clefWidth + t.timeSignatureWidth;   // 116
  const int firstOfLine = inside + t.clefWidth;                           // 100
  // Room for the first line's first bar and two more, plus a little.
  const int lineWidth = firstOfPiece + 2 * inside + 20;
  ASSERT_EQ(BreakNotationLines(layout, lineWidth), 0);
  std::vector<int> counts;
  for (const NotationLine& line : layout.sgLineHandle) counts.push_back(line.barCount);
  // Line 2 on: a first bar of 100 and bars of 85 in 306 pixels: three bars.
  EXPECT_EQ(counts, (std::vector<int>{3, 3, 3, 1}));
  // Each line but the last ends exactly at the line width.
  for (size_t l = 0; l + 1 < layout.sgLineHandle.size(); ++l) {
    const NotationLine& line = layout.sgLineHandle[l];
    const NotationBar& lastBar = layout.sgBarHandle[static_cast<size_t>(line.firstBar + line.barCount - 1)];
    const NotationEvent& barline =
        layout.sgEventHandle[static_cast<size_t>(lastBar.firstEvent + lastBar.eventCount - 1)];
    EXPECT_EQ(barline.x + barline.width, layout.leftMargin + lineWidth) << "line " << l;
    const int used = l == 0 ? firstOfPiece + 2 * inside : firstOfLine + 2 * inside;
    const int gaps = line.spacingSlots - 1 - (l == 0 ? 1 : 0);
    EXPECT_EQ(line.extraPerGap, (lineWidth - used) / gaps) << "line " << l;
    EXPECT_EQ(line.extraRemainder, (lineWidth - used) % gaps) << "line " << l;
  }
  // The last line, one bar in a wide line, stays ragged.
  EXPECT_EQ(layout.sgLineHandle.back().extraPerGap, 0);
  EXPECT_EQ(layout.sgLineHandle.back().extraRemainder, 0);
  // Start-of-bar clefs show only at the start of a line.
  for (const NotationLine& line : layout.sgLineHandle) {
    for (int b = line.firstBar; b < line.firstBar + line.barCount; ++b) {
      const NotationEvent& clef =
          layout.sgEventHandle[static_cast<size_t>(layout.sgBarHandle[static_cast<size_t>(b)].firstEvent)];
      ASSERT_EQ(clef.kind, NotationKind::Clef);
      EXPECT_EQ(Has(clef, NotationFlag::NotShownInLine), b != line.firstBar);
    }
  }
}

TEST(Lines, ABarWiderThanTheLineIsReportedWithItsExcess) {
  auto piece = Bars(2);
  NotationLayout layout;
  ASSERT_TRUE(LayOutNotationBars(*piece, NotationOptions{}, layout));
  EXPECT_EQ(BreakNotationLines(layout, layout.sgBarHandle[0].widthAsFirst - 7), 7);
  EXPECT_TRUE(layout.sgLineHandle.empty());
}

// Everything a drawing reads, for comparing layouts made different ways.
void ExpectSameLayout(const NotationLayout& a, const NotationLayout& b) {
  ASSERT_EQ(a.sgEventHandle.size(), b.sgEventHandle.size());
  for (size_t i = 0; i < a.sgEventHandle.size(); ++i) {
    const NotationEvent &x = a.sgEventHandle[i], &y = b.sgEventHandle[i];
    ASSERT_TRUE(x.x == y.x && x.flags == y.flags && x.width == y.width && x.kind == y.kind &&
                x.time == y.time)
        << "event " << i;
  }
  ASSERT_EQ(a.sgLineHandle.size(), b.sgLineHandle.size());
  for (size_t i = 0; i < a.sgLineHandle.size(); ++i) {
    EXPECT_EQ(a.sgLineHandle[i].firstBar, b.sgLineHandle[i].firstBar);
    EXPECT_EQ(a.sgLineHandle[i].extraPerGap, b.sgLineHandle[i].extraPerGap);
    EXPECT_EQ(a.sgLineHandle[i].extraRemainder, b.sgLineHandle[i].extraRemainder);
  }
  EXPECT_EQ(a.vertical.linesPerPage, b.vertical.linesPerPage);
  EXPECT_EQ(a.vertical.pageBottom, b.vertical.pageBottom);
}

std::unique_ptr<Piece> Example() {
  std::unique_ptr<Piece> piece;
  const std::string path = std::string(SONAVERDE_SOURCE_DIR) + "/examples/ode-to-joy.mid";
  EXPECT_EQ(
      LoadStandardMidiFile(FileSpec::ForPath(path), piece, [](const std::string&) { return true; }).code,
      kLoadOk);
  if (piece) piece->sendConcludingMidi = false;
  return piece;
}

TEST(Depths, ReBreakingAndVerticalOnlyGiveWhatAFullLayoutGives) {
  auto piece = Example();
  ASSERT_TRUE(piece);
  GlobalSettings settings;
  NotationView view;
  NotationWindow window;
  window.clientWidth = 1400;
  ASSERT_TRUE(view.SetUpNotation(piece.get(), settings, window));
  EXPECT_EQ(view.lastDepth(), NotationDepth::Full);
  window.clientWidth = 700;
  ASSERT_TRUE(view.SetUpNotation(piece.get(), settings, window));
  EXPECT_EQ(view.lastDepth(), NotationDepth::Rebreak);
  window.clientHeight = 900;
  ASSERT_TRUE(view.SetUpNotation(piece.get(), settings, window));
  EXPECT_EQ(view.lastDepth(), NotationDepth::VerticalOnly);

  NotationView fresh;
  NotationWindow same = window;
  ASSERT_TRUE(fresh.SetUpNotation(piece.get(), settings, same));
  EXPECT_EQ(fresh.lastDepth(), NotationDepth::Full);
  ExpectSameLayout(view.layout(), fresh.layout());
  // A new size is a full layout again.
  settings.notationSize = 1;
  ASSERT_TRUE(view.SetUpNotation(piece.get(), settings, window));
  EXPECT_EQ(view.lastDepth(), NotationDepth::Full);
}

TEST(Pages, AWindowTooLowForOneLineStillHasOneLinePerPage) {
  auto piece = Bars(4);
  const NotationLayout layout = LayOut(*piece);
  for (int height : {0, 10, 200}) {
    const NotationVerticalMetrics v = ComputeNotationVerticalMetrics(layout, NotationPanels{}, height);
    EXPECT_EQ(v.linesPerPage, 1) << height;
    EXPECT_EQ(v.pageBottom, v.firstStaffTop - v.systemGap / 2 - (v.aboveUpper - v.belowUpper) / 2);
  }
  const NotationVerticalMetrics tall = ComputeNotationVerticalMetrics(layout, NotationPanels{}, 2000);
  EXPECT_EQ(tall.linesPerPage, (2000 - tall.fixedHeight) / tall.linePitch);
  EXPECT_EQ(tall.minimumHeight, 2 * tall.linePitch + tall.fixedHeight);
}

TEST(Pages, ALowWindowGrowsToTheLeastHeight) {
  auto piece = Bars(4);
  GlobalSettings settings;
  NotationView view;
  NotationWindow window;
  window.clientHeight = 300;
  std::vector<std::pair<int, int>> resized;
  NotationHooks hooks;
  hooks.resizeClient = [&](int w, int h) { resized.emplace_back(w, h); };
  ASSERT_TRUE(view.SetUpNotation(piece.get(), settings, window, hooks));
  EXPECT_EQ(window.clientHeight, view.layout().vertical.minimumHeight);
  ASSERT_EQ(resized.size(), 1u);
  EXPECT_GE(view.layout().vertical.linesPerPage, 2);
}

TEST(SetUpNotation, TheSizeMessageOfItsOwnResizeDoesNotReEnter) {
  auto piece = Bars(4);
  GlobalSettings settings;
  NotationView view;
  NotationWindow window;
  window.clientHeight = 300;
  int inner = 0;
  NotationHooks hooks;
  // The desktop program's size message handler calls SetUpNotation again from inside the resize.
  hooks.resizeClient = [&](int, int) {
    ++inner;
    EXPECT_TRUE(view.SetUpNotation(piece.get(), settings, window, hooks));
  };
  ASSERT_TRUE(view.SetUpNotation(piece.get(), settings, window, hooks));
  EXPECT_EQ(inner, 1);
  EXPECT_EQ(view.lastDepth(), NotationDepth::Full);
  EXPECT_FALSE(view.layout().sgLineHandle.empty());
}

TEST(FallBack, SmallerSizesWithTheirMessagesThenThePianoRoll) {
  auto piece = Bars(4);
  // The least heights of the three sizes, with and without the keyboard.
  const auto leastHeight = [&](int size, bool keyboard) {
    GlobalSettings settings;
    settings.notationSize = size;
    settings.showKeyboard = keyboard;
    NotationView view;
    NotationWindow window;
    window.screenHeight = 10000;
    EXPECT_TRUE(view.SetUpNotation(piece.get(), settings, window));
    return view.layout().vertical.minimumHeight;
  };
  struct Case {
    const char* what;
    int size;
    bool keyboard;
    int screenHeight, screenWidth;
    std::vector<int> messages;
    bool notation;
  } cases[] = {
      {"large and medium too high with the keyboard",
       2,
       true,
       leastHeight(1, true) - 1,
       1920,
       {6033, 6032},
       true},
      {"large too high with the keyboard", 2, true, leastHeight(2, true) - 1, 1920, {6033}, true},
      {"large and medium too high without the keyboard",
       2,
       false,
       leastHeight(1, false) - 1,
       1920,
       {6031, 6030},
       true},
      {"medium too high", 1, true, leastHeight(1, true) - 1, 1920, {6032}, true},
      {"a bar wider than the screen at every size", 2, false, 4000, 120, {6031, 6030, 6029}, false},
  };
  for (const Case& c : cases) {
    GlobalSettings settings;
    settings.notationSize = c.size;
    settings.showKeyboard = c.keyboard;
    NotationView view;
    NotationWindow window;
    window.clientWidth = std::min(1024, c.screenWidth);
    window.clientHeight = 400;
    window.screenWidth = c.screenWidth;
    window.screenHeight = c.screenHeight;
    std::vector<int> messages;
    NotationHooks hooks;
    hooks.showMessage = [&](int id) { messages.push_back(id); };
    EXPECT_EQ(view.SetUpNotation(piece.get(), settings, window, hooks), c.notation) << c.what;
    EXPECT_EQ(messages, c.messages) << c.what;
    EXPECT_EQ(settings.notationSize, c.size - static_cast<int>(std::min<size_t>(c.messages.size(), 2)))
        << c.what;
    EXPECT_EQ(view.HasLayout(), c.notation) << c.what;
  }
}

TEST(FallBack, TheLimitsFoundForThePreferences) {
  auto piece = Bars(4);
  GlobalSettings settings;
  settings.notationSize = 1;
  settings.showKeyboard = true;
  NotationView view;
  NotationWindow window;
  window.screenHeight = 300;  // medium does not fit with the keyboard
  ASSERT_TRUE(view.SetUpNotation(piece.get(), settings, window));
  EXPECT_TRUE(view.limits().gCantUseLargeNotation);
  EXPECT_TRUE(view.limits().gCantUseMediumNotationWithKeyboard);
  EXPECT_TRUE(view.limits().gCantUseLargeNotationWithKeyboard);
  EXPECT_FALSE(view.limits().gCantUseMediumNotation);  // without the keyboard it may still fit
}

TEST(FallBack, ABarWiderThanTheWindowWidensItWhenTheScreenAllows) {
  auto piece = Bars(2);
  GlobalSettings settings;
  NotationView view;
  NotationWindow window;
  window.clientWidth = 150;
  window.screenWidth = 1920;
  ASSERT_TRUE(view.SetUpNotation(piece.get(), settings, window));
  EXPECT_GT(window.clientWidth, 150);
  const NotationLayout& layout = view.layout();
  EXPECT_EQ(layout.sgBarHandle[0].widthAsFirst, window.clientWidth - 18 - layout.leftMargin);
}

}  // namespace
