// The play routine on the real timer thread while the user-interface thread changes the tempo and
// stops, and MIDI thru sends from another thread (run under ThreadSanitizer in CI).
#include <atomic>
#include <thread>

#include "PlaybackHarness.h"
#include "playback/ChaseAndRelease.h"
#include "playback/ControlsMenu.h"
#include "playback/PlayClock.h"

namespace {

TEST_F(PlaybackTest, StopOnTheRealClockLeavesNoNoteOnAfterTheReleases) {
  SetMultimediaClock(nullptr);  // the real clock and its timer thread
  gGlobalSettings.metronomeOn = true;
  gGlobalSettings.echoMidiInput = true;
  gGlobalSettings.echoChannel = 15;
  PieceBuilder b(4);
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 400; ++i) b.note(t, i * 5 + t, i * 5 + t + 3, 40 + (i + t) % 40, 90);
  }
  b.end(2000).beats(100, 2000);
  open(b.build());
  std::atomic<bool> echoing{true};
  std::thread midiInput([&] {
    uint8_t message[4] = {0x90, 60, 100, 0};
    while (echoing.load()) {
      SendMidiEchoEvent(message);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  DoControlsMenu(kControlsPlayFile);
  for (int step = 0; step < 6; ++step) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    SetTempoFromSlider(step % 2 ? 0x10000 : 0x18000);
    EXPECT_LE(GetMusicTime(), 2000);
    HouseCleaning();
  }
  DoControlsMenu(kControlsStop);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  echoing = false;
  midiInput.join();
  EXPECT_EQ(gAction.load(), Resting);

  auto sent = backend->sent("Out A");
  size_t release = sent.size();
  for (size_t i = 0; i < sent.size(); ++i) {
    if (sent[i].bytes.size() == 3 && (sent[i].bytes[0] & 0xF0) == 0xB0 && sent[i].bytes[1] == 123) {
      release = i;
      break;
    }
  }
  ASSERT_LT(release, sent.size()) << "Stop sent no releases";
  for (size_t i = release; i < sent.size(); ++i) {
    const auto& m = sent[i].bytes;
    bool echoed = (m[0] & 0x0F) == 15;
    bool noteOn = (m[0] & 0xF0) == 0x90 && m.size() == 3 && m[2] > 0;
    EXPECT_FALSE(noteOn && !echoed) << "note-on after the releases at message " << i;
  }
}

}  // namespace

namespace {

TEST_F(PlaybackTest, SwitchingATrackWhilePlayingOnTheRealClock) {
  // The mixer's play buttons change a track that the play routine owns while playing: each switch
  // runs with the routine held off (ThreadSanitizer checks the hand-over).
  SetMultimediaClock(nullptr);
  PieceBuilder b(2);
  for (int i = 0; i < 300; ++i) {
    b.note(0, i * 3, i * 3 + 2, 50 + i % 20, 90);
    b.note(1, i * 3 + 1, i * 3 + 3, 70 + i % 20, 90);
  }
  b.event(0, 0, 0xB0, 7, 99).end(1000).beats(250, 1000);
  open(b.build());
  DoControlsMenu(kControlsPlayFile);
  for (int i = 0; i < 40; ++i) {
    SwitchTrackPlaying(0, i % 2 == 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  SwitchTrackPlaying(0, true);
  EXPECT_TRUE(gPiece->trackDataHandle[0].play);
  DoControlsMenu(kControlsStop);
  EXPECT_EQ(gAction.load(), Resting);
}

}  // namespace

namespace {

TEST_F(PlaybackTest, MixerChangesDuringPlayFileOnTheRealClock) {
  // The mixer moves track and piece volumes and mutes tracks while the play routine plays them on
  // the timer thread, and reads the tracks' activity lights (ThreadSanitizer checks every field the
  // two threads share). A track turned down to silence plays no note from then on.
  SetMultimediaClock(nullptr);
  PieceBuilder b(3);
  for (int i = 0; i < 1000; ++i)
    for (int t = 0; t < 3; ++t) b.note(t, i * 3 + t, i * 3 + t + 2, 40 + (i + 7 * t) % 40, 90);
  b.end(3100).beats(250, 3100);
  open(b.build());
  DoControlsMenu(kControlsPlayFile);
  ASSERT_EQ(gAction.load(), PlayingDumb);
  int lights = 0;
  for (int i = 0; i < 60; ++i) {
    SetTrackVolume(0, static_cast<int16_t>(64 + (i * 37) % 400));
    SetPieceVolume(static_cast<int16_t>(200 + (i * 11) % 100));
    SwitchTrackPlaying(2, i % 2 == 1);
    lights += std::atomic_ref<uint8_t>(gPiece->trackDataHandle[0].activity).load() != 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  SetTrackVolume(1, 0);
  const size_t silencedAt = backend->sent("Out A").size();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  const bool stillPlaying = gAction.load() == PlayingDumb;
  DoControlsMenu(kControlsStop);
  EXPECT_TRUE(stillPlaying) << "the piece ended before the silenced track could be checked";
  EXPECT_GT(lights, 0);
  EXPECT_EQ(gPiece->trackDataHandle[0].volume, 64 + (59 * 37) % 400);
  EXPECT_EQ(gPiece->volume, 200 + (59 * 11) % 100);
  const auto sent = backend->sent("Out A");
  for (size_t i = silencedAt; i < sent.size(); ++i) {
    const auto& m = sent[i].bytes;
    EXPECT_FALSE(m.size() == 3 && m[0] == 0x91 && m[2] > 0) << "track 1 sounded after it was silenced";
  }
}

}  // namespace
