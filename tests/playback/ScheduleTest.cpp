// The schedule's ordering and the generated sync lists, checked against worked examples.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "playback/PlayGlobals.h"
#include "playback/PlayPackets.h"
#include "playback/SyncLists.h"

namespace {

PlayPacket Track(int32_t time, int status, int data1 = 60, int data2 = 64) {
  PlayPacket p;
  p.time = time;
  p.message[0] = static_cast<uint8_t>(status);
  p.message[1] = static_cast<uint8_t>(data1);
  p.message[2] = static_cast<uint8_t>(data2);
  return p;
}
PlayPacket Stream(int32_t time, int32_t source) {
  PlayPacket p;
  p.time = time;
  p.source = source;
  return p;
}

TEST(ComparePlayPackets, OrderAtEqualTimes) {
  struct Row {
    const char* what;
    PlayPacket p, q;
    bool before;
  };
  const Row rows[] = {
      {"earlier time wins", Track(10, 0x90), Stream(11, kSourceClick), true},
      {"later time loses", Stream(11, kSourceClick), Track(10, 0x80), false},
      {"click before note-off", Stream(5, kSourceClick), Track(5, 0x80), true},
      {"note-off after sync", Track(5, 0x80), Stream(5, kSourceSync), false},
      {"note-off before controller", Track(5, 0x80), Track(5, 0xB0), true},
      {"velocity-0 note-on is a note-off", Track(5, 0x90, 60, 0), Track(5, 0xC0), true},
      {"controller before note-on", Track(5, 0xB0), Track(5, 0x90), true},
      {"note-on after program", Track(5, 0x90), Track(5, 0xC0), false},
      {"pitch bend before note-on", Track(5, 0xE0), Track(5, 0x90), true},
      {"volume mark (status 0) last", Track(5, 0x00), Track(5, 0x90), false},
      {"SysEx before note-on", Stream(5, kSourceSysEx), Track(5, 0x90), true},
      {"note-off before SysEx", Track(5, 0x80), Stream(5, kSourceSysEx), true},
  };
  for (auto row : rows) {
    if (row.p.source == kSourceSysEx) row.p.message[0] = 0xF0;
    if (row.q.source == kSourceSysEx) row.q.message[0] = 0xF0;
    EXPECT_EQ(ComparePlayPackets(row.p, row.q), row.before) << row.what;
  }
}

TEST(ComparePlayPackets, RefillMovesThePacketBehindEverythingThatPrecedesIt) {
  std::vector<PlayPacket> packets = {Track(100, 0x90, 1), Track(100, 0xB0, 2), Track(100, 0x90, 3),
                                     Track(100, 0x80, 4), Track(200, 0x80, 5)};
  ReorderFirstPacket(packets.data(), static_cast<int>(packets.size()));
  // The note-on at the front goes after the controller (which precedes it) and stops at the next
  // note-on, because a note-on is not put before a note-on.
  std::vector<int> order;
  for (const auto& p : packets) order.push_back(p.message[1]);
  EXPECT_EQ(order, (std::vector<int>{2, 1, 3, 4, 5}));
}

// Each stream's packet is filled from the item at its cursor, and reports when the stream is done.
TEST(LoadPacket, FillsFromTheStreamCursorAndStopsAtItsEnd) {
  auto piece = NewEmptyPiece(1);
  TrackData& track = piece->trackDataHandle[0];
  track.midiDataHandle = {{100, 0x90, 60, 90, 0}, {250, 0, 0, 0x2C, 0x01}};
  piece->clickTrackHandle = {ClickEntry{0, 1, 1, 0}, ClickEntry{500, 0x0102, 0x0304, 4}};
  piece->sysExTrackHandle = {SysExPacket{10, {0xF0, 0xF7}}, SysExPacket{20, {0xF0, 0xF7}},
                             SysExPacket{9000, {0xF0, 0xF7}}};
  piece->firstConcludingSysEx = 2;  // the last one is sent only at the stop
  auto sync = std::make_shared<MTCTrack>();
  sync->entries = {SyncEntry{5, {0xF1, 0x12, 0, 0}}, SyncEntry{13, {0xF1, 0x23, 0, 0}}};
  piece->MTCTrackHandle = sync;
  piece->numberOfMTCEntries = 2;

  PlayPacket p;
  p.track = &track;
  track.eventIndex = 1;
  ASSERT_TRUE(LoadPacket(*piece, p));
  EXPECT_EQ(p.time, 250);
  EXPECT_EQ(p.message[0], 0);  // a volume mark keeps its int16 in data2 and extra
  EXPECT_EQ(p.message[2] | p.message[3] << 8, 300);
  track.eventIndex = 2;
  EXPECT_FALSE(LoadPacket(*piece, p));
  track.eventIndex = -1;
  EXPECT_FALSE(LoadTrackPacket(p));

  PlayPacket click = Stream(0, kSourceClick);
  piece->clickIndex = 1;
  ASSERT_TRUE(LoadPacket(*piece, click));
  EXPECT_EQ(click.time, 500);
  EXPECT_EQ((std::vector<int>(click.message, click.message + 4)), (std::vector<int>{0x02, 0x01, 0x04, 0x03}));
  piece->clickIndex = 2;
  EXPECT_FALSE(LoadPacket(*piece, click));

  PlayPacket sysex = Stream(0, kSourceSysEx);
  piece->sysExIndex = 1;
  ASSERT_TRUE(LoadPacket(*piece, sysex));
  EXPECT_EQ(sysex.time, 20);
  EXPECT_EQ(sysex.message[0], 0xF0);  // ordered as a controller would be
  piece->sysExIndex = 2;
  EXPECT_FALSE(LoadPacket(*piece, sysex));
  piece->firstConcludingSysEx = 10;  // a damaged bound stops at the end of the list
  piece->sysExIndex = 3;
  EXPECT_FALSE(LoadPacket(*piece, sysex));

  PlayPacket beat = Stream(0, kSourceSync);
  piece->MTCIndex = 1;
  ASSERT_TRUE(LoadPacket(*piece, beat));
  EXPECT_EQ(beat.time, 13);
  EXPECT_EQ(beat.message[1], 0x23);
  piece->MTCIndex = 2;
  EXPECT_FALSE(LoadPacket(*piece, beat));
  piece->MTCIndex = 0;
  piece->MTCTrackHandle.reset();
  EXPECT_FALSE(LoadPacket(*piece, beat));
}

TEST(ControllerChaseOrder, EachCoarseControllerThenItsFinePartnerThenTheRest) {
  std::vector<int32_t> expected;
  for (int c = 0; c < 32; ++c) expected.insert(expected.end(), {c, c + 32});
  for (int c = 64; c < 120; ++c) expected.push_back(c);
  EXPECT_EQ(std::vector<int32_t>(kControllerChaseOrder.begin(), kControllerChaseOrder.end()), expected);
  auto piece = NewEmptyPiece(1);
  SetIndexes(*piece);
  ASSERT_TRUE(ctlmapFilled);
  EXPECT_EQ(std::vector<int32_t>(std::begin(ctlmap), std::end(ctlmap)), expected);
}

TEST(SetIndexes, TheRestoreTempoCursorFollowsThePositionAndIsZeroWithoutPoints) {
  auto piece = NewEmptyPiece(1);
  const int32_t saved = gMusicTime.load();
  piece->restoreTempoIndex = 7;  // left from a piece that had points
  gMusicTime = 150;
  SetIndexes(*piece);
  EXPECT_EQ(piece->restoreTempoIndex, 0);
  piece->restoreTempoPointsHandle = {100, 200, 300};
  SetIndexes(*piece);
  EXPECT_EQ(piece->restoreTempoIndex, 1);
  gMusicTime = 300;
  SetIndexes(*piece);
  EXPECT_EQ(piece->restoreTempoIndex, 2);
  gMusicTime = 50;  // moved back: the cursor restarts
  SetIndexes(*piece);
  EXPECT_EQ(piece->restoreTempoIndex, 0);
  gMusicTime = saved;
}

std::vector<ClickEntry> Clicks(std::initializer_list<std::pair<int32_t, int32_t>> timeAndSixteenths) {
  std::vector<ClickEntry> clicks;
  int16_t beat = 1;
  for (auto [time, sixteenths] : timeAndSixteenths) clicks.push_back(ClickEntry{time, 1, beat++, sixteenths});
  return clicks;
}

TEST(BeatClock, TwentyFourClocksPerQuarterTruncatedAfterAddingAHalf) {
  std::vector<SyncEntry> list;
  ASSERT_EQ(BuildBeatClockList(Clicks({{0, 0}, {500, 4}}), 0, list), 0);
  ASSERT_EQ(list.size(), 25u);
  for (int k = 0; k < 24; ++k) EXPECT_EQ(list[k].time, static_cast<int32_t>(500.0 * k / 24 + 0.5)) << k;
  EXPECT_EQ(list[24].time, 500);
  EXPECT_EQ(list[24].message[2], 2);  // the last clock lies in the second beat
}

TEST(BeatClock, StartsAtTheFirstClockAtOrAfterThePosition) {
  std::vector<SyncEntry> list;
  EXPECT_EQ(BuildBeatClockList(Clicks({{0, 0}, {480, 4}}), 41, list), 3);  // clocks at 0, 20, 40, 60
  EXPECT_EQ(BuildBeatClockList(Clicks({{0, 0}, {480, 4}}), 481, list), -1);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(BuildBeatClockList({}, 0, list), -1);
}

struct Decoded {
  int32_t time;
  SmpteTime at;
};

// Gathers the positions that complete 8-piece runs report (the position is carried by pieces 0-7).
std::vector<Decoded> Decode(const std::vector<SyncEntry>& list, int rateExpected) {
  std::vector<Decoded> out;
  int nibble[8] = {};
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].message[0], 0xF1);
    int piece = list[i].message[1] >> 4;
    EXPECT_EQ(piece, static_cast<int>(i % 8));
    nibble[piece] = list[i].message[1] & 0x0F;
    if (piece == 7) {
      EXPECT_EQ((nibble[7] >> 1) & 3, rateExpected);
      SmpteTime at{static_cast<uint8_t>(nibble[6] | ((nibble[7] & 1) << 4)),
                   static_cast<uint8_t>(nibble[4] | (nibble[5] << 4)),
                   static_cast<uint8_t>(nibble[2] | (nibble[3] << 4)),
                   static_cast<uint8_t>(nibble[0] | (nibble[1] << 4))};
      out.push_back({list[i - 7].time, at});
    }
  }
  return out;
}

TEST(TimeCode, ListCoversEveryStartedSecondOfThePiece) {
  // Sized by whole seconds rounded to nearest, a 1.4 s piece lost its last 0.4 s and one under
  // half a second had no time code at all.
  struct Row {
    int32_t syncType, endTime;
  };
  for (Row row : {Row{kSyncMtc24, 1400}, Row{kSyncMtc24, 400}, Row{kSyncMtc25, 1999}, Row{kSyncMtc30, 60}}) {
    std::vector<SyncEntry> list;
    int32_t start = BuildTimeCodeList(row.syncType, row.endTime, SmpteTime{}, 0, list);
    ASSERT_EQ(start, 1) << row.endTime;
    int32_t fps = FramesPerSecond(row.syncType);
    int32_t quarter = 1000 / (4 * fps);
    EXPECT_GE(list.back().time, row.endTime - quarter - 1) << row.endTime;
    EXPECT_LE(list.back().time, row.endTime) << row.endTime;
    for (size_t i = 1; i < list.size(); ++i) EXPECT_LE(list[i - 1].time, list[i].time);
  }
}

TEST(TimeCode, PhasedToTheLastFullFrameAndResynchronisedThere) {
  // Piece-0 quarter frames fall on every other frame; the phase puts them on the frames of the
  // last full-frame position sent, so one of them reports exactly that position.
  struct Row {
    int32_t syncType;
    SmpteTime last;
    int32_t firstTime;   // the phase: 0 or one frame
    int32_t resyncTime;  // the piece-0 frame whose position equals `last`
  };
  const Row rows[] = {
      {kSyncMtc25, {0, 0, 1, 3}, 0, 1120},   // seconds and frames of equal parity: no phase
      {kSyncMtc25, {0, 0, 1, 2}, 40, 1080},  // of different parity: one frame
      {kSyncMtc24, {0, 0, 1, 5}, 42, 1208},  // odd frame: one frame (41.7 ms)
      {kSyncMtc30, {0, 0, 2, 4}, 0, 2133},
  };
  for (const Row& row : rows) {
    std::vector<SyncEntry> list;
    int32_t start = BuildTimeCodeList(row.syncType, 3000, row.last, 0, list);
    ASSERT_GT(start, 0);
    EXPECT_EQ(list[0].time, row.firstTime) << row.resyncTime;
    EXPECT_EQ(list[start].message[1] >> 4, 1);
    EXPECT_EQ(list[start - 1].message[1], row.last.frames & 0x0F);
    EXPECT_EQ(list[start - 1].time, row.resyncTime);
  }
}

TEST(TimeCode, DropFrameSkipsFramesZeroAndOneExceptEveryTenthMinute) {
  std::vector<SyncEntry> list;
  ASSERT_GE(BuildTimeCodeList(kSyncMtc30Drop, 11 * 60 * 1000, SmpteTime{}, 0, list), 0);
  auto runs = Decode(list, 2);
  auto after = [&](SmpteTime at) {
    for (size_t i = 0; i + 1 < runs.size(); ++i)
      if (runs[i].at == at) return runs[i + 1].at;
    ADD_FAILURE() << "position not found";
    return SmpteTime{};
  };
  EXPECT_EQ(after(SmpteTime{0, 0, 59, 28}), (SmpteTime{0, 1, 0, 2}));
  EXPECT_EQ(after(SmpteTime{0, 9, 59, 28}), (SmpteTime{0, 10, 0, 0}));
  EXPECT_EQ(after(SmpteTime{0, 10, 0, 0}), (SmpteTime{0, 10, 0, 2}));
  EXPECT_EQ(list[1].time, 8);  // 8.34 ms a quarter frame, rounded
}

TEST(TimeCode, PositionCarriesAFullSecondOfFramesAndStopsTheHoursAt31) {
  struct Row {
    int32_t second, frame, fps;
    SmpteTime expected;
  };
  const Row rows[] = {
      {61, 5, 25, {0, 1, 1, 5}},
      {59, 24, 24, {0, 1, 0, 0}},    // the last second's frame count carries into the minute
      {3599, 30, 30, {1, 0, 0, 0}},  // and on into the hour
      {3599, 29, 30, {0, 59, 59, 29}},
      {40 * 3600 + 62, 3, 25, {31, 1, 2, 3}},  // hours have five bits
  };
  for (const Row& row : rows) EXPECT_EQ(SmpteAt(row.second, row.frame, row.fps), row.expected) << row.second;
}

TEST(TimeCode, UnknownTypeOrEmptyPieceGivesNoList) {
  std::vector<SyncEntry> list;
  EXPECT_EQ(BuildTimeCodeList(7, 1000, SmpteTime{}, 0, list), -1);
  EXPECT_EQ(BuildTimeCodeList(kSyncMtc25, 0, SmpteTime{}, 0, list), -1);
  EXPECT_EQ(BuildTimeCodeList(kSyncMtc25, 1000, SmpteTime{0, 0, 9, 0}, 5000, list), -1);
  EXPECT_TRUE(list.empty());
}

}  // namespace
