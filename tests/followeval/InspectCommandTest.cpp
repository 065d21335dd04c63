// sonaverde-cli inspect on small generated pieces: what it reports of the file's settings, and
// --display choosing the display tracks as the piece's DisplayTrack settings do.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CliRun.h"
#include "piece/WriteFile.h"

namespace {

// A melody in quarter notes and, below it, a second track of near-triplets (0, 172 and 328 ms of
// each 500 ms beat), with or without the display choice stored in the file.
std::string WritePiece(const std::string& name, bool storeDisplayChoice) {
  SmfFile file;
  file.division = 480;
  file.conductor.events = {SmfTempo(0, 500000), SmfMeter(0, 4, 2)};
  if (storeDisplayChoice) {
    file.conductor.events.push_back(SmfSetting(0, "DisplayTrack0Setting 0"));
    file.conductor.events.push_back(SmfSetting(0, "DisplayTrack1Setting 1"));
    file.conductor.events.push_back(SmfSetting(0, "FollowTrack0Setting 0"));
    file.conductor.events.push_back(SmfSetting(0, "FollowTrack1Setting 1"));
  }
  SmfTrack melody, triplets;
  for (int beat = 0; beat < 16; ++beat) {
    const int64_t at = int64_t{beat} * 480;
    melody.events.push_back(SmfNoteOn(at, 0, 72 + beat % 5, 80));
    melody.events.push_back(SmfNoteOff(at + 400, 0, 72 + beat % 5));
    for (int64_t offset : {0, 165, 315}) {
      triplets.events.push_back(SmfNoteOn(at + offset, 1, 48 + beat % 3, 70));
      triplets.events.push_back(SmfNoteOff(at + offset + 140, 1, 48 + beat % 3));
    }
  }
  file.tracks = {melody, triplets};
  const std::string path = testing::TempDir() + "/" + name;
  std::string error;
  EXPECT_TRUE(WriteStandardMidiFile(file, path, error)) << error;
  return path;
}

std::vector<int> LowerStarts(const std::string& arguments) {
  const CliRun run = RunCli("inspect " + arguments + " --staff-notes", CliErrors::Dropped);
  EXPECT_EQ(run.exitCode, 0) << arguments;
  std::vector<int> starts;
  if (run.exitCode != 0) return starts;
  const nlohmann::json inspected = nlohmann::json::parse(run.output);
  for (const auto& note : inspected["staffNotes"]["lower"]) starts.push_back(note["start"].get<int>());
  return starts;
}

// The fault: --display never ran automatic quantization on a newly chosen display track, so the
// near-triplets stayed on the sixteenth grid (0, 188, 313) where the stored choice gives triplets.
TEST(InspectCommand, ChosenDisplayTracksAreQuantizedAsWhenTheChoiceIsStored) {
  SONAVERDE_REQUIRE_CLI();
  const std::string stored = WritePiece("display-stored.mid", true);
  const std::string chosen = WritePiece("display-chosen.mid", false);
  const std::vector<int> fromFile = LowerStarts("'" + stored + "'");
  ASSERT_GE(fromFile.size(), 3u);
  EXPECT_EQ(std::vector<int>(fromFile.begin(), fromFile.begin() + 3), (std::vector<int>{0, 167, 333}));
  EXPECT_EQ(LowerStarts("'" + chosen + "' --display 0,1"), fromFile);
  std::remove(stored.c_str());
  std::remove(chosen.c_str());
}

// The fault: the flag was cleared (the CLI sends nothing when it closes the piece) before the JSON
// was built, so every file showed false.
TEST(InspectCommand, ReportsThatClosingThePieceWouldSendTheConcludingMidi) {
  SONAVERDE_REQUIRE_CLI();
  const std::string path = WritePiece("concluding.mid", false);
  const CliRun run = RunCli("inspect '" + path + "'", CliErrors::Dropped);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(nlohmann::json::parse(run.output)["settings"]["sendConcludingMidi"], true);
  std::remove(path.c_str());
}

// --log to a folder that does not exist is refused (the log used to make the folders, anywhere).
TEST(InspectCommand, ALogInAMissingFolderIsRefused) {
  SONAVERDE_REQUIRE_CLI();
  const std::string path = WritePiece("log-refused.mid", false);
  const std::string log = testing::TempDir() + "/sonaverde-no-such-folder/inspect.log";
  const CliRun run = RunCli("inspect '" + path + "' --log '" + log + "'");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.output,
            "sonaverde-cli inspect: cannot write the log " + log + ": its folder does not exist\n");
  EXPECT_NE(::access((testing::TempDir() + "/sonaverde-no-such-folder").c_str(), F_OK), 0);
  std::remove(path.c_str());
}

}  // namespace
