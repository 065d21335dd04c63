/*
 * Checks the naming functions on tracks and pieces built in memory, so no file is read. Most tests
 * walk a table of inputs and expected texts, with checks that carry on after a failure and print
 * the row. Track names are tested first through GetTrackName2, which is given the tracks, their
 * count and the naming type, and later through GetTrackName, which takes these from a piece. The
 * rest covers titles, note names, number parsing, code tables and the stripping of blanks.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shared/Names.h"

namespace {

// Without a program the track counts as having selected no patch, which is different from program
// 0, the first sound. Channels count from 0: 9 is the drum channel, and 16 is the first channel of
// Output B.
TrackData Track(int channel, int program = kNoProgram, int msb = 0, int lsb = 0, std::string fileName = "") {
  TrackData track;
  track.channel = static_cast<int16_t>(channel);
  track.fileChannel = static_cast<int16_t>(channel);
  track.initialProgram = static_cast<uint8_t>(program);
  track.initialBankMSB = static_cast<uint8_t>(msb);
  track.initialBankLSB = static_cast<uint8_t>(lsb);
  track.trackNameHandle = std::move(fileName);
  return track;
}

// The label in what is printed on failure; index says which of the row's tracks is to be named.
struct TrackRow {
  const char* what;
  std::vector<TrackData> tracks;
  int index;
  int nameType;
  const char* name;
};

// The rows follow the steps of the look-up: find a patch, try its bank, fall back to the basic
// bank, and last use "(Track N)" or, for drums, "Percussion". In the first row, track 0 has no
// program; track 1 has one but on another channel, so track 2 lends program 24 and its later rival
// 56 is ignored. The numbers in "(Track N)" start at 1 while the index starts at 0. A drum track
// can end with a melodic name: XG bank 5 with program 3 gives "HnkyTonk".
TEST(TrackNames, ByNamingTypeAndBank) {
  const std::vector<TrackRow> rows = {
      // Patch borrowed from the first other track on the same output channel with a program.
      {"shared channel", {Track(0), Track(1, 40), Track(0, 24), Track(0, 56)}, 0, kTrackNamesXG, "NylonGtr"},
      {"no one to borrow from", {Track(0), Track(1, 40)}, 0, kTrackNamesXG, "(Track 1)"},
      {"output B is another channel", {Track(16), Track(0, 24)}, 0, kTrackNamesGM, "(Track 1)"},
      // GM: bank 0,0 of the XG list whatever the bank; drums are "Percussion".
      {"GM", {Track(0, 0, 8, 3)}, 0, kTrackNamesGM, "GrandPno"},
      {"GM drums", {Track(1, 0), Track(9, 0)}, 1, kTrackNamesGM, "Percussion"},
      // File names: a drum track without a name is numbered, not "Percussion".
      {"file name", {Track(0, 0, 0, 0, "  Melody  ")}, 0, kTrackNamesFromFile, "Melody"},
      {"file drums unnamed", {Track(0), Track(1), Track(9, 0)}, 2, kTrackNamesFromFile, "(Track 3)"},
      {"file name of blanks", {Track(0, 0, 0, 0, "   ")}, 0, kTrackNamesFromFile, ""},
      // XG.
      {"XG bank missing", {Track(0, 4, 0, 2)}, 0, kTrackNamesXG, "E.Piano1"},
      {"XG variation", {Track(0, 0, 0, 1)}, 0, kTrackNamesXG, "GrndPnoK"},
      {"XG program not in bank", {Track(0, 9, 0, 1)}, 0, kTrackNamesXG, "Glocken"},
      {"XG SFX bank", {Track(0, 3, 64, 0)}, 0, kTrackNamesXG, "Str Slap"},
      {"XG drums default kit", {Track(9, 0)}, 0, kTrackNamesXG, "StandKit"},
      {"XG drums bank 0 LSB 5", {Track(9, 25, 0, 5)}, 0, kTrackNamesXG, "AnalgKit"},
      {"XG drums unknown kit", {Track(9, 5)}, 0, kTrackNamesXG, "Percussion"},
      {"XG drums SFX kit bank", {Track(9, 1, 126, 0)}, 0, kTrackNamesXG, "SFX Kit2"},
      {"XG drums bank missing", {Track(9, 3, 5, 0)}, 0, kTrackNamesXG, "HnkyTonk"},
      {"XG no program", {Track(0)}, 0, kTrackNamesXG, "(Track 1)"},
      {"XG drums no program", {Track(9)}, 0, kTrackNamesXG, "Percussion"},
      // GS: drum sets by program; MSB and LSB must both match a bank.
      {"GS capital", {Track(0, 2)}, 0, kTrackNamesGS, "Piano 3"},
      {"GS variation", {Track(0, 4, 8, 0)}, 0, kTrackNamesGS, "Detuned EP 1"},
      {"GS variation with LSB", {Track(0, 4, 8, 1)}, 0, kTrackNamesGS, "E.Piano 1"},
      {"GS program not in bank", {Track(0, 7, 8, 0)}, 0, kTrackNamesGS, "Clav."},
      {"GS drum set", {Track(9, 25)}, 0, kTrackNamesGS, "TR-808 Kit"},
      {"GS drum set unknown", {Track(9, 1)}, 0, kTrackNamesGS, "Percussion"},
      // GM2: a GM file (MSB 0) falls back to bank 121,0; drums with MSB 0 use bank 120,0.
      {"GM2 from a GM file", {Track(0, 1)}, 0, kTrackNamesGM2, "BrightPiano"},
      {"GM2 variation", {Track(0, 0, 121, 1)}, 0, kTrackNamesGM2, "GrandPnoWide"},
      {"GM2 program not in bank", {Track(0, 8, 121, 1)}, 0, kTrackNamesGM2, "Celesta"},
      {"GM2 drums", {Track(9, 0)}, 0, kTrackNamesGM2, "StandardSet"},
      {"GM2 drums unknown set", {Track(9, 1)}, 0, kTrackNamesGM2, "Percussion"},
      // Unknown naming types fall back.
      {"type -1", {Track(0, 0)}, 0, -1, "(Track 1)"},
      {"type -1 drums", {Track(9, 0)}, 0, -1, "Percussion"},
  };
  for (const TrackRow& row : rows) {
    EXPECT_EQ(GetTrackName2(row.index, row.tracks, static_cast<int>(row.tracks.size()), row.nameType),
              row.name)
        << row.what;
  }
}

// Setting nameToUse to 1 puts the custom name ahead of the naming type, even an unknown type, and
// ahead of the name from the file. Blanks around it are stripped.
TEST(TrackNames, CustomNamesOverrideEveryType) {
  std::vector<TrackData> tracks = {Track(9, 0, 0, 0, "Drums in file")};
  tracks[0].nameToUse = 1;
  tracks[0].customNameHandle = " My kit ";
  for (int type : {0, 1, 2, 3, 4, -1}) EXPECT_EQ(GetTrackName2(0, tracks, 1, type), "My kit") << type;
  // An empty custom name numbers the track, even a drum track.
  tracks[0].customNameHandle.clear();
  EXPECT_EQ(GetTrackName2(0, tracks, 1, kTrackNamesXG), "(Track 1)");
}

TEST(TrackNames, OnlyTheFirstTracksLendTheirPatch) {
  // The spare record after the piece's tracks is not one of them.
  std::vector<TrackData> tracks = {Track(0), Track(1), Track(0, 24)};
  // The same three records are used with two counts. With 2, the track that could lend program 24
  // is out of reach; with 3, it is found.
  EXPECT_EQ(GetTrackName2(0, tracks, 2, kTrackNamesXG), "(Track 1)");
  EXPECT_EQ(GetTrackName2(0, tracks, 3, kTrackNamesXG), "NylonGtr");
  // An index outside the tracks gives an empty text, not a numbered name, so callers can tell it
  // from a track that has no name.
  EXPECT_EQ(GetTrackName2(5, tracks, 3, kTrackNamesXG), "");
  EXPECT_EQ(GetTrackName2(-1, tracks, 3, kTrackNamesXG), "");
}

// The path ends in the same file name that is stored beside it, so both parts of the FileSpec
// agree.
std::unique_ptr<Piece> PieceNamed(const char* fileName, int nameToUse, const char* sequenceName,
                                  const char* customTitle) {
  auto piece = std::make_unique<Piece>();
  piece->fileSpec = {std::string("/music/") + fileName, fileName};
  piece->nameToUse = static_cast<int16_t>(nameToUse);
  piece->sequenceNameHandle = sequenceName;
  piece->customTitleHandle = customTitle;
  return piece;
}

// ".mid" and ".midi" are removed in any letter case, and only at the very end: "a.b.Mid" keeps
// "a.b". Blanks are stripped on both sides of that step: " Song.mid " must lose its last blank
// before the extension can be seen, and "Song .mid" leaves one behind once it is cut.
TEST(PieceNames, FileNameLosesOnlyAMidiExtension) {
  struct Row {
    const char* name;
    const char* shown;
  };
  const Row rows[] = {
      {"Song.midi", "Song"},
      {"Song.mi", "Song.mi"},
      {"Song.MID", "Song"},
      {"Song.mid", "Song"},
      {"Song.smf", "Song.smf"},
      {" Song.mid ", "Song"},
      {"Song", "Song"},
      {"a.b.Mid", "a.b"},
      {"Song .mid", "Song"},
      {".mid", ""},
      {"", ""},
      {"Song.mi d", "Song.mi d"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(GetPieceFilename(FileSpec{"/x", row.name}), row.shown) << "'" << row.name << "'";
  }
}

// Source 1 is the sequence name, 2 the custom title, and 0 or the unknown 3 the file name.
// "Untitled" in any letter case counts as having no title, so the file name steps in.
TEST(PieceNames, TitleBySourceWithFileNameFallback) {
  struct Row {
    int nameToUse;
    const char* sequence;
    const char* custom;
    const char* title;
  };
  const Row rows[] = {
      {0, "Sequence", "Custom", "Song"}, {1, " Sequence ", "Custom", "Sequence"},
      {1, "UNTITLED", "Custom", "Song"}, {1, " untitled ", "", "Song"},
      {1, "", "Custom", "Song"},         {2, "Sequence", "  Custom  ", "Custom"},
      {2, "Sequence", "", "Song"},       {2, "Sequence", "Untitled", "Song"},
      {3, "Sequence", "Custom", "Song"},
  };
  for (const Row& row : rows) {
    // The file name is the same in every row, so "Song" as a result means that the fallback was
    // taken.
    auto piece = PieceNamed("Song.mid", row.nameToUse, row.sequence, row.custom);
    EXPECT_EQ(GetTitle(piece.get()), row.title) << row.nameToUse << " " << row.sequence << " " << row.custom;
  }
  EXPECT_EQ(GetTitle(nullptr), "");
}

TEST(PieceNames, TrackNameUsesThePiecesNamingType) {
  auto piece = PieceNamed("Song.mid", 0, "", "");
  // The piece holds three records but counts two tracks; the third is a spare and must get no
  // name, just like an index out of range.
  piece->numberOfTracks = 2;
  piece->trackDataHandle = {Track(0, 0, 0, 0, "Right hand"), Track(9, 0), Track(0)};
  piece->trackDefaultNameType = kTrackNamesXG;
  EXPECT_EQ(GetTrackName(piece.get(), 0), "GrandPno");
  EXPECT_EQ(GetTrackName(piece.get(), 1), "StandKit");
  // The type is read at each call, so changing it renames the tracks at once. The drum track has
  // no name in the file and turns from "StandKit" into a numbered one.
  piece->trackDefaultNameType = kTrackNamesFromFile;
  EXPECT_EQ(GetTrackName(piece.get(), 0), "Right hand");
  EXPECT_EQ(GetTrackName(piece.get(), 1), "(Track 2)");
  EXPECT_EQ(GetTrackName(piece.get(), 2), "");  // the spare record
  EXPECT_EQ(GetTrackName(piece.get(), -1), "");
  EXPECT_EQ(GetTrackName(nullptr, 0), "");
}

TEST(NoteNames, SharpsOrFlatsByTheFirstKeySignature) {
  // The octave is the note number divided by 12, with note 0 as C0: 60 is C5, and 127 = 10 * 12 +
  // 7 is G10.
  EXPECT_EQ(NoteToString(60, nullptr), "C5");
  EXPECT_EQ(NoteToString(61, nullptr), "C#5");
  EXPECT_EQ(NoteToString(0, nullptr), "C0");
  EXPECT_EQ(NoteToString(127, nullptr), "G10");
  EXPECT_EQ(NoteToString(21, nullptr), "A1");

  Piece piece;
  EXPECT_EQ(NoteToString(70, &piece), "A#5");  // no key signature: C major
  struct Row {
    int sharpsFlats;
    bool minor;
    const char* name;
  };
  // Minor keys give the flat in every row here, even with three sharps; major keys give it only
  // with a negative count.
  const Row rows[] = {
      {0, false, "A#5"}, {2, false, "A#5"}, {-1, false, "Bb5"}, {0, true, "Bb5"}, {3, true, "Bb5"}};
  for (const Row& row : rows) {
    // The second entry, C major, would spell the note A#5. A row that expects Bb5 therefore fails
    // if any entry but the first is used.
    piece.keySignatureHandle = {KeySignatureEntry{0, static_cast<int16_t>(row.sharpsFlats), row.minor},
                                KeySignatureEntry{5000, 0, false}};
    EXPECT_EQ(NoteToString(70, &piece), row.name) << row.sharpsFlats << (row.minor ? " minor" : " major");
  }
}

TEST(NumberStrings, AcceptsIntegersWithTheirBlanksAndSign) {
  struct Row {
    const char* text;
    bool allowSign;
    bool allowEmpty;
    bool accepted;
    int32_t value;
  };
  // Blanks may stand before the first digit, even after the sign, but not behind it, and a tab is
  // no blank here. A lone sign is accepted as 0 only if both signs and empty input are allowed. At
  // most nine digits count after leading zeros, so the largest value, 999999999, fits in 32 bits
  // without overflow.
  const Row rows[] = {
      {" -12", true, false, true, -12},
      {"12 3", true, true, false, 0},
      {"-", true, true, true, 0},
      {"-", true, false, false, 0},
      {"", false, true, true, 0},
      {"", false, false, false, 0},
      {"   ", false, true, true, 0},
      {"- 5", true, false, true, -5},  // blanks are fine until the first digit
      {"+5", true, false, true, 5},
      {"+5", false, true, false, 0},
      {"-5", false, false, false, 0},
      {"--5", true, false, false, 0},
      {"5-", true, false, false, 0},
      {"12a", false, false, false, 0},
      {"12 ", false, false, false, 0},
      {"\t12", false, false, false, 0},
      {"999999999", false, false, true, 999999999},
      {"1000000000", false, false, false, 0},  // a tenth digit
      {"-999999999", true, false, true, -999999999},
      {"0000000000012", false, false, true, 12},  // leading zeros add no value
      {"007", false, false, true, 7},
  };
  for (const Row& row : rows) {
    // No row expects 1234, so a call that left the value alone would show: rejected text has to
    // set it to 0.
    int32_t value = 1234;
    EXPECT_EQ(VerifyNumberString(row.text, value, row.allowSign, row.allowEmpty), row.accepted) << row.text;
    EXPECT_EQ(value, row.value) << row.text;
  }
}

TEST(NameTables, KnownCodesAndUnknownOnes) {
  EXPECT_EQ(Val2Name(128, MarkerName), "WaitForKeyboardAttack");
  EXPECT_EQ(Val2Name(146, MarkerName), "Quantization");
  EXPECT_EQ(Val2Name(135, MarkerName), "Octave");
  // 147 is one past the last marker code. Unknown codes keep their number in the text, negative
  // ones included.
  EXPECT_EQ(Val2Name(147, MarkerName), "Unknown (147)");
  EXPECT_EQ(Val2Name(-3, MarkerName), "Unknown (-3)");
  EXPECT_EQ(Val2Name(3, ResolutionName), "Sixtyfourth");
  EXPECT_EQ(Val2Name(5, TupletName), "11-let");
  EXPECT_EQ(Val2Name(2, ActionName), "PlayingSmart");
  EXPECT_EQ(Val2Name(7, ActionName), "Unknown (7)");
  EXPECT_EQ(Val2Name(1, FollowingModeName), "Jam");
  // Each call's text stays valid after the next.
  std::string first = Val2Name(200, TupletName);
  std::string second = Val2Name(300, TupletName);
  EXPECT_EQ(first, "Unknown (200)");
  EXPECT_EQ(second, "Unknown (300)");
}

TEST(NameTables, EveryMarkerKindHasItsName) {
  // Marker codes run from 128 to 146 without a gap; one missing from the table would come back as
  // "Unknown (N)". The search at position 0 looks for that text at the start only.
  for (int code = 128; code <= 146; ++code) {
    EXPECT_EQ(Val2Name(code, MarkerName).rfind("Unknown", 0), std::string::npos) << code;
  }
}

TEST(Blanks, StrippedAtBothEnds) {
  struct Row {
    const char* text;
    const char* stripped;
  };
  // Tabs are stripped like spaces, a blank between letters stays, and a text of blanks alone
  // becomes empty.
  const Row rows[] = {{"  a b  ", "a b"}, {"\t a\t", "a"}, {"", ""}, {"   ", ""}, {"x", "x"}};
  for (const Row& row : rows) {
    // The function changes its argument in place, so it needs a string of its own and not the
    // table's literal.
    std::string text = row.text;
    StripLeadingAndTrailingBlanks(text);
    EXPECT_EQ(text, row.stripped) << "'" << row.text << "'";
  }
}

}  // namespace
