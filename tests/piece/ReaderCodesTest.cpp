// The reader's result codes and what it does with malformed files: each row is a file and its code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "SmfFixture.h"

namespace {

struct CodeCase {
  const char* name;
  Bytes bytes;
  int code;
};

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) Append(out, p);
  return out;
}

std::vector<CodeCase> CodeCases() {
  const Track conductor = Track().Tempo(0, 500000).End();
  const Track notes = SimpleNotes();
  std::vector<CodeCase> cases = {
      {"EmptyFile", {}, kLoadUnexpectedEnd},
      {"PlainText", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'm', 'i', 'd', 'i', ' ', 'f', 'i', 'l', 'e'},
       kLoadBadFormat},
      {"HeaderOfSevenBytes",
       Concat({Chunk("MThd", {0, 1, 0, 2, 0, 96, 0}), conductor.Chunk(), notes.Chunk()}), kLoadBadFormat},
      {"FormatTwo", Concat({Header(2, 2, 96), conductor.Chunk(), notes.Chunk()}), kLoadWrongType},
      {"DivisionZero", Concat({Header(1, 2, 0), conductor.Chunk(), notes.Chunk()}), kLoadBadFormat},
      {"TimeCodeDivision", Concat({Header(1, 2, 0xE728), conductor.Chunk(), notes.Chunk()}), kLoadBadFormat},
      {"NoTrackChunkDeclared", Concat({Header(0, 0, 96), notes.Chunk()}), kLoadBadFormat},
      {"TooManyTracksDeclared", Concat({Header(1, 40000, 96), conductor.Chunk(), notes.Chunk()}),
       kLoadBadFormat},
      {"HeaderOnly", Header(1, 2, 96), kLoadUnexpectedEnd},
      {"FewerChunksThanDeclared", Concat({Header(1, 3, 96), conductor.Chunk(), notes.Chunk()}),
       kLoadUnexpectedEnd},
      {"ChunkClaimsMoreThanTheFile", Concat({Header(0, 1, 96), Chunk("MTrk", notes.data(), 0x7FFFFFF0)}),
       kLoadUnexpectedEnd},
      {"SecondHeaderWhereATrackShouldBe", Concat({Header(1, 2, 96), conductor.Chunk(), Header(1, 2, 96)}),
       kLoadBadFormat},
      {"DataByteWithoutRunningStatus", File(0, 96, {Track().Raw(0, {0x3C, 0x40}).End()}), kLoadBadFormat},
      {"DataByteAbove127InNote", File(0, 96, {Track().Raw(0, {0x90, 0x3C, 0x80}).End()}), kLoadBadFormat},
      {"DataByteAbove127InController",
       File(0, 96, {Track().Raw(0, {0xB0, 0x90, 0x10}).Note(0, 0, 60, 10).End()}), kLoadBadFormat},
      {"ContinuationBeforeAnySysEx", File(1, 96, {Track().Raw(0, {0xF7, 0x01, 0x10}).End(), notes}),
       kLoadBadFormat},
      {"NoNotes", File(1, 96, {conductor, Track().Control(0, 0, 7, 100).End()}), kLoadNoNotes},
      {"NoteOnsOfVelocityZeroOnly", File(0, 96, {Track().On(0, 0, 60, 0).End()}), kLoadNoNotes},
      {"DenominatorAbove64", File(1, 96, {Track().Meter(0, 4, 7).End(), notes}), kLoadUnusualMeter},
      {"BeatShorterThanOneClick", File(1, 8, {Track().Meter(0, 4, 6).End(), notes}), kLoadUnusualMeter},
      {"UnknownChunkBeforeTheConductorIsSkipped",
       Concat({Header(1, 2, 96), Chunk("Junk", {1, 2, 3}), conductor.Chunk(), notes.Chunk()}), kLoadOk},
      {"TrailingByteAfterLastChunk", Concat({File(1, 96, {conductor, notes}), Bytes{0}}), kLoadOk},
  };
  return cases;
}

class ReaderCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(ReaderCode, GivesItsCodeAndNothingOnFailure) {
  const CodeCase& c = GetParam();
  Loaded loaded = LoadBytes(c.bytes);
  EXPECT_EQ(loaded.result.code, c.code);
  EXPECT_EQ(loaded.piece != nullptr, c.code == kLoadOk);
}

INSTANTIATE_TEST_SUITE_P(Files, ReaderCode, ::testing::ValuesIn(CodeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The fault: the test named fixed paths that every process shares, "/nonexistent/x.mid" (which a
// test run as root may create: the log used to make any missing folder of its file) and the
// temporary folder itself, and it failed once among parallel runs. It now uses a folder of its own.
TEST(ReaderCode, MissingFileCannotBeOpened) {
  std::string folder = ::testing::TempDir() + "/reader-missing-XXXXXX";
  ASSERT_NE(::mkdtemp(folder.data()), nullptr);
  std::unique_ptr<Piece> piece;
  LoadResult result = LoadStandardMidiFile(FileSpec{folder + "/absent/x.mid", "x.mid"}, piece,
                                           [](const std::string&) { return true; });
  EXPECT_EQ(result.code, kLoadCannotOpen);
  EXPECT_EQ(piece, nullptr);
  result = LoadStandardMidiFile(FileSpec{folder, "dir"}, piece, [](const std::string&) { return true; });
  EXPECT_EQ(result.code, kLoadCannotOpen);
  EXPECT_EQ(piece, nullptr);
  ::rmdir(folder.c_str());
}

// The question about a broken track is asked once per load; No ends it with code 5.
TEST(ProceedQuestion, AskedOnceAndNoCancels) {
  const Track brokenConductor = Track().Tempo(0, 500000);  // no End-of-Track
  const Track brokenTrack = Track().Note(0, 0, 60, 96);    // no End-of-Track either
  const Bytes file = File(1, 96, {brokenConductor, brokenTrack});

  Loaded yes = LoadBytes(file, true);
  EXPECT_EQ(yes.result.code, kLoadOk);
  EXPECT_TRUE(yes.result.askedProceed);
  EXPECT_EQ(yes.questions, 1);
  EXPECT_EQ(NoteCount(*yes.piece), 1);

  Loaded no = LoadBytes(file, false);
  EXPECT_EQ(no.result.code, kLoadUserCancelled);
  EXPECT_TRUE(no.result.askedProceed);
  EXPECT_EQ(no.questions, 1);
  EXPECT_EQ(no.piece, nullptr);

  Loaded fine = LoadBytes(File(1, 96, {Track().End(), SimpleNotes()}), false);
  EXPECT_EQ(fine.result.code, kLoadOk);
  EXPECT_FALSE(fine.result.askedProceed);
}

TEST(ProceedQuestion, LogLinesNameTheBrokenPart) {
  std::vector<std::string> lines = LogLinesOf([] { LoadBytes(File(0, 96, {SimpleNotes().Bare({0x00})})); });
  EXPECT_TRUE(Contains(lines, "File is missing EndOfTrack event or has additional data after the end"));

  lines = LogLinesOf([] { LoadBytes(File(1, 96, {Track().End(), Track().Note(0, 0, 60, 10)})); });
  EXPECT_TRUE(Contains(lines, "Track 1 is missing EndOfTrack event or has additional data after the end"));

  lines = LogLinesOf([] { LoadBytes(File(1, 96, {Track().Tempo(0, 400000), SimpleNotes()})); });
  EXPECT_TRUE(
      Contains(lines, "Conductor track is missing EndOfTrack event or has additional data after the end"));
}

// The question comes once, but every broken track still gets its line: the log tells which parts of
// the file are damaged.
TEST(ProceedQuestion, EveryBrokenTrackIsLoggedAfterTheQuestion) {
  Loaded loaded;
  const std::vector<std::string> lines = LogLinesOf([&] {
    loaded = LoadBytes(File(
        1, 96,
        {Track().Tempo(0, 500000), SimpleNotes(), Track().Note(0, 1, 60, 10), Track().Note(0, 2, 62, 10)}));
  });
  ASSERT_EQ(loaded.result.code, kLoadOk);
  EXPECT_EQ(loaded.questions, 1);
  EXPECT_TRUE(
      Contains(lines, "Conductor track is missing EndOfTrack event or has additional data after the end"));
  EXPECT_FALSE(Contains(lines, "Track 1 is missing EndOfTrack event or has additional data after the end"));
  EXPECT_TRUE(Contains(lines, "Track 2 is missing EndOfTrack event or has additional data after the end"));
  EXPECT_TRUE(Contains(lines, "Track 3 is missing EndOfTrack event or has additional data after the end"));
}

// Lengths that reach past their chunk end the pass there, as a missing End-of-Track does.
TEST(BadInput, MetaAndSysExLengthsStayInsideTheirChunk) {
  for (const Bytes& tail : {Bytes{0xFF, 0x06, 0x8F, 0xFF, 0xFF, 0x7F, 'x'}, Bytes{0xF0, 0x7F, 0x01},
                            Bytes{0xFF}, Bytes{0x90, 0x3C}, Bytes{0x80}}) {
    Track track = Track().Note(0, 0, 60, 10);
    track.Raw(0, tail);
    Loaded loaded = LoadBytes(File(1, 96, {Track().End(), track}));
    EXPECT_EQ(loaded.result.code, kLoadOk);
    EXPECT_TRUE(loaded.result.askedProceed);
    ASSERT_NE(loaded.piece, nullptr);
    EXPECT_EQ(NoteCount(*loaded.piece), 1);
  }
}

// Very large delta times and an absurdly fast tempo: times saturate or collapse to 0 ms, yet the
// load ends and every list stays in order within the piece.
TEST(BadInput, ExtremeTimesLoadWithinBounds) {
  // Slow tempo, huge delta times: clock time saturates at the int32 limit.
  Track huge;
  for (int i = 0; i < 40; ++i) huge.Note(0x0FFFFFFF, 0, 60, 0x0FFFFFFF);
  Loaded saturated = LoadBytes(File(1, 1, {Track().Tempo(0, 0xFFFFFF).End(), huge.End()}));
  ASSERT_EQ(saturated.result.code, kLoadOk);
  EXPECT_EQ(saturated.piece->endTime, INT32_MAX);
  EXPECT_EQ(TrackOf(*saturated.piece, 0).midiDataHandle.back().time, INT32_MAX);

  // Fast tempo, huge delta times: billions of beats in little clock time. The grid refuses to grow
  // without bound.
  Loaded endless = LoadBytes(File(1, 1, {Track().Tempo(0, 1).End(), huge}));
  EXPECT_EQ(endless.result.code, kLoadOutOfMemory);

  // Absurdly fast tempo: every event at 0 ms; the grid still ends.
  Loaded fast = LoadBytes(File(1, 960, {Track().Tempo(0, 1).End(), SimpleNotes(8)}));
  ASSERT_EQ(fast.result.code, kLoadOk);
  EXPECT_EQ(fast.piece->endTime, 0);
  EXPECT_GE(fast.piece->clickTrackHandle.size(), 2u);

  Track late;
  late.Note(0x0FFFFFFF, 0, 60, 10).Note(0x0FFFFFFF, 0, 62, 10);
  Loaded slow = LoadBytes(File(1, 0x7FFF, {Track().Tempo(0, 1000).End(), late.End()}));
  ASSERT_EQ(slow.result.code, kLoadOk);
  const Piece& piece = *slow.piece;
  const auto& events = TrackOf(piece, 0).midiDataHandle;
  for (size_t i = 1; i < events.size(); ++i) EXPECT_LE(events[i - 1].time, events[i].time);
  EXPECT_LE(events.back().time, piece.endTime);
  EXPECT_EQ(piece.clickTrackHandle.back().time, piece.endTime);
}

TEST(BadInput, TempoEventsOfZeroOrTooShortAreIgnored) {
  Track conductor;
  conductor.Meta(0, 0x51, {0, 0, 0}).Meta(0, 0x51, {0x07, 0xA1}).End();
  Loaded loaded = LoadBytes(File(1, 480, {conductor, SimpleNotes()}));
  ASSERT_EQ(loaded.result.code, kLoadOk);
  EXPECT_EQ(loaded.piece->temposHandle.size(), 1u);                  // the sentinel only
  EXPECT_EQ(TrackOf(*loaded.piece, 0).midiDataHandle[1].time, 100);  // 96 clicks at the default tempo
}

TEST(BadInput, KeySignatureOutsideSevenIsIgnored) {
  Loaded loaded = LoadBytes(File(1, 96, {Track().Key(0, 9, false).Key(0, -3, true).End(), SimpleNotes()}));
  ASSERT_EQ(loaded.result.code, kLoadOk);
  ASSERT_EQ(loaded.piece->keySignatureHandle.size(), 1u);
  EXPECT_EQ(loaded.piece->keySignatureHandle[0].sharpsFlats, -3);
  EXPECT_EQ(loaded.piece->fileKeySignature, -3 + 15);
}

// The offset is where the conductor's End-of-Track delta time lies in the file, also when an unknown
// chunk comes before the conductor.
TEST(BadInput, ConductorEndOfTrackOffsetIsTheFileOffset) {
  const Track conductor = Track().Tempo(0, 500000).End(5);
  const Bytes junk = Chunk("Junk", {1, 2, 3, 4, 5});
  Bytes file = Header(1, 2, 96);
  Append(file, junk);
  Append(file, conductor.Chunk());
  Append(file, SimpleNotes().Chunk());
  Loaded loaded = LoadBytes(file);
  ASSERT_EQ(loaded.result.code, kLoadOk);
  const size_t expected = 14 + junk.size() + 8 + (conductor.data().size() - 4);
  EXPECT_EQ(loaded.piece->conductorEndOfTrackOffset, static_cast<int32_t>(expected));
  EXPECT_EQ(file[expected], 5);  // the delta time
  EXPECT_EQ(file[expected + 1], 0xFF);
}

}  // namespace
