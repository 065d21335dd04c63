// A whole headless run: the bundled example piece accompanying its recorded soloist.
#include "TransportHarness.h"
#include "follower/InputSoloist.h"
#include "follower/ScoreSubmission.h"
#include "piece/LoadFile.h"
#include "playback/PlayAndFollowRun.h"

namespace {

const std::string kExamples = std::string(SONAVERDE_SOURCE_DIR) + "/examples/";

std::unique_ptr<Piece> LoadExample(const std::string& name) {
  FileSpec spec{kExamples + name, name};
  std::unique_ptr<Piece> piece;
  const LoadResult result = LoadStandardMidiFile(spec, piece, [](const std::string&) { return true; });
  EXPECT_EQ(result.code, kLoadOk) << name;
  return piece;
}

// The example piece's recorded soloist (empty, with a failure, when it cannot be read).
std::vector<SoloistMessage> ExampleSoloist() {
  std::vector<SoloistMessage> messages;
  std::string error;
  EXPECT_TRUE(ReadSoloistFile(kExamples + "ode-to-joy-soloist.mid", messages, error)) << error;
  return messages;
}

TEST(SoloistFileTest, ReadsEveryChannelMessageInTimeOrder) {
  std::vector<SoloistMessage> messages = ExampleSoloist();
  ASSERT_FALSE(messages.empty());
  int ons = 0, offs = 0;
  for (size_t i = 0; i < messages.size(); ++i) {
    if (i > 0) {
      EXPECT_LE(messages[i - 1].timeMs, messages[i].timeMs);
    }
    const uint8_t kind = messages[i].bytes[0] & 0xF0;
    if (kind == 0x90 && messages[i].bytes[2] > 0)
      ++ons;
    else if (kind == 0x80 || kind == 0x90)
      ++offs;
  }
  EXPECT_EQ(ons, offs);
  EXPECT_NEAR(messages.front().timeMs, 800, 15);  // the lead-in before the first note

  std::string error;
  EXPECT_FALSE(ReadSoloistFile("/nonexistent/soloist.mid", messages, error));
  EXPECT_FALSE(error.empty());
}

TEST_F(TransportTest, TheExamplePieceAccompaniesItsRecordedSoloist) {
  auto piece = LoadExample("ode-to-joy.mid");
  ASSERT_TRUE(piece);
  const std::vector<SoloistMessage> soloist = ExampleSoloist();
  ASSERT_FALSE(soloist.empty());
  openAndSubmit(std::move(piece));
  FollowRunOptions options;
  options.soloist = soloist;
  options.recordPath = testing::TempDir() + "/ode-recorded.mid";
  const FollowRunResult result = RunPlayAndFollow(options);
  ASSERT_TRUE(result.ok) << result.error;
  // The recording holds the soloist's notes: all of them but a last one that comes after the
  // follower has passed the score's last note (the follower does not report those).
  const Performance& p = gRecordedPerformances[1];
  int recordedOns = 0, playedOns = 0;
  for (const MidiEvent& e : p.tracksData[0].midiDataHandle) recordedOns += e.status == 0x90 && e.data2 > 0;
  for (const SoloistMessage& m : soloist) playedOns += (m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] > 0;
  EXPECT_GE(recordedOns, playedOns - 1);
  EXPECT_LE(recordedOns, playedOns);
  // The accompaniment played to the end of the piece.
  EXPECT_GT(result.stopMusicTime, gPiece->endTime * 9 / 10);
  const std::string trace = takeTrace();
  EXPECT_GT(std::count(trace.begin(), trace.end(), '\n'), 100) << trace;
  std::vector<SoloistMessage> reread;
  std::string error;
  ASSERT_TRUE(ReadSoloistFile(options.recordPath, reread, error)) << error;
  int rereadOns = 0;
  for (const SoloistMessage& m : reread) rereadOns += (m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] > 0;
  EXPECT_EQ(rereadOns, recordedOns);  // the written file holds what was recorded
  std::remove(options.recordPath.c_str());
}

// The same with the score handed over as opening a file does, with the program's default
// following preferences (Perform mode, automatic start and jumps allowed).
TEST_F(TransportTest, TheExamplePieceSubmittedAsTheProgramDoesFollowsItsSoloist) {
  auto piece = LoadExample("ode-to-joy.mid");
  ASSERT_TRUE(piece);
  const std::vector<SoloistMessage> soloist = ExampleSoloist();
  ASSERT_FALSE(soloist.empty());
  open(std::move(piece));  // submitted as opening a piece submits it
  FollowRunOptions options;
  options.soloist = soloist;
  options.metronome = true;
  const FollowRunResult result = RunPlayAndFollow(options);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_GT(result.stopMusicTime, gPiece->endTime * 9 / 10);
  EXPECT_TRUE(HavePerformance());
}

// The fault: the recorded soloist re-struck D4 44 ms after releasing it, the input's contact-bounce
// filter took the second D4 for a bounce, and Learn mode waited at the final note for good.
TEST_F(TransportTest, TheExampleInLearnModeReachesTheFinalNote) {
  auto piece = LoadExample("ode-to-joy.mid");
  ASSERT_TRUE(piece);
  const std::vector<SoloistMessage> soloist = ExampleSoloist();
  ASSERT_FALSE(soloist.empty());
  gGlobalSettings.followingMode = 0;  // Learn
  open(std::move(piece));             // submitted as opening a piece submits it
  ASSERT_FALSE(gPiece->staffHandle[0].empty());
  const int32_t finalNote = gPiece->staffHandle[0].back().start;
  FollowRunOptions options;
  options.soloist = soloist;
  const FollowRunResult result = RunPlayAndFollow(options);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_GT(result.stopMusicTime, finalNote);
}

}  // namespace
