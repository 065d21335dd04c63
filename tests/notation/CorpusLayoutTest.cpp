// Every score of the follow-eval data and the example piece, laid out in all three sizes at three
// window widths, keeps the layout's invariants.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "LayoutFixture.h"
#include "TestData.h"
#include "notation/NoteValues.h"

namespace {

// The example piece comes first, followed by the score.mid of each folder in the shared data. If
// that folder can't be opened, only the example is returned, which the test's check on the number
// of files then catches.
std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files{std::string(SONAVERDE_SOURCE_DIR) + "/examples/ode-to-joy.mid"};
  const std::string folder = SharedDataDir() + "/follow-eval";
  if (DIR* dir = ::opendir(folder.c_str())) {
    std::vector<std::string> scores;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      // Skips the folder's own "." and ".." entries along with hidden ones.
      if (name[0] == '.') continue;
      const std::string score = folder + "/" + name + "/score.mid";
      if (::access(score.c_str(), R_OK) == 0) scores.push_back(score);
    }
    ::closedir(dir);
    // readdir promises no order, so sorting makes runs visit the scores in the same sequence.
    std::sort(scores.begin(), scores.end());
    files.insert(files.end(), scores.begin(), scores.end());
  }
  return files;
}

// Follows the chord events to their note records and from there back to the staff notes, counting
// how often each staff note is reached.
void CheckEveryNoteOnce(const NotationLayout& layout, const std::string& where) {
  std::array<std::vector<int>, 2> seen;
  for (size_t s = 0; s < 2; ++s) seen[s].assign(layout.staffNotes.staff[s].size(), 0);
  std::set<int32_t> records;
  for (const NotationEvent& e : layout.sgEventHandle) {
    if (e.kind != NotationKind::Chord) continue;
    const size_t staff = Has(e, NotationFlag::LowerStaff) ? 1 : 0;
    for (int k = 0; k < e.noteCount; ++k) {
      // Chord events may point at the same records, and a record counts only the first time. Two
      // different records for one staff note still count twice. A chord with data 10 and three
      // notes covers records 10, 11 and 12.
      if (!records.insert(e.data + k).second) continue;
      const NotationNote& n = layout.sgNoteHandle[static_cast<size_t>(e.data + k)];
      // The index is used right below, so both bounds must hold first; a negative one would turn
      // into a huge size_t.
      ASSERT_GE(n.staffNote, 0) << where;
      ASSERT_LT(static_cast<size_t>(n.staffNote), seen[staff].size()) << where;
      EXPECT_EQ(n.pitch, layout.staffNotes.staff[staff][static_cast<size_t>(n.staffNote)].pitch) << where;
      ++seen[staff][static_cast<size_t>(n.staffNote)];
    }
  }
  // A count of 0 is a note lost from the notation, 2 a note written twice.
  for (size_t s = 0; s < 2; ++s) {
    for (size_t i = 0; i < seen[s].size(); ++i)
      ASSERT_EQ(seen[s][i], 1) << where << ": staff " << s << " note " << i << " appears " << seen[s][i]
                               << " times";
  }
}

// The lines must divide the bars without gap or overlap, and within a line the bars must stand
// side by side inside the margins.
void CheckBarsAndLines(const NotationLayout& layout, const std::string& where) {
  const int right = layout.leftMargin + layout.lineWidth;
  ASSERT_FALSE(layout.sgLineHandle.empty()) << where;
  int expectedBar = 0;
  for (const NotationLine& line : layout.sgLineHandle) {
    // Lines of 3, 3 and 1 bars must start at bars 0, 3 and 6; the sum, 7, is compared with the
    // number of bars at the end.
    ASSERT_EQ(line.firstBar, expectedBar) << where;
    expectedBar += line.barCount;
    int previousRight = layout.leftMargin;
    for (int b = line.firstBar; b < line.firstBar + line.barCount; ++b) {
      const NotationBar& bar = layout.sgBarHandle[static_cast<size_t>(b)];
      if (b > 0) {
        ASSERT_GT(bar.time, layout.sgBarHandle[static_cast<size_t>(b) - 1].time) << where << " bar " << b;
      }
      // Start at the opposite extremes so that the first visible event sets both edges.
      int left = INT32_MAX, barRight = INT32_MIN;
      for (int i = bar.firstEvent; i < bar.firstEvent + bar.eventCount; ++i) {
        const NotationEvent& e = layout.sgEventHandle[static_cast<size_t>(i)];
        // Hidden events take no room on the line, such as the clef that a bar carries in case it
        // comes first in a line.
        if (e.flags & (NotationFlag::NotShownInLine | NotationFlag::NeverShown) || e.width == 0) continue;
        // x is not the left edge: a notehead shifted to the left of the stem, for instance, needs
        // the leftSpace before it.
        left = std::min(left, e.x - e.leftSpace);
        barRight = std::max(barRight, e.x + e.width);
      }
      ASSERT_GE(left, previousRight) << where << ": bar " << b << " overlaps the bar before it";
      ASSERT_LE(barRight, right) << where << ": bar " << b << " runs past the line's width";
      previousRight = barRight;
    }
  }
  ASSERT_EQ(static_cast<size_t>(expectedBar), layout.sgBarHandle.size()) << where;
}

// Adds up the chords and rests of each staff and expects the bar's full length, at 24 ticks a
// beat: 96 for four beats.
void CheckBarDurations(const NotationLayout& layout, const std::string& where) {
  for (size_t b = 0; b < layout.sgBarHandle.size(); ++b) {
    const NotationBar& bar = layout.sgBarHandle[b];
    std::array<int, 2> ticks{};
    for (int i = bar.firstEvent; i < bar.firstEvent + bar.eventCount; ++i) {
      const NotationEvent& e = layout.sgEventHandle[static_cast<size_t>(i)];
      if (e.kind != NotationKind::Chord && e.kind != NotationKind::Rest) continue;
      const size_t staff = Has(e, NotationFlag::LowerStaff) ? 1 : 0;
      // This rest, at the very start of the bar, stands for the whole bar whatever its meter, so
      // in a bar of three beats it lasts 72 ticks.
      const bool wholeBarRest =
          e.kind == NotationKind::Rest && e.valueCode == 7 && e.beat == bar.firstClick && e.tick == 0;
      const int dots = Has(e, NotationFlag::DoubleDotted) ? 2 : Has(e, NotationFlag::Dotted) ? 1 : 0;
      const int notated =
          NotatedLengthTicks(e.valueCode, dots, Has(e, NotationFlag::Triplet), e.beatExponent);
      // A value stands for what it shows, but for the shortest value under a short beat, which also
      // stands for the shorter notes the notation has no value for.
      if (wholeBarRest) {
        EXPECT_EQ(e.lengthTicks, bar.beats * 24) << where << ": bar " << b;
      } else if (e.valueCode == 1 && e.lengthTicks < notated) {
        EXPECT_GE(e.beatExponent, 4) << where << ": bar " << b;
      } else {
        ASSERT_EQ(e.lengthTicks, notated) << where << ": bar " << b << " event " << i;
      }
      // Adds the real length, not the notated one, so the sum stays exact where the shortest value
      // stands for a shorter note.
      ticks[staff] += e.lengthTicks;
    }
    // With one staff the second sum stays 0 and must not be compared.
    for (size_t s = 0; s < (layout.TwoStaffs() ? 2u : 1u); ++s)
      ASSERT_EQ(ticks[s], bar.beats * 24) << where << ": bar " << b << " staff " << s;
  }
}

// Compares positions, widths and flags of the events, then the line breaks and the page. The sizes
// are checked first because the loops index both layouts together.
void CheckSameLayout(const NotationLayout& a, const NotationLayout& b, const std::string& where) {
  ASSERT_EQ(a.sgEventHandle.size(), b.sgEventHandle.size()) << where;
  for (size_t i = 0; i < a.sgEventHandle.size(); ++i) {
    const NotationEvent &x = a.sgEventHandle[i], &y = b.sgEventHandle[i];
    ASSERT_TRUE(x.x == y.x && x.flags == y.flags && x.width == y.width && x.leftSpace == y.leftSpace)
        << where << ": event " << i;
  }
  ASSERT_EQ(a.sgLineHandle.size(), b.sgLineHandle.size()) << where;
  for (size_t i = 0; i < a.sgLineHandle.size(); ++i) {
    ASSERT_EQ(a.sgLineHandle[i].firstBar, b.sgLineHandle[i].firstBar) << where << ": line " << i;
    // The spare width of a line is split over its gaps: 20 pixels over 9 gaps are 2 for each, with
    // a remainder of 2.
    ASSERT_EQ(a.sgLineHandle[i].extraPerGap, b.sgLineHandle[i].extraPerGap) << where << ": line " << i;
    ASSERT_EQ(a.sgLineHandle[i].extraRemainder, b.sgLineHandle[i].extraRemainder) << where << ": line " << i;
  }
  ASSERT_EQ(a.vertical.linesPerPage, b.vertical.linesPerPage) << where;
}

TEST(CorpusLayout, EveryScoreInEverySizeAndWidth) {
  SONAVERDE_REQUIRE_SHARED_DATA();
  const std::vector<std::string> files = CorpusFiles();
  // Guards against passing on the example alone when the shared scores are not found.
  ASSERT_GT(files.size(), 20u);
  int rebreaks = 0;
  for (const std::string& file : files) {
    std::unique_ptr<Piece> piece;
    ASSERT_EQ(
        LoadStandardMidiFile(FileSpec::ForPath(file), piece, [](const std::string&) { return true; }).code,
        kLoadOk)
        << file;
    piece->sendConcludingMidi = false;
    ASSERT_TRUE(BuildScoreStaffNotes(*piece)) << file;
    for (int size = 0; size < 3; ++size) {
      GlobalSettings settings;
      settings.notationSize = size;
      // One view serves all three widths of a size, so the later widths can reuse its bars and
      // only break the lines anew.
      NotationView view;
      for (int width : {700, 1024, 1600}) {
        const std::string where = file + " size " + std::to_string(size) + " width " + std::to_string(width);
        // A new window for each width, since the layout may widen clientWidth and that must not
        // carry over to the next.
        NotationWindow window;
        window.clientWidth = width;
        window.screenWidth = 8192;  // a very wide bar widens the window rather than leave the notation
        window.screenHeight = 4096;
        std::vector<int> messages;
        NotationHooks hooks;
        hooks.showMessage = [&](int id) { messages.push_back(id); };
        ASSERT_TRUE(view.SetUpNotation(piece.get(), settings, window, hooks)) << where;
        // A message would mean that the notation fell back to a smaller size or was given up, and
        // the checks below would then test another layout than the one named.
        ASSERT_TRUE(messages.empty()) << where << ": message " << messages.front();
        ASSERT_EQ(settings.notationSize, size) << where;
        const NotationLayout& layout = view.layout();
        CheckEveryNoteOnce(layout, where);
        CheckBarsAndLines(layout, where);
        CheckBarDurations(layout, where);
        // A fatal failure in a helper leaves only that helper, so the test has to stop here
        // itself.
        if (HasFatalFailure()) return;
        if (width == 1600) {
          // The re-broken layout is the one a full layout at this width gives. (A window that had
          // to widen for a wide bar was laid out in full again.)
          rebreaks += view.lastDepth() == NotationDepth::Rebreak ? 1 : 0;
          NotationView fresh;
          // Copied after the set-up above, so the fresh view starts from the width the window
          // ended up with.
          NotationWindow same = window;
          ASSERT_TRUE(fresh.SetUpNotation(piece.get(), settings, same)) << where;
          CheckSameLayout(layout, fresh.layout(), where);
        }
      }
    }
    DisposePiece(piece);
  }
  // More than 20 files in three sizes give at least 63 layouts at the last width. Most of them
  // must have come from re-breaking, or the comparison would only set full layouts against each
  // other.
  EXPECT_GT(rebreaks, 40);
}

}  // namespace
