// "sonaverde-cli notation": the layout as JSON, checked from outside the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "../piece/SmfFixture.h"
#include "CliRun.h"

namespace {

using json = nlohmann::json;

// Writes the tune to a new temporary file and returns its path, which the caller has to unlink.
// The note lengths fill three bars of 384 ticks: 4 x 96, then 96 + 96 + 192, then 384.
std::string WriteTune(const std::string& comment) {
  Track conductor;
  conductor.Tempo(0, 500000).Meter(0, 4, 2).Key(0, 1, false).Marker(0, "TextComment 0 -1 " + comment).End();
  Track melody;
  // G major: G, A, B, C, then F natural and F sharp, and a whole bar of C.
  melody.Note(0, 0, 67, 96).Note(0, 0, 69, 96).Note(0, 0, 71, 96).Note(0, 0, 72, 96);
  melody.Note(0, 0, 65, 96).Note(0, 0, 66, 96).Note(0, 0, 67, 192).Note(0, 0, 60, 384).End();
  const Bytes bytes = File(1, 96, {conductor, melody});
  char path[] = "/tmp/sonaverde-notation-XXXXXX";
  // mkstemp replaces the Xs in place and creates the file, so path has to be a writable array.
  const int fd = ::mkstemp(path);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and would not compile in a
  // function returning a string.
  EXPECT_GE(fd, 0);
  ::close(fd);
  // The stream is a temporary that closes at the end of this statement, so the bytes are written
  // out before the path is handed on.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

TEST(NotationCommand, PrintsPagesLinesBarsAndEvents) {
  SONAVERDE_REQUIRE_CLI();
  const std::string file = WriteTune("caf\xe9 cr\xe8me");  // Latin-1 bytes from the file
  std::string out;
  ASSERT_EQ(RunCli("notation '" + file + "' --size medium --width 900 --height 800", out), 0);
  ::unlink(file.c_str());
  const json layout = json::parse(out);
  EXPECT_EQ(layout["result"], "notation");
  EXPECT_EQ(layout["size"], "medium");
  EXPECT_EQ(layout["staffType"], 1);
  ASSERT_FALSE(layout["pages"].empty());
  ASSERT_FALSE(layout["lines"].empty());
  const int right = layout["leftMargin"].get<int>() + layout["lineWidth"].get<int>();
  std::vector<std::string> accidentals;
  std::vector<int> values;
  bool sawComment = false, sawKey = false;
  int lastX1 = 0;
  for (const json& line : layout["lines"]) {
    for (const json& bar : line["bars"]) {
      // lastX1 is not reset at a new line, so this expects the three bars to run rightwards
      // through the whole layout, as they do on a single line.
      EXPECT_GE(bar["x0"].get<int>(), lastX1);
      EXPECT_LE(bar["x1"].get<int>(), right);
      lastX1 = bar["x1"];
      for (const json& e : bar["events"]) {
        if (e["kind"] == "keySignature") sawKey = e["sharps"] == 1;
        if (e["kind"] == "chord") {
          values.push_back(e["value"]);
          // One note to a chord keeps accidentals and values in step with the eight notes of the
          // melody.
          ASSERT_EQ(e["notes"].size(), 1u);
          const json& note = e["notes"][0];
          accidentals.push_back(note["accidental"].is_null() ? "" : note["accidental"].get<std::string>());
          EXPECT_TRUE(note.contains("position"));
          EXPECT_TRUE(e.contains("beamGroup"));
          EXPECT_TRUE(e["stem"] == "up" || e["stem"] == "down");
        }
        if (e["kind"] == "marker" && e["marker"] == "TextComment") {
          sawComment = true;
          // Latin-1 E9 becomes the UTF-8 pair C3 A9, and E8 becomes C3 A8.
          EXPECT_EQ(e["text"], "caf\xc3\xa9 cr\xc3\xa8me");
          EXPECT_EQ(e["placement"], 1);
        }
      }
    }
  }
  EXPECT_TRUE(sawKey);
  EXPECT_TRUE(sawComment);
  // The key already sharpens F, so F natural needs a sign, and the F sharp after it in the same
  // bar needs one to cancel that natural.
  EXPECT_EQ(accidentals, (std::vector<std::string>{"", "", "", "", "natural", "sharp", "", ""}));
  // The value rises by one as the length doubles: 96 ticks give 5, 192 give 6 and 384 give 7.
  EXPECT_EQ(values, (std::vector<int>{5, 5, 5, 5, 5, 5, 6, 7}));
}

TEST(NotationCommand, ASmallScreenFallsBackWithTheProgramsMessages) {
  SONAVERDE_REQUIRE_CLI();
  const std::string file = WriteTune("tempo");
  std::string out;
  // Large and medium need more than 480 pixels of height with the keyboard; small is never too high.
  ASSERT_EQ(RunCli("notation '" + file + "' --size large --height 400 --screen 1024x480", out), 0);
  const json layout = json::parse(out);
  EXPECT_EQ(layout["size"], "small");
  ASSERT_EQ(layout["messages"].size(), 2u);
  EXPECT_EQ(layout["messages"][0]["id"], 6033);
  EXPECT_EQ(layout["messages"][1]["id"], 6032);
  // A window narrower than a bar on a screen that cannot hold it: the piano roll.
  EXPECT_EQ(RunCli("notation '" + file + "' --width 100 --screen 100x2000", out), 2);
  EXPECT_EQ(json::parse(out)["result"], "pianoRoll");
  EXPECT_EQ(json::parse(out)["messages"][0]["id"], 6029);
  ::unlink(file.c_str());
}

// Status 1 stands for arguments that cannot be used, status 2 for a file that cannot be loaded.
TEST(NotationCommand, RefusesBadArguments) {
  SONAVERDE_REQUIRE_CLI();
  EXPECT_EQ(RunCli("notation").exitCode, 1);
  EXPECT_EQ(RunCli("notation x.mid --size huge").exitCode, 1);
  EXPECT_EQ(RunCli("notation x.mid --width wide").exitCode, 1);
  EXPECT_EQ(RunCli("notation x.mid --screen 1920").exitCode, 1);
  EXPECT_EQ(RunCli("notation /nonexistent/file.mid").exitCode, 2);
}

}  // namespace
