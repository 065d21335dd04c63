// Recording a performance during Play and Follow and finishing it at the stop, without the engine
// running (its time conversion then falls back to the recording's start and tempo), on a simulated
// clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "follower/engine/KelvoLib.h"
#include "platform/midi/MidiClock.h"
#include "platform/midi/SimulatedClock.h"
#include "playback/Performance.h"
#include "playback/PerformanceBuffer.h"
#include "playback/PlayGlobals.h"

namespace {

// Each test starts at clock time 10000 and music time 2000, so an event stamped 10100 is expected
// at music time 2100. Tests that need a single followed track overwrite followTrack before calling
// Start.
class PerformanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetKelvoLibForTesting();
    ResetPlaybackState();
    ResetPerformanceState();
    clock_ = std::make_shared<SimulatedClock>(10000);
    SetMultimediaClock(clock_);
    piece_ = NewEmptyPiece(3);
    piece_->followTrack = {1, 2};
    piece_->trackDataHandle[1].channel = 3;
    piece_->trackDataHandle[2].channel = 18;
    // 255 lies outside the 0 to 127 of MIDI data, so no controller starts with a usable value and
    // a test sets just the ones it wants to see released or restored.
    for (auto& t : piece_->trackDataHandle) t.controllerValue.fill(255);
    for (auto& v : gIncomingControllerValue) v = 255;
    gMusicTime = 2000;
  }
  // The action, the performances and the clock are global, so whatever a test leaves behind would
  // reach the next one.
  void TearDown() override {
    gAction = Resting;
    ResetPerformanceState();
    SetMultimediaClock(nullptr);
  }
  // Play and Follow's part: prepare, the state, the opening releases.
  void Start(int32_t rightHand = 1) {
    // Preparation comes before the state change because events are accepted once gAction is
    // PlayingSmart, and by then the buffers must exist. The track given as rightHand takes slot 0.
    PreparePerformanceRecording(*piece_, rightHand);
    gAction = PlayingSmart;
    RecordOpeningReleases(*piece_);
  }
  void Stop(int32_t stop) {
    // Leaving PlayingSmart first shuts out further soloist events before the recording is turned
    // into a stored performance.
    gAction = Resting;
    FinishPerformanceRecording(piece_.get(), stop);
  }
  // Status is in the lowest byte, then the two data bytes: Packed(0x90, 60, 90) gives 0x5A3C90.
  static uint32_t Packed(int status, int d1, int d2) { return status | d1 << 8 | d2 << 16; }

  std::shared_ptr<SimulatedClock> clock_;
  std::unique_ptr<Piece> piece_;
};

TEST_F(PerformanceTest, RecordsEachPartOnItsTrackInMusicTime) {
  Start(/*rightHand=*/2);  // track 2 first
  ASSERT_EQ(gOKToRecordTracks.load(), 2);
  EXPECT_EQ(gRecordingPerformance->trackNumber[0], 2);
  EXPECT_EQ(gRecordingPerformance->trackNumber[1], 1);
  // The last argument is the part, not the track: part 1 goes to slot 0, which holds track 2 here,
  // and part 2 to slot 1.
  RecordSoloistEvent(10100, Packed(0x90, 60, 90), 1);
  RecordSoloistEvent(10200, Packed(0x90, 48, 70), 2);
  RecordSoloistEvent(10300, Packed(0x80, 60, 0), 1);
  RecordVolumeMark(10350, 300);
  Stop(2500);

  const Performance& p = gRecordedPerformances[1];
  ASSERT_EQ(p.numberOfTracks, 2);
  EXPECT_EQ(p.startMusicTime, 2000);
  EXPECT_EQ(p.endMusicTime, 2500);
  EXPECT_EQ(p.tracksData[0].channel, 18);
  EXPECT_EQ(p.tracksData[1].channel, 3);
  const auto& first = p.tracksData[0].midiDataHandle;
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].time, 2100);
  EXPECT_EQ(first[0].status, 0x90);
  EXPECT_EQ(first[0].data1, 60);
  EXPECT_EQ(first[1].time, 2300);
  EXPECT_EQ(first[1].status, 0x80);
  // The volume mark: status 0, the int16 volume little-endian in data2 and extra.
  EXPECT_EQ(first[2].status, 0);
  // 300 is 0x012C, so data2 holds 0x2C and extra holds 0x01.
  EXPECT_EQ(first[2].data2 | first[2].extra << 8, 300);
  const auto& second = p.tracksData[1].midiDataHandle;
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].data1, 48);
  // Real times count from the start of the recording, 10100 - 10000, and are kept beside the
  // events, whose own times are music times.
  EXPECT_EQ(p.realTimes[0][0], 100);
  EXPECT_FALSE(p.timeString.empty());
  EXPECT_EQ(gRecordingPerformance->numberOfTracks, 0);
}

TEST_F(PerformanceTest, NothingIsRecordedOutsidePlayAndFollowOrWithBadBytes) {
  // The steps of Start are written out so that an event can be sent between preparation and the
  // state change.
  PreparePerformanceRecording(*piece_, 1);
  RecordSoloistEvent(10100, Packed(0x90, 60, 90), 1);  // still Resting
  gAction = PlayingSmart;
  RecordSoloistEvent(10100, Packed(0x90, 0x80, 90), 1);  // data byte >= 0x80
  RecordSoloistEvent(10100, Packed(0x00, 60, 90), 1);    // would read as a volume mark
  RecordSoloistEvent(10150, Packed(0x90, 61, 90), 1);
  Stop(3000);
  // One event means that the three before it were dropped and that a bad one does not end the
  // recording.
  ASSERT_EQ(gRecordedPerformances[1].tracksData[0].midiDataHandle.size(), 1u);
  EXPECT_EQ(gRecordedPerformances[1].tracksData[0].midiDataHandle[0].data1, 61);
}

// With -1 as the second followed track there is one slot, and part 2 is recorded there instead of
// being lost.
TEST_F(PerformanceTest, OneFollowedTrackTakesTheSecondPartToo) {
  piece_->followTrack = {1, -1};
  Start();
  ASSERT_EQ(gOKToRecordTracks.load(), 1);
  RecordSoloistEvent(10100, Packed(0x90, 60, 90), 2);
  Stop(3000);
  const Performance& p = gRecordedPerformances[1];
  EXPECT_EQ(p.numberOfTracks, 1);
  EXPECT_EQ(p.trackNumber[1], -1);
  ASSERT_EQ(p.tracksData[0].midiDataHandle.size(), 1u);
}

TEST_F(PerformanceTest, AtTheStopHeldKeysPedalsAndControllersAreReleasedOneMsEarly) {
  piece_->followTrack = {1, -1};
  piece_->trackDataHandle[1].controllerValue[7] = 100;  // the file's value at the stop
  piece_->trackDataHandle[1].controllerValue[10] = 64;  // the soloist never sent 10
  Start();
  RecordSoloistEvent(10100, Packed(0x90, 64, 90), 1);
  gIncomingKeyPressed[64] = 1;
  // Key 62 has no recorded note-on, so its release must come from the pressed-key table and not
  // from the recorded notes.
  gIncomingKeyPressed[62] = 1;
  RecordIncomingController(64, 127);  // sustain down
  RecordIncomingController(66, 0);    // released
  RecordIncomingController(7, 80);
  gIncomingControllerValue[64] = 255;  // Stop's display reset may come before the finish
  Stop(2600);
  const auto& e = gRecordedPerformances[1].tracksData[0].midiDataHandle;
  // One played note, two key releases in ascending order, the sustain pedal, then controller 7
  // back to the file's 100. Controller 66 is already up and 10 was not sent, so neither adds an
  // event.
  ASSERT_EQ(e.size(), 5u);
  for (size_t i = 1; i < e.size(); ++i) EXPECT_EQ(e[i].time, 2599) << i;
  EXPECT_EQ(e[1].status, 0x80);
  EXPECT_EQ(e[1].data1, 62);
  EXPECT_EQ(e[2].data1, 64);
  EXPECT_EQ(e[3].status, 0xB0);
  EXPECT_EQ(e[3].data1, 64);
  EXPECT_EQ(e[3].data2, 0);
  EXPECT_EQ(e[4].data1, 7);
  EXPECT_EQ(e[4].data2, 100);
  EXPECT_EQ(gIncomingKeyPressed[64].load(), 0);
}

TEST_F(PerformanceTest, OpeningReleasesComeFirstAtTheStart) {
  piece_->followTrack = {1, -1};
  piece_->trackDataHandle[1].soundingVelocity[55] = 80;
  piece_->trackDataHandle[1].controllerValue[64] = 127;
  Start();
  Stop(4000);
  const auto& e = gRecordedPerformances[1].tracksData[0].midiDataHandle;
  // The note left sounding by the accompaniment is ended by a note-on with velocity 0, which MIDI
  // treats as a note-off, and the pedal follows. Both carry the starting music time.
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].time, 2000);
  EXPECT_EQ(e[0].status, 0x90);
  EXPECT_EQ(e[0].data1, 55);
  EXPECT_EQ(e[0].data2, 0);
  EXPECT_EQ(e[1].status, 0xB0);
  EXPECT_EQ(e[1].data1, 64);
}

TEST_F(PerformanceTest, ElevenRecordingsKeepTheTenMostRecentNumberedFromOne) {
  // The menu callback checks the limit at each update it receives, not just after the last
  // recording.
  SetPerformanceMenuProc([](const std::vector<PerformanceMenuItem>& items) { ASSERT_LE(items.size(), 10u); });
  for (int i = 0; i < 11; ++i) {
    Start();
    RecordSoloistEvent(10100, Packed(0x90, 40 + i, 90), 1);
    Stop(3000 + i);
  }
  const auto items = PerformanceMenuItems();
  ASSERT_EQ(items.size(), 10u);
  for (int n = 1; n <= 10; ++n) {
    EXPECT_EQ(items[n - 1].commandId, kPerformanceMenuBaseId + n);
    EXPECT_EQ(items[n - 1].text.rfind(std::to_string(n) + ". ", 0), 0u) << items[n - 1].text;
    // Slot 1 is the newest: it ends at 3010, slot 10 at 3001, and the first recording, ending at
    // 3000, has dropped out.
    EXPECT_EQ(gRecordedPerformances[n].endMusicTime, 3000 + 11 - n);
  }
  DisposePerformanceData();
  EXPECT_TRUE(PerformanceMenuItems().empty());
  EXPECT_FALSE(HavePerformance());
  // Disposal also points the playing performance back at slot 1.
  EXPECT_EQ(gPlayingPerformance.load(), &gRecordedPerformances[1]);
}

TEST_F(PerformanceTest, TheIdleLoopGrowsTheRecordingAndAFullTrackStopsIt) {
  piece_->followTrack = {1, -1};
  Start();
  const int32_t chunk = RecordingBuffer::kChunkEvents;
  for (int i = 0; i < 3 * chunk; ++i) {
    // The velocity stays between 1 and 100, since 0 would turn the note-on into a release.
    RecordSoloistEvent(10000 + i, Packed(0x90, 60, 1 + i % 100), 1);
    GrowPerformanceBuffers();
  }
  EXPECT_EQ(gOKToRecordTracks.load(), 1);
  // Without the idle loop the room runs out: recording stops, following goes on.
  for (int i = 0; i < 2 * chunk; ++i) RecordSoloistEvent(20000, Packed(0x90, 61, 1), 1);
  EXPECT_EQ(gOKToRecordTracks.load(), 0);
  EXPECT_EQ(gAction.load(), PlayingSmart);
  // What was recorded before stays and becomes the performance.
  Stop(90000);
  // The lower bound is used because events of the second loop are also kept until the room runs
  // out.
  EXPECT_GE(gRecordedPerformances[1].tracksData[0].midiDataHandle.size(), static_cast<size_t>(3 * chunk));
}

TEST_F(PerformanceTest, FailedAllocations) {
  // At the start: nothing is recorded, the stop drops the performance.
  SetRecordingAllocationFailure(true);
  Start();
  // A failed start shows up as zero tracks to record, while gAction still becomes PlayingSmart.
  EXPECT_EQ(gOKToRecordTracks.load(), 0);
  RecordSoloistEvent(10100, Packed(0x90, 60, 90), 1);
  Stop(3000);
  EXPECT_FALSE(HavePerformance());

  // While recording: the idle growth fails, recording stops.
  SetRecordingAllocationFailure(false);
  Start();
  // Stopping 100 short of the first chunk means no event has been refused yet, so the zero below
  // comes from the failed growth and not from a full track.
  for (int i = 0; i < RecordingBuffer::kChunkEvents - 100; ++i)
    RecordSoloistEvent(10100, Packed(0x90, 60, 90), 1);
  SetRecordingAllocationFailure(true);
  GrowPerformanceBuffers();
  EXPECT_EQ(gOKToRecordTracks.load(), 0);
}

TEST_F(PerformanceTest, WritesThePerformanceInTheSoloistsTiming) {
  piece_->followTrack = {1, -1};
  Start();
  RecordSoloistEvent(10250, Packed(0x90, 60, 90), 1);
  RecordVolumeMark(10260, 200);
  RecordSoloistEvent(10500, Packed(0x80, 60, 0), 1);
  Stop(5000);
  const std::string path = testing::TempDir() + "/performance-out.mid";
  std::string error;
  ASSERT_TRUE(WritePerformanceFile(gRecordedPerformances[1], path, error)) << error;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  ASSERT_GT(bytes.size(), 14u);
  // The time division is the last two bytes of the 14-byte MIDI header, high byte first: 1000
  // ticks per quarter.
  EXPECT_EQ(bytes[12], 1000 >> 8);
  EXPECT_EQ(bytes[13], 1000 & 0xFF);
  // Delta 250 (0x81 0x7A) then note-on on channel 3; delta 250 then the note-off.
  const std::vector<uint8_t> noteOn = {0x81, 0x7A, 0x93, 60, 90};
  // The delta is counted from the note-on: 500 - 250. The volume mark at 260 lies between them and
  // must not shorten it to 240.
  const std::vector<uint8_t> noteOff = {0x81, 0x7A, 0x83, 60, 0};
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), noteOn.begin(), noteOn.end()), bytes.end());
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), noteOff.begin(), noteOff.end()), bytes.end());

  // Slot 2 holds no performance, so writing it must report failure.
  EXPECT_FALSE(WritePerformanceFile(gRecordedPerformances[2], path, error));
}

// Appends from two threads while a third grows the buffer: every append either lands exactly once
// or reports the buffer full; nothing lands twice or is lost.
TEST(RecordingBufferTest, AppendsRaceNeitherWithEachOtherNorWithGrowth) {
  RecordingBuffer buffer;
  ASSERT_TRUE(buffer.start());
  constexpr int kPerThread = 20000;
  std::atomic<int> landed{0};
  std::atomic<bool> done{false};
  auto producer = [&](int id) {
    for (int i = 0; i < kPerThread; ++i) {
      // The producer's id travels in data1 and its running number in time, so the check below can
      // tell the two streams apart.
      MidiEvent e{i, 0x90, static_cast<uint8_t>(id), static_cast<uint8_t>(i % 128), 0};
      if (buffer.append(e, i) == RecordingBuffer::AppendResult::kOk) landed.fetch_add(1);
    }
  };
  std::thread grower([&] {
    while (!done.load()) {
      // Growth starts 512 places before the end to keep ahead of the producers. If it falls
      // behind, an append is refused and not counted in landed.
      if (buffer.count() + 512 >= buffer.capacity()) buffer.grow();
      std::this_thread::yield();
    }
  });
  std::thread a(producer, 1), b(producer, 2);
  a.join();
  b.join();
  done = true;
  grower.join();
  // The buffer is closed and copied after the three threads have been joined, so landed is final
  // when compared.
  buffer.close();
  std::vector<MidiEvent> events;
  std::vector<int32_t> times;
  buffer.copyOut(events, times);
  ASSERT_EQ(static_cast<int>(events.size()), landed.load());
  // Per producer the landed events are distinct and in the order that producer appended them.
  int last[3] = {-1, -1, -1};
  for (const MidiEvent& e : events) {
    // This also guards the indexing of last, which has room for ids 0 to 2.
    ASSERT_TRUE(e.data1 == 1 || e.data1 == 2);
    // Refused appends leave gaps, so the numbers must rise but need not be consecutive. Starting
    // from -1 lets number 0 pass.
    EXPECT_GT(e.time, last[e.data1]);
    last[e.data1] = e.time;
  }
  EXPECT_EQ(buffer.append(MidiEvent{}, 0), RecordingBuffer::AppendResult::kClosed);
}

TEST(RecordingBufferTest, RefusesPastItsRoom) {
  RecordingBuffer buffer;
  ASSERT_TRUE(buffer.start());
  for (int i = 0; i < RecordingBuffer::kChunkEvents; ++i)
    ASSERT_EQ(buffer.append(MidiEvent{i, 0x90, 1, 1, 0}, i), RecordingBuffer::AppendResult::kOk);
  EXPECT_EQ(buffer.append(MidiEvent{}, 0), RecordingBuffer::AppendResult::kFull);
  // A refused append leaves the count unchanged.
  EXPECT_EQ(buffer.count(), RecordingBuffer::kChunkEvents);
  // Full is not final for the buffer: after growing it accepts events again, whereas a closed one
  // answers kClosed.
  ASSERT_TRUE(buffer.grow());
  EXPECT_EQ(buffer.append(MidiEvent{}, 0), RecordingBuffer::AppendResult::kOk);
}

}  // namespace
