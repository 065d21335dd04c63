// sonaverde-cli play in real time against the private JACK server: to a JACK MIDI port that a test
// client reads, and to the built-in synthesizer's JACK audio.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "CliRun.h"
#include "DeviceTestSupport.h"
#include "JackTestClient.h"
#include "SmallMidiFile.h"

namespace {

// Two tracks on channels 1 and 2: a program each, then notes every 50 ms and every 200 ms.
std::string WritePiece() {
  std::vector<TimedMessage> a = {{0, {0xC0, 5}}}, b = {{0, {0xC1, 33}}};
  for (uint32_t i = 0; i < 20; ++i) {
    a.push_back({100 + 50 * i, {0x90, static_cast<uint8_t>(60 + i % 12), static_cast<uint8_t>(80 + i)}});
    a.push_back({130 + 50 * i, {0x80, static_cast<uint8_t>(60 + i % 12), 0}});
  }
  for (uint32_t i = 0; i < 5; ++i) {
    b.push_back({120 + 200 * i, {0x91, 40, 90}});
    b.push_back({250 + 200 * i, {0x81, 40, 0}});
  }
  std::string path = TempPath("piece.mid");
  EXPECT_TRUE(WriteSmallMidiFile(path, {a, b}));
  return path;
}

TEST(PlayOverJackTest, PlayFileSendsEveryMessageInOrderWithinTwoPeriodsOfItsTime) {
  SONAVERDE_REQUIRE_JACK_SERVER();
  JackTestClient reader("svtest-play");
  ASSERT_TRUE(reader.ok());
  const std::string piece = WritePiece();
  const std::string capture = TempPath("capture.mid");
  CliRun run =
      RunCli("play '" + piece + "' --out '" + reader.fullName() + ":in' --capture '" + capture + "'");
  ASSERT_EQ(run.exitCode, 0) << run.output;

  // What the program says it sent to Output A, and what arrived, message for message.
  std::vector<TimedMessage> sent = ReadSmallMidiTrack(capture, 1);
  auto received = reader.received();
  std::remove(piece.c_str());
  std::remove(capture.c_str());
  ASSERT_GE(sent.size(), 52u);  // two programs and 50 notes at least
  auto hex = [](const uint8_t* bytes, size_t size) {
    std::string text;
    char b[4];
    for (size_t i = 0; i < size; ++i) text += (std::snprintf(b, sizeof b, "%02X", bytes[i]), b);
    return text;
  };
  std::string sentText, receivedText;
  for (const auto& m : sent) sentText += " " + hex(m.bytes.data(), m.bytes.size());
  for (const auto& r : received) receivedText += " " + hex(r.bytes, r.size);
  ASSERT_EQ(received.size(), sent.size()) << "sent:" << sentText << "\nreceived:" << receivedText;
  for (size_t i = 0; i < sent.size(); ++i) {
    ASSERT_EQ(std::vector<uint8_t>(received[i].bytes, received[i].bytes + received[i].size), sent[i].bytes)
        << "message " << i;
  }

  // Each note's arrival against its time in the piece (1 tick = 1 ms). When the program started
  // playing is not known here, only that no note can arrive before its time: take the start that
  // makes the earliest note exactly on time; every note must then lie within two periods.
  const double periodUs = 1e6 * reader.periodFrames() / reader.sampleRate();
  std::vector<uint32_t> dueMs;
  for (uint32_t i = 0; i < 20; ++i) dueMs.insert(dueMs.end(), {100 + 50 * i, 130 + 50 * i});
  for (uint32_t i = 0; i < 5; ++i) dueMs.insert(dueMs.end(), {120 + 200 * i, 250 + 200 * i});
  std::sort(dueMs.begin(), dueMs.end());
  std::vector<double> offsetsMs;  // arrival minus due, from an arbitrary origin
  for (const auto& r : received)
    if ((r.bytes[0] & 0xE0) == 0x80) offsetsMs.push_back((r.timeUs - received[0].timeUs) / 1000.0);
  ASSERT_EQ(offsetsMs.size(), dueMs.size());
  for (size_t i = 0; i < dueMs.size(); ++i) offsetsMs[i] -= dueMs[i];
  const double earliest = *std::min_element(offsetsMs.begin(), offsetsMs.end());
  std::string lateness;
  double worstMs = 0;
  for (double offset : offsetsMs) {
    worstMs = std::max(worstMs, offset - earliest);
    lateness += " " + std::to_string(static_cast<int>(offset - earliest));
  }
  std::printf("lateness of each note (ms):%s\nworst %.1f ms, period %.1f ms\n", lateness.c_str(), worstMs,
              periodUs / 1000);
  if (kJackTimingChecked) {
    EXPECT_LE(worstMs * 1000, 2 * periodUs);
  }
}

TEST(PlayOverJackTest, BuiltInSynthesizerPlaysToTheEndThroughJackAudio) {
  SONAVERDE_REQUIRE_JACK_SERVER();
  const std::string piece = WritePiece();
  CliRun run = RunCli("play '" + piece + "'");
  std::remove(piece.c_str());
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("played "), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("cannot"), std::string::npos) << run.output;
}

}  // namespace
