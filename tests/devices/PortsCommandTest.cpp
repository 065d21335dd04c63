/*
 * Runs the command-line program's port listing in a shell and checks its standard output line by
 * line. Each listed line holds a backend, a direction or "unavailable", and a port name or reason,
 * separated by tabs. The tests match whole lines, so a change in wording or spacing fails them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "DeviceTestSupport.h"
#include "JackTestClient.h"

namespace {

// Runs "sonaverde-cli ports" with the arguments, and environment settings put in front.
std::vector<std::string> RunPorts(const std::string& arguments, int& status,
                                  const std::string& environment = "") {
  // The environment text is joined directly to the quoted program path, so a non-empty value must
  // end with a space.
  std::string command = environment + "'" + SONAVERDE_CLI + "' ports " + arguments + " 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  std::vector<std::string> lines;
  // Here status keeps the caller's -1, so a test expecting 0 fails.
  if (!pipe) return lines;
  char buffer[1024];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
  }
  // This is a wait status, not the exit code: exit code 1 arrives as 256 on Linux, while 0 still
  // means a normal, successful exit.
  status = pclose(pipe);
  return lines;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(PortsCommandTest, ListsEveryPortByBackendAndSaysWhyABackendIsMissing) {
  SONAVERDE_REQUIRE_JACK_SERVER();
  JackTestClient client("svtest-ports");
  ASSERT_TRUE(client.ok());
  int status = -1;
  auto lines = RunPorts("", status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(Has(lines, "Built-in\toutput\tBuilt-in Synthesizer"));
  EXPECT_TRUE(Has(lines, "Built-in\toutput\tBuilt-in Synthesizer B"));
  if (access("/dev/snd/seq", F_OK) != 0) {
    EXPECT_TRUE(Has(lines, "ALSA\tunavailable\tALSA sequencer not available"));
  }
  // Directions are the program's view: it sends to the client's "in" port, so that one is listed
  // as an output.
  EXPECT_TRUE(Has(lines, "JACK\toutput\t" + client.fullName() + ":in"));
  EXPECT_TRUE(Has(lines, "JACK\tinput\t" + client.fullName() + ":out"));
  for (const auto& line : lines) {
    // Two tabs mean exactly three fields.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 2) << line;
    EXPECT_EQ(line.find("Sonaverde"), std::string::npos) << "our own port listed: " << line;
  }
}

TEST(PortsCommandTest, WithoutAJackServerOrSoundFontSaysSoForEach) {
  int status = -1;
  auto lines =
      RunPorts("--soundfont /nonexistent.sf2", status, "JACK_DEFAULT_SERVER=sonaverde-no-such-server ");
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(Has(lines, "JACK\tunavailable\tJACK server not running"));
  EXPECT_TRUE(Has(lines, "Built-in\tunavailable\tSoundFont not found: /nonexistent.sf2"));
  EXPECT_FALSE(Has(lines, "Built-in\toutput\tBuilt-in Synthesizer"));
}

TEST(PortsCommandTest, RejectsUnknownArguments) {
  int status = -1;
  auto lines = RunPorts("--bogus", status);
  EXPECT_TRUE(lines.empty());
  EXPECT_NE(status, 0);
}

}  // namespace
