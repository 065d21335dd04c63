// Play and Follow end to end over the private JACK server: a test client plays a soloist into the
// program's JACK input in real time and reads what the program plays on its JACK output. The
// program runs in this process as sonaverde-cli follow --in does (the whole Play and Follow on the
// real clock, the input routine on the MIDI thread), so ThreadSanitizer sees every thread. The
// soloist plays the example piece's melody 20 % slower than written; the accompaniment must come
// correspondingly later.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DeviceTestSupport.h"
#include "app/Settings.h"
#include "follower/Callback.h"
#include "follower/Input.h"
#include "follower/KelvoLib.h"
#include "follower/ScoreSubmission.h"
#include "piece/LoadFile.h"
#include "piece/Piece.h"
#include "piece/PieceGlobals.h"
#include "platform/Multimedia.h"
#include "platform/midi/rtmidi/RtMidiBackend.h"
#include "playback/PlayAndFollow.h"
#include "playback/PlayAndFollowRun.h"
#include "playback/PlayGlobals.h"
#include "playback/Position.h"

namespace {

using namespace std::chrono_literals;

// One message of the soloist, due `ms` after the start the test sets.
struct Scheduled {
  double ms;
  uint8_t bytes[3];
  uint64_t frame = 0;  // the same in frames, set by the client
};

// A JACK client that plays a fixed schedule on its output port, each message at its own frame
// within the period, and records what arrives on its input port with the time of its frame. The
// process callback touches only memory prepared before activation and atomics.
class SoloistClient {
 public:
  struct Received {
    jack_time_t timeUs;
    uint8_t bytes[3];
  };

  SoloistClient(const char* name, std::vector<Scheduled> schedule) : schedule_(std::move(schedule)) {
    jack_status_t status{};
    client_ = jack_client_open(name, JackNoStartServer, &status);
    if (!client_) return;
    in_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    for (Scheduled& m : schedule_)
      m.frame = static_cast<uint64_t>(std::llround(m.ms * sampleRate() / 1000.0));
    sentFrames_.assign(schedule_.size(), 0);
    jack_set_process_callback(client_, &Process, this);
    if (jack_activate(client_) != 0) close();
  }
  ~SoloistClient() { close(); }
  SoloistClient(const SoloistClient&) = delete;
  SoloistClient& operator=(const SoloistClient&) = delete;

  bool ok() const { return client_ && in_ && out_; }
  std::string fullName() const { return jack_get_client_name(client_); }
  double periodUs() const { return 1e6 * jack_get_buffer_size(client_) / jack_get_sample_rate(client_); }
  jack_nframes_t sampleRate() const { return jack_get_sample_rate(client_); }
  bool connected() const { return jack_port_connected(in_) > 0 && jack_port_connected(out_) > 0; }

  // Plays the schedule from `lead` frames after the current frame.
  void start(jack_nframes_t lead) { startFrame_.store(jack_frame_time(client_) + lead + 1); }
  bool finished() const { return next_.load() >= schedule_.size(); }
  // When message i went out (valid once finished()).
  jack_time_t sentUs(size_t i) const { return jack_frames_to_time(client_, sentFrames_[i]); }

  std::vector<Received> received() const {
    const size_t n = count_.load(std::memory_order_acquire);
    return std::vector<Received>(received_.begin(), received_.begin() + n);
  }

 private:
  void close() {
    if (client_) {
      jack_deactivate(client_);
      jack_client_close(client_);
      client_ = nullptr;
    }
  }

  static int Process(jack_nframes_t frames, void* user) {
    auto* self = static_cast<SoloistClient*>(user);
    const jack_nframes_t cycleStart = jack_last_frame_time(self->client_);
    void* inBuffer = jack_port_get_buffer(self->in_, frames);
    const uint32_t events = jack_midi_get_event_count(inBuffer);
    for (uint32_t i = 0; i < events; ++i) {
      jack_midi_event_t event;
      if (jack_midi_event_get(&event, inBuffer, i) != 0 || event.size > 3 || event.size == 0) continue;
      const size_t n = self->count_.load(std::memory_order_relaxed);
      if (n >= self->received_.size()) break;
      Received& r = self->received_[n];
      r.timeUs = jack_frames_to_time(self->client_, cycleStart + event.time);
      std::memset(r.bytes, 0, sizeof r.bytes);
      std::memcpy(r.bytes, event.buffer, event.size);
      self->count_.store(n + 1, std::memory_order_release);
    }

    void* outBuffer = jack_port_get_buffer(self->out_, frames);
    jack_midi_clear_buffer(outBuffer);
    const uint64_t start = self->startFrame_.load();
    if (start == 0) return 0;
    // This period's first frame counted from the start (negative before it): the frame counter
    // wraps, so the difference is taken modulo 2^32 and read as signed.
    const int64_t cycleFrom = static_cast<int32_t>(static_cast<jack_nframes_t>(cycleStart - start));
    size_t next = self->next_.load(std::memory_order_relaxed);
    for (; next < self->schedule_.size(); ++next) {
      const Scheduled& m = self->schedule_[next];
      const int64_t offset = std::max<int64_t>(0, static_cast<int64_t>(m.frame) - cycleFrom);
      if (cycleFrom < -static_cast<int64_t>(frames) || offset >= frames) break;
      if (jack_midi_event_write(outBuffer, static_cast<jack_nframes_t>(offset), m.bytes,
                                (m.bytes[0] & 0xE0) == 0xC0 ? 2 : 3) != 0)
        break;  // no room left in this period: the rest goes in the next
      self->sentFrames_[next] = cycleStart + static_cast<jack_nframes_t>(offset);
    }
    self->next_.store(next, std::memory_order_release);
    return 0;
  }

  jack_client_t* client_ = nullptr;
  jack_port_t* in_ = nullptr;
  jack_port_t* out_ = nullptr;
  std::vector<Scheduled> schedule_;
  std::vector<jack_nframes_t> sentFrames_;
  std::atomic<uint64_t> startFrame_{0};
  std::atomic<size_t> next_{0};
  std::array<Received, 8192> received_{};
  std::atomic<size_t> count_{0};
};

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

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

  SoloistClient player("svtest-soloist", schedule);
  ASSERT_TRUE(player.ok());
  const double framesPerMs = player.sampleRate() / 1000.0;

  // The program, set up as the follow command sets up a live input: the accompaniment waits at
  // the solo part's first note until it is played.
  struct Teardown {
    // As the command ends: no input routine may read the piece or enter the follower after this.
    ~Teardown() {
      StopLiveInput();
      kvSignOut();
      ResetAccompanimentState();
      ResetPlaybackState();
      ResetPieceGlobals();
      ResetMultimediaState();
      ResetInputState();
      ResetSettingsState();
    }
  };
  ResetMultimediaState();
  ResetSettingsState();
  ResetPlaybackState();
  ResetInputState();
  ResetAccompanimentState();
  Teardown teardown;
  gGlobalSettings.performWaitForFirstNote = true;
  gGlobalSettings.jamWaitForFirstNote = true;
  SetMidiUserMessageProc([](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); });
  auto jack = MakeRtMidiBackend(RtMidiSystem::Jack);
  ASSERT_EQ(jack->unavailableReason(), "");
  InstallMidiBackend(jack);
  ASSERT_EQ(kvSignIn(ZozaredCallback, 256, 1000), 1);
  gPiece = std::move(piece);
  ASSERT_EQ(ConnectMidiPort((player.fullName() + ":in").c_str(), true, kOutputA), 0);
  ASSERT_EQ(ConnectMidiPort("<none>", true, kOutputB), 0);
  ASSERT_EQ(ConnectMidiPort((player.fullName() + ":out").c_str(), false, kSoloistInput), 0);
  const int32_t signal = gGlobalSettings.remoteControls[kSpecialSignalRemoteControl];
  kvSetSpecialSignal(static_cast<int16_t>(signal >= 0 && signal < 384 ? signal : -1));
  ASSERT_TRUE(SubmitTheScore(false) && SubmitWaitForPoints(*gPiece) && SubmitSpecialSignalPoints(*gPiece));
  SetAccompanimentHooks(nullptr);
  SendSetUpSysEx();
  SetMusicTime(0, false);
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
  std::vector<SoloistClient::Received> accompaniment;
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
