// The file writer's bytes: variable-length numbers, chunk layout, running status, the order of events
// at equal ticks, format-0 merging, SysEx and escapes, and refusal of what it cannot write faithfully.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "piece/WriteFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A failed encoding is recorded without ending the test, so the returned bytes can be empty; tests
// that slice the header themselves check the size with ASSERT_GE first.
Bytes Encode(const SmfFile& file) {
  Bytes bytes;
  std::string error;
  EXPECT_TRUE(EncodeStandardMidiFile(file, bytes, error)) << error;
  return bytes;
}

// The data of chunk `index` (0 = the one after the header), without its 8-byte chunk header.
Bytes ChunkData(const Bytes& file, int index) {
  // The walk starts after the header chunk: 4 bytes of "MThd", 4 of length and 6 of data. From
  // there each chunk's own length gives the start of the next, so a wrong length shows up as a bad
  // "MTrk" tag on the following chunk.
  size_t position = 14;
  for (;;) {
    EXPECT_LE(position + 8, file.size());
    // EXPECT_LE only records the failure, so this return is what keeps the length bytes below from
    // being read past the end. It also ends the loop when `index` is beyond the last chunk.
    if (position + 8 > file.size()) return {};
    // The length is big-endian. Widening each byte before its shift keeps a value of 0x80 or more
    // in the top byte from being shifted into the sign bit of an int.
    const uint32_t length = (uint32_t{file[position + 4]} << 24) | (uint32_t{file[position + 5]} << 16) |
                            (uint32_t{file[position + 6]} << 8) | file[position + 7];
    EXPECT_EQ(std::string(file.begin() + position, file.begin() + position + 4), "MTrk");
    EXPECT_LE(position + 8 + length, file.size());
    if (index-- == 0) return Bytes(file.begin() + position + 8, file.begin() + position + 8 + length);
    position += 8 + length;
  }
}

// Each byte carries seven bits, most significant group first, with the top bit set on every byte
// but the last. 0x2000 is 64 * 128 + 0, hence 0xC0 0x00. The rows sit mostly on both sides of the
// points where the length grows by a byte, such as 0x7F and 0x80.
TEST(WriteFileTest, VariableLengthNumbers) {
  struct Row {
    uint64_t value;
    Bytes expected;
  };
  const Row rows[] = {
      {0, {0x00}},
      {0x40, {0x40}},
      {0x7F, {0x7F}},
      {0x80, {0x81, 0x00}},
      {0x2000, {0xC0, 0x00}},
      {0x3FFF, {0xFF, 0x7F}},
      {0x4000, {0x81, 0x80, 0x00}},
      {0x1FFFFF, {0xFF, 0xFF, 0x7F}},
      {0x200000, {0x81, 0x80, 0x80, 0x00}},
      {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const Row& row : rows) {
    // The byte already present shows that the number is appended and earlier output is left alone.
    Bytes out{0xAA};
    EXPECT_TRUE(AppendVariableLength(out, row.value)) << row.value;
    Bytes expected{0xAA};
    expected.insert(expected.end(), row.expected.begin(), row.expected.end());
    EXPECT_EQ(out, expected) << row.value;
  }
  Bytes out;
  // Four bytes hold 28 bits, so 0x0FFFFFFF is the largest value. One more is refused, and nothing
  // may have been appended by then.
  EXPECT_FALSE(AppendVariableLength(out, 0x10000000));
  EXPECT_TRUE(out.empty());
}

// A whole small file, byte for byte, with running status on and off.
TEST(WriteFileTest, FormatOneFileBytes) {
  SmfFile file;
  file.division = 96;
  file.conductor.name = "Tune";
  // The meter's second number is a power of two, so 3, 2 means 3/4. The setting gains the prefix
  // "SVRSetting ", which makes its length 11 + 17 = 28, and its tick 96 becomes the delta 0x60.
  file.conductor.events = {SmfTempo(0, 500000), SmfMeter(0, 3, 2), SmfSetting(96, "VolumeSetting 0.5")};
  SmfTrack track;
  track.name = "Solo";
  // The note-on with velocity 0 must stay a note-on: it shares status 0x92 with its neighbours and
  // so can use running status. The real note-off needs its own status 0x82 and gets release
  // velocity 64.
  track.events = {SmfProgram(0, 2, 40), SmfNoteOn(0, 2, 60, 100), SmfNoteOn(96, 2, 60, 0),
                  SmfNoteOn(96, 2, 62, 90), SmfNoteOff(192, 2, 62)};
  file.tracks = {track};

  const Bytes conductor = {0x00, 0xFF, 0x03, 4,   'T',  'u',  'n',  'e',  // sequence name
                           0x00, 0xFF, 0x51, 3,   0x07, 0xA1, 0x20,       // 500000 us
                           0x00, 0xFF, 0x58, 4,   3,    2,    24,   8,    // 3/4
                           0x60, 0xFF, 0x06, 28,  'S',  'V',  'R',  'S',  'e',  't', 't',
                           'i',  'n',  'g',  ' ',  // setting
                           'V',  'o',  'l',  'u', 'm',  'e',  'S',  'e',  't',  't', 'i',
                           'n',  'g',  ' ',  '0', '.',  '5',  0x00, 0xFF, 0x2F, 0x00};
  // Two notes here omit 0x92, which makes this chunk two bytes shorter than the one below. The
  // program change, the first note-on and the note-off each differ in status from the event
  // before, so they state it in both versions.
  const Bytes withRunningStatus = {0x00, 0xFF, 0x03, 4,  'S', 'o',  'l',  'o',  0x00, 0xC2,
                                   40,   0x00, 0x92, 60, 100, 0x60, 60,   0,    0x00, 62,
                                   90,   0x60, 0x82, 62, 64,  0x00, 0xFF, 0x2F, 0x00};
  const Bytes withoutRunningStatus = {0x00, 0xFF, 0x03, 4,   'S',  'o',  'l',  'o',  0x00, 0xC2, 40,
                                      0x00, 0x92, 60,   100, 0x60, 0x92, 60,   0,    0x00, 0x92, 62,
                                      90,   0x60, 0x82, 62,  64,   0x00, 0xFF, 0x2F, 0x00};

  for (const bool running : {true, false}) {
    SCOPED_TRACE(running ? "running status" : "no running status");
    file.runningStatus = running;
    const Bytes bytes = Encode(file);
    ASSERT_GE(bytes.size(), 14u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 14),
              (Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 96}));
    EXPECT_EQ(ChunkData(bytes, 0), conductor);
    EXPECT_EQ(ChunkData(bytes, 1), running ? withRunningStatus : withoutRunningStatus);
    const Bytes& track1 = running ? withRunningStatus : withoutRunningStatus;
    // The two chunk comparisons would not notice bytes after the last chunk; the total size does.
    EXPECT_EQ(bytes.size(), 14 + 8 + conductor.size() + 8 + track1.size());
  }
}

// All the notes share status 0x90, yet the first one after a meta event, a SysEx or an escape must
// state it again, because those events cancel running status. Only note 64, which directly follows
// another note, goes without.
TEST(WriteFileTest, MetaSysExAndEscapeRestateRunningStatus) {
  SmfFile file;
  SmfTrack track;
  track.events = {SmfNoteOn(0, 0, 60, 1), SmfMetaText(0, kSmfMetaText, "x"),
                  SmfNoteOn(0, 0, 61, 1), SmfSysEx(0, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}),
                  SmfNoteOn(0, 0, 62, 1), SmfEscape(0, {0xF8}),
                  SmfNoteOn(0, 0, 63, 1), SmfNoteOn(0, 0, 64, 1)};
  file.tracks = {track};
  // Chunk 0 is the conductor, written even when it has no events, so the first track is chunk 1.
  // In the SysEx, 0xF0 serves as the event's status byte and the length 5 counts only what follows
  // it, including the closing 0xF7.
  EXPECT_EQ(
      ChunkData(Encode(file), 1),
      (Bytes{0,    0x90, 60,   1,  0, 0xFF, 0x01, 1, 'x',  0, 0x90, 61, 1, 0, 0xF0, 5, 0x7E, 0x7F, 0x09, 0x01,
             0xF7, 0,    0x90, 62, 1, 0,    0xF7, 1, 0xF8, 0, 0x90, 63, 1, 0, 64,   1, 0,    0xFF, 0x2F, 0}));
}

// Events are written by ticks; those at the same tick keep the order they were given in.
TEST(WriteFileTest, EqualTicksKeepTheirOrderAndTimesAreSorted) {
  SmfFile file;
  SmfTrack track;
  // Sorting must be stable: at tick 100 the note-off was given before the note-on and has to stay
  // there. The deltas come out as 0, 100, 0 and 100.
  track.events = {SmfNoteOn(200, 0, 70, 1), SmfNoteOff(100, 0, 60), SmfNoteOn(100, 0, 61, 1),
                  SmfNoteOn(0, 0, 60, 1)};
  file.runningStatus = false;
  file.tracks = {track};
  EXPECT_EQ(ChunkData(Encode(file), 1),
            (Bytes{0, 0x90, 60, 1, 0x64, 0x80, 60, 64, 0, 0x90, 61, 1, 0x64, 0x90, 70, 1, 0, 0xFF, 0x2F, 0}));
}

// Format 0: one chunk, the sequence name first, conductor events before track events at equal ticks,
// lower tracks before higher ones, track names left out; End-of-Track at the latest endTicks.
TEST(WriteFileTest, FormatZeroMergesEverythingIntoOneChunk) {
  SmfFile file;
  file.format = 0;
  file.runningStatus = false;
  file.conductor.name = "S";
  file.conductor.events = {SmfTempo(10, 600000)};
  SmfTrack first;
  first.name = "dropped";
  first.events = {SmfNoteOn(10, 0, 60, 1), SmfNoteOn(0, 0, 59, 1)};
  SmfTrack second;
  second.events = {SmfNoteOn(10, 1, 62, 1), SmfNoteOn(5, 1, 61, 1)};
  // The last event is at tick 10, so End-of-Track is written with a delta of 40.
  second.endTicks = 50;
  file.tracks = {first, second};

  const Bytes bytes = Encode(file);
  ASSERT_GE(bytes.size(), 14u);
  // These bytes are format 0, one chunk and the default division, 0x01E0 or 480.
  EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.begin() + 14), (Bytes{0, 0, 0, 1, 1, 0xE0}));
  const Bytes chunk = ChunkData(bytes, 0);
  // The events fall at ticks 0, 0, 5, 10, 10 and 10. At tick 10 the tempo comes first, then note
  // 60 from the first track, then note 62 from the second, although each track listed its tick-10
  // note before its earlier one.
  EXPECT_EQ(chunk, (Bytes{0, 0xFF, 0x03, 1,    'S', 0,    0x90, 59, 1, 5,    0x91, 61, 1,  5,    0xFF, 0x51,
                          3, 0x09, 0x27, 0xC0, 0,   0x90, 60,   1,  0, 0x91, 62,   1,  40, 0xFF, 0x2F, 0}));
  EXPECT_EQ(bytes.size(), 14 + 8 + chunk.size());
}

TEST(WriteFileTest, EventMakersEncodeTheirData) {
  struct Row {
    const char* what;
    SmfEvent event;
    Bytes expected;  // after the delta time
  };
  // Pitch bend is sent low seven bits first, so 8192 (64 * 128) gives 0x00 0x40. Three flats are
  // -3 as a signed byte, 0xFD. The marker's length 11 is the ten characters of "SVRMarker " plus
  // the text. A SysEx may lack its closing 0xF7, which is how a split message begins.
  const Row rows[] = {
      {"pitch bend centre", SmfPitchBend(0, 3, 8192), {0xE3, 0x00, 0x40}},
      {"pitch bend top", SmfPitchBend(0, 3, 16383), {0xE3, 0x7F, 0x7F}},
      {"controller", SmfController(0, 15, 7, 100), {0xBF, 7, 100}},
      {"tempo", SmfTempo(0, 0x123456), {0xFF, 0x51, 3, 0x12, 0x34, 0x56}},
      {"meter 6/8", SmfMeter(0, 6, 3, 36, 8), {0xFF, 0x58, 4, 6, 3, 36, 8}},
      {"key three flats minor", SmfKeySignature(0, -3, true), {0xFF, 0x59, 2, 0xFD, 1}},
      {"key two sharps", SmfKeySignature(0, 2, false), {0xFF, 0x59, 2, 2, 0}},
      {"marker", SmfMarker(0, "A"), {0xFF, 0x06, 11, 'S', 'V', 'R', 'M', 'a', 'r', 'k', 'e', 'r', ' ', 'A'}},
      {"sequencer specific",
       SmfMeta(0, kSmfMetaSequencerSpecific, {0x43, 0x7B, 0x0C, 1, 2}),
       {0xFF, 0x7F, 5, 0x43, 0x7B, 0x0C, 1, 2}},
      {"split SysEx, first part", SmfSysEx(0, {0xF0, 0x43, 0x10}), {0xF0, 2, 0x43, 0x10}},
      {"time-code quarter frame", SmfEscape(0, {0xF1, 0x23}), {0xF7, 2, 0xF1, 0x23}},
      {"empty escape", SmfEscape(0, {}), {0xF7, 0}},
  };
  for (const Row& row : rows) {
    SmfFile file;
    SmfTrack track;
    track.events = {row.event};
    file.tracks = {track};
    Bytes expected{0};
    expected.insert(expected.end(), row.expected.begin(), row.expected.end());
    // The expected chunk is completed with End-of-Track, so a maker that yields extra bytes fails
    // as well.
    expected.insert(expected.end(), {0, 0xFF, 0x2F, 0});
    EXPECT_EQ(ChunkData(Encode(file), 1), expected) << row.what;
  }
}

TEST(WriteFileTest, LongPayloadGetsAMultiByteLength) {
  SmfFile file;
  file.conductor.events = {SmfMetaText(0, kSmfMetaText, std::string(200, 'a'))};
  const Bytes chunk = ChunkData(Encode(file), 0);
  // The sum is the delta, 0xFF with the type, a two-byte length, the text and End-of-Track. The
  // length 200 is 1 * 128 + 72, hence 0x81 0x48.
  ASSERT_EQ(chunk.size(), 1 + 2 + 2 + 200 + 4u);
  EXPECT_EQ(Bytes(chunk.begin(), chunk.begin() + 5), (Bytes{0, 0xFF, 0x01, 0x81, 0x48}));
}

TEST(WriteFileTest, EndOfTrackHonoursEndTicks) {
  SmfFile file;
  // A chunk without events can still have a duration: 300 is 2 * 128 + 44, so its End-of-Track
  // delta is 0x82 0x2C.
  file.conductor.endTicks = 300;
  SmfTrack track;
  track.events = {SmfNoteOn(100, 0, 60, 1)};
  track.endTicks = 50;  // earlier than the last event: the event wins
  file.tracks = {track};
  const Bytes bytes = Encode(file);
  EXPECT_EQ(ChunkData(bytes, 0), (Bytes{0x82, 0x2C, 0xFF, 0x2F, 0}));
  EXPECT_EQ(ChunkData(bytes, 1), (Bytes{0x64, 0x90, 60, 1, 0, 0xFF, 0x2F, 0}));
}

TEST(WriteFileTest, RefusesWhatItCannotWriteFaithfully) {
  struct Row {
    const char* what;
    void (*change)(SmfFile&);
  };
  // Each row makes one change to a file that is otherwise accepted, so the refusal can only come
  // from that change. For the chunk count, 0xFFFF tracks plus the conductor make 0x10000, one more
  // than the header's 16-bit field holds.
  const Row rows[] = {
      {"format 2", [](SmfFile& f) { f.format = 2; }},
      {"division 0", [](SmfFile& f) { f.division = 0; }},
      {"time-code division", [](SmfFile& f) { f.division = 0xE728; }},
      {"negative ticks", [](SmfFile& f) { f.tracks[0].events.push_back(SmfNoteOn(-1, 0, 60, 1)); }},
      {"negative ticks in the conductor", [](SmfFile& f) { f.conductor.events.push_back(SmfTempo(-5, 1)); }},
      {"delta past four bytes",
       [](SmfFile& f) { f.tracks[0].events.push_back(SmfNoteOn(0x10000000, 0, 60, 1)); }},
      {"end past four bytes", [](SmfFile& f) { f.tracks[0].endTicks = int64_t{1} << 40; }},
      {"data status as channel status",
       [](SmfFile& f) { f.tracks[0].events.push_back(SmfChannelEvent(0, 0x70, 1, 1)); }},
      {"system status as channel status",
       [](SmfFile& f) { f.tracks[0].events.push_back(SmfChannelEvent(0, 0xF8, 1, 1)); }},
      {"data byte 0x80", [](SmfFile& f) { f.tracks[0].events.push_back(SmfChannelEvent(0, 0x90, 0x80, 1)); }},
      {"second data byte 0x80",
       [](SmfFile& f) { f.tracks[0].events.push_back(SmfChannelEvent(0, 0xB0, 7, 0xFF)); }},
      {"SysEx without F0",
       [](SmfFile& f) {
         f.tracks[0].events.push_back(SmfSysEx(0, {0x7E, 0xF7}));
       }},
      {"empty SysEx", [](SmfFile& f) { f.tracks[0].events.push_back(SmfSysEx(0, {})); }},
      {"End-of-Track event", [](SmfFile& f) { f.tracks[0].events.push_back(SmfMeta(0, 0x2F, {})); }},
      {"meta type 0x80", [](SmfFile& f) { f.tracks[0].events.push_back(SmfMeta(0, 0x80, {})); }},
      {"too many chunks", [](SmfFile& f) { f.tracks.resize(0xFFFF); }},
  };
  for (const Row& row : rows) {
    SmfFile file;
    file.tracks.resize(1);
    file.tracks[0].events = {SmfNoteOn(0, 0, 60, 1)};
    row.change(file);
    // Stale contents show that a refusal empties the output, so a caller cannot mistake old or
    // partial bytes for a file.
    Bytes bytes{1, 2, 3};
    std::string error;
    EXPECT_FALSE(EncodeStandardMidiFile(file, bytes, error)) << row.what;
    EXPECT_TRUE(bytes.empty()) << row.what;
    EXPECT_FALSE(error.empty()) << row.what;
  }
  // A negative time is reported at the earliest such event, whatever order the events came in.
  for (int format : {0, 1}) {
    SmfFile file;
    file.format = format;
    file.conductor.name = "Named";
    // The two formats must name different events. Format 0 sorts everything together, so the
    // track's -3 is the earliest. Format 1 reports the conductor's -2, although the track holds a
    // lower time.
    file.conductor.events = {SmfTempo(4, 500000), SmfTempo(-2, 500000)};
    file.tracks.resize(1);
    file.tracks[0].name = "Track";
    file.tracks[0].events = {SmfNoteOn(5, 0, 60, 1), SmfNoteOn(-3, 0, 61, 1), SmfNoteOn(-1, 0, 62, 1)};
    Bytes bytes;
    std::string error;
    EXPECT_FALSE(EncodeStandardMidiFile(file, bytes, error));
    EXPECT_EQ(error, format == 0 ? "negative time: track 0, event at tick -3"
                                 : "negative time: conductor 0, event at tick -2");
  }
  // The largest header count that fits is accepted.
  SmfFile most;
  // With the conductor this makes 0xFFFF chunks.
  most.tracks.resize(0xFFFE);
  Bytes bytes;
  std::string error;
  EXPECT_TRUE(EncodeStandardMidiFile(most, bytes, error)) << error;
}

class WriteFileOnDiskTest : public ::testing::Test {
 protected:
  // The test name in the path keeps the tests of this fixture apart. Removing the folder first
  // clears whatever an interrupted run left, which would otherwise upset the count of directory
  // entries.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("sonaverde-writefile-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Stream-buffer iterators take every byte, where formatted reading would skip whitespace. A file
  // that cannot be opened gives an empty result.
  static Bytes ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::filesystem::path dir_;
};

TEST_F(WriteFileOnDiskTest, WritesTheEncodedBytesAndReplacesAnOldFile) {
  SmfFile file;
  file.tracks.resize(1);
  file.tracks[0].events = {SmfNoteOn(0, 0, 60, 1)};
  const auto path = dir_ / "out.mid";
  { std::ofstream(path) << "an older, longer file that must be replaced completely"; }
  std::string error;
  ASSERT_TRUE(WriteStandardMidiFile(file, path.string(), error)) << error;
  // The old text has 54 bytes and the new file 42, so writing over it without truncation would
  // leave a tail and fail here.
  EXPECT_EQ(ReadAll(path), Encode(file));
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()),
            1);
}

TEST_F(WriteFileOnDiskTest, AFailedWriteKeepsTheOldFile) {
  const auto path = dir_ / "keep.mid";
  { std::ofstream(path) << "old"; }
  SmfFile bad;
  // Division 0 is refused by the encoder, so this failure comes before there is anything to write,
  // and the old file must survive it.
  bad.division = 0;
  std::string error;
  EXPECT_FALSE(WriteStandardMidiFile(bad, path.string(), error));
  EXPECT_EQ(ReadAll(path), (Bytes{'o', 'l', 'd'}));

  // A file without tracks can be encoded, so this failure comes from the absent folder, and the
  // error must contain that part of the path.
  SmfFile good;
  EXPECT_FALSE(WriteStandardMidiFile(good, (dir_ / "missing" / "x.mid").string(), error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

}  // namespace
