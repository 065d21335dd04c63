// Play and Follow end to end over the private JACK server: a test client plays a soloist into the
// program's JACK input in real time and reads what the program plays on its JACK output. The
// program runs in this process as sonaverde-cli follow --in does (the whole Play and Follow on the
// real clock, the input routine on the MIDI thread), so ThreadSanitizer sees every thread. The
// soloist plays the example piece's melody 20 % slower than written; the accompaniment must come
// correspondingly later.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DeviceTestSupport.h"
#include "JackTestClient.h"
#include "app/Settings.h"
#include "follower/Callback.h"
#include "follower/Input.h"
#include "follower/ScoreSubmission.h"
#include "follower/engine/KelvoLib.h"
#include "piece/LoadFile.h"
#include "piece/Piece.h"
#include "piece/PieceGlobals.h"
#include "platform/Multimedia.h"
#include "platform/midi/rtmidi/RtMidiBackend.h"
#include "playback/PlayAndFollow.h"
#include "playback/PlayAndFollowRun.h"
#include "playback/PlayGlobals.h"
#include "playback/Position.h"
#include "playback/Session.h"

namespace {

using namespace std::chrono_literals;

using Scheduled = JackTestClient::Scheduled;

struct Note {
  int32_t timeMs;  // in the piece
  uint8_t channel, key;
};

constexpr double kSlower = 1.25;  // the soloist takes 25 % longer: 80 % of the written tempo

TEST(AccompanimentOverJackTest, SlowerSoloistGetsACorrespondinglyLaterAccompaniment) {
  SONAVERDE_REQUIRE_JACK_SERVER();
  const std::string piecePath = std::string(SONAVERDE_SOURCE_DIR) + "/examples/ode-to-joy.mid";
  std::unique_ptr<Piece> piece;
  FileSpec spec{piecePath, "ode-to-joy.mid"};
  ASSERT_EQ(LoadStandardMidiFile(spec, piece, [](const std::string&) { return true; }).code, kLoadOk);

  // The soloist: the melody (track 0) for its first 10 s as written, played slower. The test
  // stops the program once it is over, which keeps the run short.
  constexpr int32_t kSoloUntilMs = 10000;
  constexpr int32_t kFirstBarMs = 2400;
  ASSERT_EQ(piece->followTrack[0], 0);
  const TrackData& melody = piece->trackDataHandle[0];
  std::vector<Scheduled> schedule;
  int32_t firstMs = -1, lastSoloMs = 0, soloNotes = 0;  // written times of the first and last note
  for (const MidiEvent& e : melody.midiDataHandle) {
    if (e.time > kSoloUntilMs) break;
    const uint8_t kind = GetStatusType(e);
    if (kind != 0x80 && kind != 0x90) continue;
    if (firstMs < 0) firstMs = e.time;
    Scheduled m{(e.time - firstMs) * kSlower,
                {static_cast<uint8_t>(kind | melody.channel), e.data1, kind == 0x90 ? e.data2 : uint8_t{0}}};
    if (kind == 0x90) {
      ++soloNotes;
      lastSoloMs = e.time;
    }
    schedule.push_back(m);
  }
  ASSERT_GE(soloNotes, 10);

  // What the accompaniment should play while the soloist plays: every note-on of the other tracks
  // after the first bar up to the soloist's last note, in the piece's order.
  std::vector<Note> expected;
  for (int32_t t = 0; t < piece->numberOfTracks; ++t) {
    if (t == piece->followTrack[0] || t == piece->followTrack[1]) continue;
    const TrackData& track = piece->trackDataHandle[t];
    for (const MidiEvent& e : track.midiDataHandle)
      if (GetStatusType(e) == 0x90 && e.time >= kFirstBarMs && e.time <= lastSoloMs)
        expected.push_back({e.time, static_cast<uint8_t>(track.channel), e.data1});
  }
  std::stable_sort(expected.begin(), expected.end(),
                   [](const Note& a, const Note& b) { return a.timeMs < b.timeMs; });
  ASSERT_GE(expected.size(), 10u);
  uint16_t accompanimentChannels = 0;
  for (const Note& n : expected) accompanimentChannels |= uint16_t(1u << n.channel);
  ASSERT_EQ(accompanimentChannels & (1u << melody.channel), 0) << "the test tells the parts apart by channel";

  JackTestClient player("svtest-soloist", schedule);
  ASSERT_TRUE(player.ok());
  const double framesPerMs = player.sampleRate() / 1000.0;

  // The program, set up as the follow command sets up a live input: the accompaniment waits at
  // the solo part's first note until it is played.
  struct Teardown {
    // As the command ends: no input routine may read the piece or enter the follower after this.
    ~Teardown() {
      StopProgram();
      ResetAllState();
    }
  };
  ResetAllState();
  Teardown teardown;
  gGlobalSettings.performWaitForFirstNote = true;
  gGlobalSettings.jamWaitForFirstNote = true;
  SetMidiUserMessageProc([](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); });
  auto jack = MakeRtMidiBackend(RtMidiSystem::Jack);
  ASSERT_EQ(jack->unavailableReason(), "");
  InstallMidiBackend(jack);
  ASSERT_TRUE(StartProgram());
  ASSERT_EQ(ConnectMidiPort((player.fullName() + ":in").c_str(), true, kOutputA), 0);
  ASSERT_EQ(ConnectMidiPort("<none>", true, kOutputB), 0);
  ASSERT_EQ(ConnectMidiPort((player.fullName() + ":out").c_str(), false, kSoloistInput), 0);
  ASSERT_EQ(OpenPiece(std::move(piece)), kLoadOk);
  ASSERT_TRUE(WaitFor([&] { return player.connected(); }, 10s));

  // The soloist starts once Play and Follow runs; the run ends, as Ctrl+C ends the command, a
  // moment after the soloist's last note.
  std::atomic<bool> interrupted{false};
  std::atomic<bool> soloTimedOut{false};
  std::thread soloist([&] {
    WaitFor([] { return gAction.load() == PlayingSmart; }, 10s);
    std::this_thread::sleep_for(300ms);
    player.start(static_cast<jack_nframes_t>(200 * framesPerMs));
    const auto soloTime = std::chrono::milliseconds(static_cast<int>((lastSoloMs - firstMs) * kSlower));
    soloTimedOut = !WaitFor([&] { return player.finished(); }, soloTime + 30s);
    std::this_thread::sleep_for(400ms);  // the accompaniment of the last solo note
    interrupted = true;
  });
  FollowRunOptions run;
  run.interrupted = &interrupted;
  // A live run, as `follow --in` makes it: it lasts until interrupted (regression: it used to stop at
  // once, its end time "never" plus the tail overflowing).
  const FollowRunResult result = RunPlayAndFollow(run);
  soloist.join();
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_FALSE(soloTimedOut.load());

  // The accompaniment's note-ons, in the order they arrived.
  std::vector<JackTestClient::Received> accompaniment;
  for (const auto& r : player.received())
    if ((r.bytes[0] & 0xF0) == 0x90 && r.bytes[2] > 0 && (accompanimentChannels >> (r.bytes[0] & 0x0F) & 1))
      accompaniment.push_back(r);

  // Completeness and order: from the first bar on, the notes come as the piece has them.
  const jack_time_t soloStartUs = player.sentUs(0);
  auto predictedUs = [&](int32_t pieceMs) {
    return static_cast<double>(soloStartUs) + (pieceMs - firstMs) * kSlower * 1000.0;
  };
  size_t from = 0;  // the first received note that belongs after the first bar
  const double firstBarEndUs = predictedUs(kFirstBarMs) - 300000;
  while (from < accompaniment.size() && accompaniment[from].timeUs < firstBarEndUs) ++from;
  while (from < accompaniment.size() && ((accompaniment[from].bytes[0] & 0x0F) != expected[0].channel ||
                                         accompaniment[from].bytes[1] != expected[0].key))
    ++from;
  ASSERT_FALSE(accompaniment.empty());
  std::string expectedText, receivedText;
  for (const Note& n : expected) expectedText += " " + std::to_string(n.key);
  for (size_t i = from; i < accompaniment.size(); ++i)
    receivedText += " " + std::to_string(accompaniment[i].bytes[1]);
  ASSERT_GE(accompaniment.size() - from, expected.size())
      << "expected:" << expectedText << "\nreceived:" << receivedText;
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& r = accompaniment[from + i];
    ASSERT_EQ((r.bytes[0] & 0x0F) << 8 | r.bytes[1], expected[i].channel << 8 | expected[i].key)
        << "note " << i << "\nexpected:" << expectedText << "\nreceived:" << receivedText;
  }

  // Timing: each note against the slowed timing, counted from the soloist's first note.
  std::vector<double> distanceMs;
  std::string text;
  for (size_t i = 0; i < expected.size(); ++i) {
    const double d = (accompaniment[from + i].timeUs - predictedUs(expected[i].timeMs)) / 1000.0;
    distanceMs.push_back(d);
    text += " " + std::to_string(static_cast<int>(std::lround(d)));
  }
  std::vector<double> sorted = distanceMs;
  std::sort(sorted.begin(), sorted.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); });
  const double medianMs = std::fabs(sorted[sorted.size() / 2]);
  const double periodMs = player.periodUs() / 1000.0;
  std::printf("accompaniment against the slowed timing (ms):%s\nmedian distance %.1f ms, period %.1f ms\n",
              text.c_str(), medianMs, periodMs);
  if (kJackTimingChecked) {
    // The input reaches the program at the start of its period and the output leaves at the start
    // of the next: up to two periods on top of what the follower itself gets wrong.
    EXPECT_LT(medianMs, 30.0 + 2 * periodMs);
  }
}

}  // namespace
