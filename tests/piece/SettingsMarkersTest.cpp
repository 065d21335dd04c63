// The program's data inside a file: "SVRSetting " and "SVRMarker " events and the legacy block.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SmfFixture.h"
#include "piece/LoadState.h"

namespace {

// A piece of three tracks with notes, with the given conductor events in front.
Bytes ThreeTrackFile(const std::function<void(Track&)>& conductorEvents) {
  // End comes last so that the caller's events stay inside the conductor track, in the order the
  // callback adds them.
  Track conductor;
  conductorEvents(conductor);
  conductor.End();
  // The notes lie on channels 0, 1 and 2. A refused TrackChannelSetting for track 3 therefore
  // leaves channel 2, which is what the refusal cases check.
  return File(1, 96, {conductor, SimpleNotes(2, 0), SimpleNotes(2, 1), SimpleNotes(2, 2)});
}

// One load with its expected outcome. The settings become conductor events in list order, and
// check then looks at the finished piece, after the tracks have been read too.
struct SettingCase {
  const char* name;
  std::vector<std::string> settings;
  std::function<void(const Piece&)> check;
  const char* logLine;  // the line logged for a bad event; null for good events, which log no complaint
};

std::vector<SettingCase> SettingCases() {
  return {
      {"KeywordIgnoresCase",
       {"volumesetting 0.75"},
       [](const Piece& p) { EXPECT_EQ(p.volume, 192); },
       nullptr},
      {"NothingAfterTheKeyword",
       {"VolumeSetting "},
       [](const Piece& p) { EXPECT_EQ(p.volume, 256); },
       "0: Invalid setting marker: \"VolumeSetting \""},
      {"LaterEventReplaces",
       {"VolumeSetting 0.5", "VolumeSetting 0.25"},
       [](const Piece& p) { EXPECT_EQ(p.volume, 64); },
       nullptr},
      {"VolumeBeyondTheField",
       {"VolumeSetting 3"},
       [](const Piece& p) { EXPECT_EQ(p.volume, 256); },
       "0: Invalid setting value ignored: \"VolumeSetting 3\""},
      {"Unrecognized",
       {"LoudnessSetting 3"},
       [](const Piece&) {},
       "0: Unrecognized setting marker: LoudnessSetting 3"},
      {"Tempo", {"TempoSetting 1.5"}, [](const Piece& p) { EXPECT_EQ(p.tempo, 0x18000); }, nullptr},
      {"TempoOfZero",
       {"TempoSetting 0"},
       [](const Piece& p) { EXPECT_EQ(p.tempo, 0x10000); },
       "0: Invalid setting value ignored: \"TempoSetting 0\""},
      {"NegativeTempo",
       {"TempoSetting -2"},
       [](const Piece& p) { EXPECT_EQ(p.tempo, 0x10000); },
       "0: Invalid setting value ignored: \"TempoSetting -2\""},
      {"TrackChannelOutputA",
       {"TrackChannelSetting 3 12"},
       [](const Piece& p) {
         // Track and channel numbers in the event count from 1, so "3 12" means track index 2 and
         // channel index 11.
         EXPECT_EQ(TrackOf(p, 2).channel, 11);
         EXPECT_EQ(TrackOf(p, 2).fileChannel, 11);  // the track's own channel events do not reset it
       },
       nullptr},
      {"TrackChannelOutputB",
       {"TrackChannelSetting 3 17"},
       [](const Piece& p) { EXPECT_EQ(TrackOf(p, 2).channel, 16); },
       nullptr},
      {"TrackChannelBeyond32",
       {"TrackChannelSetting 3 33"},
       [](const Piece& p) { EXPECT_EQ(TrackOf(p, 2).channel, 2); },
       "0: Invalid setting value ignored: \"TrackChannelSetting 3 33\""},
      {"TrackChannelZero",
       {"TrackChannelSetting 3 0"},
       [](const Piece& p) { EXPECT_EQ(TrackOf(p, 2).channel, 2); },
       "0: Invalid setting value ignored: \"TrackChannelSetting 3 0\""},
      {"TrackNumberBeyondThePiece",
       {"TrackPlaySetting 4 0"},
       [](const Piece&) {},
       "0: Invalid track value: \"TrackPlaySetting 4 0\""},
      {"TrackNumberWithoutValue",
       {"TrackPlaySetting 2"},
       [](const Piece& p) { EXPECT_TRUE(TrackOf(p, 1).play); },
       "0: Invalid Track setting: \"TrackPlaySetting 2\""},
      {"TrackPlayAndVolume",
       {"TrackPlaySetting 2 0", "TrackVolumeSetting 1 1.5"},
       [](const Piece& p) {
         // Track 2 of the event is index 1, and the 0 switches it off. The volume goes to index 0
         // as 1.5 * 256 = 384.
         EXPECT_FALSE(TrackOf(p, 1).play);
         EXPECT_EQ(TrackOf(p, 0).volume, 384);
       },
       nullptr},
      {"TrackCustomName",
       {"TrackCustomNameSetting 2 Left hand", "TrackNameToUseSetting 2 1"},
       [](const Piece& p) {
         // A name is the rest of the event after the track number, so its inner blank has to
         // survive.
         EXPECT_EQ(TrackOf(p, 1).customNameHandle, "Left hand");
         EXPECT_EQ(TrackOf(p, 1).nameToUse, 1);
       },
       nullptr},
      {"DontTransposeBit22IsChannelTen",
       {"DontTransposeChannelsSetting 4194304"},
       [](const Piece& p) {
         // 4194304 is 1 << 22, and 31 - 22 = 9, so this bit is counted from the top of the mask.
         // Checking the other 31 entries as well shows that nothing else gets set.
         for (int i = 0; i < 32; ++i) EXPECT_EQ(p.dontTransposeChannel[i], i == 9) << i;
       },
       nullptr},
      {"KeySignatureRange",
       {"CustomKeySignatureSetting 18", "UseCustomKeySignatureSetting 1"},
       [](const Piece& p) {
         // Minor keys are stored with 15 added to the number of sharps, so 18 is three sharps in
         // minor. The refused 30 would be fifteen sharps, far beyond seven.
         EXPECT_EQ(p.customKeySignature, 18);
         EXPECT_TRUE(p.useCustomKeySignature);
       },
       nullptr},
      {"KeySignatureBeyondTheRange",
       {"CustomKeySignatureSetting 30"},
       [](const Piece& p) { EXPECT_EQ(p.customKeySignature, 0); },
       "0: Invalid setting value ignored: \"CustomKeySignatureSetting 30\""},
      {"MaximumTempoOutOfRange",
       {"MaximumTempoSetting 4"},
       [](const Piece& p) { EXPECT_FLOAT_EQ(p.maximumTempo, 1.5f); },
       "0: Invalid Max Tempo value ignored: 4.00, should be 1.00-3.00"},
      {"MinimumTempoOutOfRange",
       {"MinimumTempoSetting 0.001"},
       [](const Piece& p) { EXPECT_FLOAT_EQ(p.minimumTempo, 0.65f); },
       "0: Invalid Min Tempo value ignored: 0.00, should be 0.01-1.00"},
      {"TempoLimitsAndSensitivity",
       {"MaximumTempoSetting 2.5", "MinimumTempoSetting 0.5", "TempoSensitivitySetting 0.3"},
       [](const Piece& p) {
         // 0.3 has no exact binary form, so these checks allow the few units of rounding that
         // EXPECT_FLOAT_EQ accepts.
         EXPECT_FLOAT_EQ(p.maximumTempo, 2.5f);
         EXPECT_FLOAT_EQ(p.minimumTempo, 0.5f);
         EXPECT_FLOAT_EQ(p.tempoSensitivity, 0.3f);
       },
       nullptr},
      {"TitleAndTranspositions",
       {"CustomNameSetting My Song", "NameToUseSetting 2", "TransposeKeyboardPlaysSetting -12",
        "TransposeAccompanimentSetting 3", "BarNumberingSetting 0"},
       [](const Piece& p) {
         EXPECT_EQ(p.customTitleHandle, "My Song");
         EXPECT_EQ(p.nameToUse, 2);
         EXPECT_EQ(p.transposeKeyboardPlays, -12);
         EXPECT_EQ(p.transposeAccompaniment, 3);
         EXPECT_EQ(p.barNumbering, 0);
       },
       nullptr},
  };
}

class Setting : public ::testing::TestWithParam<SettingCase> {};

// A bad setting must not fail the load: the result code is kLoadOk for good and bad rows alike,
// and the difference shows in the piece and in the log.
TEST_P(Setting, IsAppliedOrLoggedAndIgnored) {
  const SettingCase& c = GetParam();
  Loaded loaded;
  std::vector<std::string> lines = LogLinesOf([&] {
    loaded = LoadBytes(ThreeTrackFile([&](Track& t) {
      // The order matters to the LaterEventReplaces row: 0.5 followed by 0.25 has to end at 0.25 *
      // 256 = 64.
      for (const std::string& s : c.settings) t.Setting(s);
    }));
  });
  ASSERT_EQ(loaded.result.code, kLoadOk);
  c.check(*loaded.piece);
  if (c.logLine) {
    EXPECT_TRUE(Contains(lines, c.logLine)) << c.logLine;
  } else {
    // Loading can log other lines as well, so a good row does not demand an empty log, just that
    // no line carries either word of complaint.
    for (const std::string& line : lines) {
      EXPECT_EQ(line.find("Invalid"), std::string::npos) << line;
      EXPECT_EQ(line.find("Unrecognized"), std::string::npos) << line;
    }
  }
}

// The row's name becomes part of the test's name, so it must be unique within the list and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Events, Setting, ::testing::ValuesIn(SettingCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Marker events parsed straight into nodes, before loading maps and quantizes them.
class MarkerParse : public ::testing::Test {
 protected:
  // The tail is the address of the link that takes the next node. It has to point at the list's
  // head before the first Parse, or the nodes would not be reachable from the piece.
  void SetUp() override {
    piece_ = NewEmptyPiece(3);
    state_.markerTail = &piece_->markerList;
  }
  // Applies one event at click 96 and returns the whole list from its head, not just the new
  // nodes, so repeated calls in one test add up. The pointers belong to piece_ and die when its
  // list is reset.
  std::vector<const SVRMarker*> Parse(const std::string& text, std::vector<std::string>* lines = nullptr) {
    auto run = [&] { ApplyMarkerEvent(state_, 96, text); };
    // The event runs exactly once on either path; the log is captured just when the caller asks
    // for it.
    if (lines)
      *lines = LogLinesOf(run);
    else
      run();
    std::vector<const SVRMarker*> nodes;
    for (const SVRMarker* m = piece_->markerList.get(); m; m = m->next.get()) nodes.push_back(m);
    return nodes;
  }
  std::unique_ptr<Piece> piece_;
  // Holds a pointer into piece_, so it is declared after it and is destroyed first.
  LoadState state_;
};

TEST_F(MarkerParse, FingeringFansOutOneNodePerFlag) {
  // The first two arguments are copied to each node, and the five flags after them stand for
  // positions 1 to 5. Flags 1 0 1 0 0 therefore give two nodes, ending in 1 and 3.
  auto nodes = Parse("Fingering 0 -1 1 0 1 0 0");
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0]->args, (std::vector<int32_t>{0, -1, 1}));
  EXPECT_EQ(nodes[1]->args, (std::vector<int32_t>{0, -1, 3}));
  EXPECT_EQ(nodes[1]->kind, MarkerKind::Fingering);
  EXPECT_EQ(nodes[1]->time, 96);
  EXPECT_EQ(nodes[1]->unquantizedTime, 96);
}

TEST_F(MarkerParse, RegionKindsTakeBeginOrEnd) {
  // This result is replaced below: the last Parse returns the nodes of all three events. The word
  // "begin" is not stored as an argument, which leaves four.
  auto nodes = Parse("Quantization begin 0 -1 1 2");
  Parse("Quantization 0 -1 1 2");
  nodes = Parse("Quantization end 1 -1 1 2");
  ASSERT_EQ(nodes.size(), 3u);
  // A region that begins has endTime 0. Both "end" and an event with neither word give -1, so the
  // missing word is not an error.
  EXPECT_EQ(nodes[0]->endTime, 0);
  EXPECT_EQ(nodes[0]->args.size(), 4u);
  EXPECT_EQ(nodes[1]->endTime, -1);
  EXPECT_EQ(nodes[2]->endTime, -1);
  EXPECT_EQ(nodes[2]->args[0], 1);
}

TEST_F(MarkerParse, TempoMarkerStoresItsRealTimesHundred) {
  auto nodes = Parse("tempo begin 0 -1 1.25");
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0]->kind, MarkerKind::Tempo);
  EXPECT_EQ(nodes[0]->args, (std::vector<int32_t>{0, -1, 125}));
}

// The decimal is read as written, then rounded once (add 0.5, drop the fraction): halves round up
// even where summing the digits one by one would land just below them.
TEST_F(MarkerParse, TempoMarkerRoundsTheDecimalAsWritten) {
  // 1.205 becomes 120.5 + 0.5 = 121. For -0.5 the sum is -50 + 0.5 = -49.5, and dropping the
  // fraction gives -49, not -50. Reading stops at the first character that is not part of a plain
  // decimal, so "3x" is 3, "1e3" is 1 and "inf" is 0. A value too large for the field saturates.
  const std::vector<std::pair<std::string, int32_t>> rows = {
      {"1.205", 121}, {"0.035", 4}, {"1.245", 125}, {"+2", 200}, {".5", 50},
      {"-0.5", -49},  {"3x", 300},  {"1e3", 100},   {"inf", 0},  {"99999999999999999999", INT32_MAX},
  };
  for (const auto& [value, stored] : rows) {
    // Resetting the list destroys its nodes, so the tail must go back to the head before the next
    // Parse; it could otherwise point into a destroyed node. The fresh list also keeps the count
    // at one per row.
    piece_->markerList.reset();
    state_.markerTail = &piece_->markerList;
    auto nodes = Parse("Tempo begin 0 -1 " + value);
    ASSERT_EQ(nodes.size(), 1u) << value;
    EXPECT_EQ(nodes[0]->args[2], stored) << value;
  }
}

TEST_F(MarkerParse, TextCommentKeepsTheRestAsText) {
  // The comma and the blanks belong to the text and do not split it. The third argument is a plain
  // 0, since the words are kept in the text field.
  auto nodes = Parse("TextComment 1 -1 slower here, please");
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0]->args, (std::vector<int32_t>{1, -1, 0}));
  EXPECT_EQ(nodes[0]->text, "slower here, please");
}

TEST_F(MarkerParse, WrongArgumentCountsAreRefusedWithALogLine) {
  // The trailing blank in the Dynamic row counts as an empty fourth argument. The "begin" in the
  // BassClef row is not counted, so one argument is left. A TextComment without text is one short.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"TextComment 0 -1", "96: Expected 3 args for TextComment marker, got 2"},
      {"Dynamic 0 -1 5 ", "96: Expected 3 args for Dynamic marker, got 4"},
      {"ChordDuration 0 -1", "96: Expected 3 args for ChordDuration marker, got 2"},
      {"Articulation 0 -1 1 1", "96: Expected 6 args for Articulation marker, got 4"},
      {"BassClef begin 0", "96: Expected 2 args for BassClef marker, got 1"},
  };
  for (const auto& [text, line] : rows) {
    std::vector<std::string> lines;
    // The rows share the fixture's list, so a node left by one row would also make the rows after
    // it fail.
    EXPECT_TRUE(Parse(text, &lines).empty()) << text;
    EXPECT_TRUE(Contains(lines, line)) << line;
  }
  std::vector<std::string> lines;
  // An unknown marker name is passed over in silence, unlike an unknown setting, which is logged.
  EXPECT_TRUE(Parse("Sparkle 1 2", &lines).empty());
  EXPECT_TRUE(lines.empty());
}

TEST_F(MarkerParse, PointKindsGoToTheirLists) {
  for (const char* text : {"WaitForKeyboardAttack 0 -1", "RehearsalPoint 0 -1",
                           "WaitForSpecialSignalMarker 0 -1", "RestoreTempo 0 -1", "RehearsalPoint"})
    EXPECT_TRUE(Parse(text).empty());
  // Points are kept in clicks at this stage. The single entry also shows that
  // WaitForSpecialSignalMarker, which starts with the same letters, does not land in this list.
  EXPECT_EQ(state_.pointClicks[kWaitForPoints], (std::vector<int32_t>{96}));
  EXPECT_EQ(state_.pointClicks[kRehearsalPoints], (std::vector<int32_t>{96}));  // the name needs its blank
  EXPECT_EQ(state_.pointClicks[kSpecialSignalPoints].size(), 1u);
  EXPECT_EQ(state_.pointClicks[kRestoreTempoPoints].size(), 1u);
}

// After loading: point lists in ms, marker times in ms, track arguments mapped past empty tracks.
TEST(MarkersLoaded, TimesInMillisecondsAndTrackArgumentsMapped) {
  Track conductor;
  // The first number is a delta time: the rehearsal point lies at click 96 and both Dynamic
  // markers at 96 + 96 = 192. With no tempo event, 96 clicks last 500 ms, which gives 500 and 1000
  // ms.
  conductor.Marker(96, "RehearsalPoint 0 -1").Marker(96, "Dynamic 1 5 3").Marker(0, "Dynamic 0 -1 2").End();
  Loaded loaded =
      LoadBytes(File(1, 96, {conductor, Track().Name("empty").End(), SimpleNotes(8, 0), SimpleNotes(8, 1)}));
  ASSERT_EQ(loaded.result.code, kLoadOk);
  const Piece& piece = *loaded.piece;
  EXPECT_EQ(piece.originalRehearsalPointsHandle, (std::vector<int32_t>{500}));
  std::vector<const SVRMarker*> dynamics;
  for (const SVRMarker* m = piece.markerList.get(); m; m = m->next.get())
    if (m->kind == MarkerKind::Dynamic) dynamics.push_back(m);
  ASSERT_EQ(dynamics.size(), 2u);
  EXPECT_EQ(dynamics[0]->unquantizedTime, 1000);
  EXPECT_EQ(dynamics[0]->args, (std::vector<int32_t>{2, -1, 3}));  // 5 names no non-empty track
  // The first track in the file is empty, so non-empty tracks 0 and 1 are file tracks 1 and 2. An
  // argument of -1 names no track and stays as it is.
  EXPECT_EQ(dynamics[1]->args, (std::vector<int32_t>{1, -1, 2}));
}

// The legacy block, built field by field.
class LegacyBlock {
 public:
  // The fixed fields take 120 bytes. Version, tempo and volume get valid values here because a
  // zero in the version or the tempo would make the reader refuse the whole block.
  LegacyBlock() : bytes_(120, 0) {
    Put32(0, 0x00090000);
    Put32(16, 0x10000);
    Put16(20, 256);
  }
  // Writes the highest byte first, so 0x00090000 is stored as 0, 9, 0, 0. Writing past the end
  // extends the block.
  void Put32(size_t at, uint32_t v) {
    Grow(at + 4);
    for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  }
  void Put16(size_t at, uint16_t v) {
    Grow(at + 2);
    bytes_[at] = static_cast<uint8_t>(v >> 8);
    bytes_[at + 1] = static_cast<uint8_t>(v);
  }
  // Stores a length byte and then the characters, so a string can have at most 255 of them. The
  // returned offset is that of the length byte, counted from the start of the block.
  size_t AppendString(const std::string& s) {
    size_t at = bytes_.size();
    bytes_.push_back(static_cast<uint8_t>(s.size()));
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return at;
  }
  // Call this before Points: the table has its fixed place straight after the 120 bytes of fields
  // and would overwrite data appended there earlier. Fields 56 and 60 hold its offset and its size
  // in bytes.
  void Tracks(const std::vector<std::tuple<uint16_t, uint16_t, bool, std::string>>& records) {
    const size_t table = 120;
    Put32(56, table);
    Put32(60, static_cast<uint32_t>(records.size() * 16));
    // Room for the whole table is made first, so that the names appended in the loop land behind
    // the last record and not inside a later one.
    Grow(table + records.size() * 16);
    for (size_t r = 0; r < records.size(); ++r) {
      const auto& [volume, channel, play, name] = records[r];
      const size_t at = table + r * 16;
      Put16(at + 8, volume);
      Put16(at + 10, channel);
      bytes_[at + 12] = play;
      // A record without a name keeps zero for both offset and length.
      if (!name.empty()) {
        const size_t nameAt = AppendString(name);
        Put32(at, static_cast<uint32_t>(nameAt));
        // The length includes the length byte, so "Right" is entered as 6.
        Put32(at + 4, static_cast<uint32_t>(name.size() + 1));
      }
    }
  }
  // Appends the times at the end of the block and enters their offset and size in bytes at the
  // given field; two times give a size of 8. The offset must be taken before the first time is
  // written, since each write moves the end.
  void Points(size_t field, const std::vector<int32_t>& times) {
    Put32(field, static_cast<uint32_t>(bytes_.size()));
    Put32(field + 4, static_cast<uint32_t>(times.size() * 4));
    for (int32_t t : times) Put32(bytes_.size(), static_cast<uint32_t>(t));
  }
  // The meta event's payload: the prefix, then the block with its length filled in.
  Bytes Payload() {
    // The length is known only when everything has been appended, so it is set here. It covers the
    // block without the five prefix bytes.
    Put32(4, static_cast<uint32_t>(bytes_.size()));
    Bytes out = {0x00, 0x01, 0x21, 0x04, 0x00};
    Append(out, bytes_);
    return out;
  }
  Bytes bytes_;

 private:
  // Never shrinks the block, so a write to an early field leaves the data behind it alone.
  void Grow(size_t size) {
    if (bytes_.size() < size) bytes_.resize(size, 0);
  }
};

// The values differ from a new piece's defaults, such as tempo 0x18000 against 0x10000 and volume
// 300 against 256, so the tests can tell an applied block from an ignored one.
LegacyBlock ExampleBlock() {
  LegacyBlock block;
  block.Put32(16, 0x18000);
  block.Put16(20, 300);
  block.Put16(22, static_cast<uint16_t>(-2));
  block.Put16(24, 1);  // first solo track (non-empty numbering)
  block.Put16(26, 0);
  block.bytes_[53] = 1;  // follow both
  // -2 with the minor flag in the next byte is read as -2 + 15 = 13.
  block.bytes_[50] = static_cast<uint8_t>(-2);
  block.bytes_[51] = 1;
  block.bytes_[34 + 3] = 1;
  // Channels in these records count from 0, unlike those in a TrackChannelSetting: 3 here is
  // channel index 3.
  block.Tracks({{200, 3, true, "Right"}, {100, 1, false, ""}});
  block.Points(72, {1000, 2000});
  block.Points(80, {500});
  return block;
}

Bytes FileWithBlock(
    const Bytes& payload, const std::function<void(Track&)>& more = [](Track&) {}) {
  // The block comes first in the conductor, and the callback's events follow it. The empty track
  // in front of the two with notes makes file numbering differ from the non-empty numbering that
  // the block uses.
  Track conductor;
  conductor.Meta(0, 0x7F, payload);
  more(conductor);
  conductor.End();
  return File(1, 96, {conductor, Track().Name("empty").End(), SimpleNotes(2, 0), SimpleNotes(2, 5)});
}

TEST(Legacy, BlockAppliesPieceAndTrackSettings) {
  Loaded loaded;
  std::vector<std::string> lines =
      LogLinesOf([&] { loaded = LoadBytes(FileWithBlock(ExampleBlock().Payload())); });
  ASSERT_EQ(loaded.result.code, kLoadOk);
  const Piece& piece = *loaded.piece;
  EXPECT_EQ(piece.tempo, 0x18000);
  EXPECT_EQ(piece.volume, 300);
  // The block has one transposition, and it goes to both the keyboard and the accompaniment.
  EXPECT_EQ(piece.transposeKeyboardPlays, -2);
  EXPECT_EQ(piece.transposeAccompaniment, -2);
  EXPECT_EQ(piece.customKeySignature, 13);
  EXPECT_TRUE(piece.dontTransposeChannel[3]);
  EXPECT_FALSE(piece.dontTransposeChannel[9]);
  // No byte of the example sets entry 25; it is set all the same, while the block's zero for
  // channel 9 clears that entry.
  EXPECT_TRUE(piece.dontTransposeChannel[25]);
  // Solo tracks 1 and 0 of the non-empty tracks are tracks 2 and 1.
  EXPECT_EQ(piece.displayTrack, (std::array<int32_t, 2>{2, 1}));
  EXPECT_EQ(piece.followTrack, (std::array<int32_t, 2>{2, 1}));
  // Record 0 belongs to the first non-empty track, record 1 to the second.
  EXPECT_EQ(TrackOf(piece, 1).volume, 200);
  EXPECT_EQ(TrackOf(piece, 1).channel, 3);
  EXPECT_EQ(TrackOf(piece, 1).customNameHandle, "Right");
  EXPECT_EQ(TrackOf(piece, 1).nameToUse, 1);
  EXPECT_EQ(TrackOf(piece, 2).volume, 100);
  EXPECT_EQ(TrackOf(piece, 2).channel, 1);
  EXPECT_FALSE(TrackOf(piece, 2).play);
  EXPECT_FALSE(TrackOf(piece, 0).play);  // no events
  EXPECT_EQ(TrackOf(piece, 0).volume, 256);
  EXPECT_EQ(piece.originalRehearsalPointsHandle, (std::vector<int32_t>{1000, 2000}));
  EXPECT_EQ(piece.originalWaitForPointsHandle, (std::vector<int32_t>{500}));
  EXPECT_TRUE(piece.sendConcludingMidi);
  EXPECT_TRUE(piece.VornFileSettingsHandle.empty());
  // The track count in this line includes the empty track.
  EXPECT_TRUE(Contains(lines, "LoadVornFileSettings: solo = 1, solo2 = 0, tracks=3"));
  EXPECT_TRUE(
      Contains(lines, "Adjusted Vorn tracks, 1 empty tracks, Display/Follow Tracks = 2/1/2/1, were 1/0/1/0"));
}

// The block's solo tracks are not checked for notes; the piece still shows a track with notes.
TEST(Legacy, SoloTrackWithoutNotesGivesWayToOneWithNotes) {
  Track conductor;
  // Controllers are events, so none of the three tracks counts as empty and solo tracks 1 and 0
  // keep their numbers. Neither has notes, so track 2 is shown alone.
  conductor.Meta(0, 0x7F, ExampleBlock().Payload()).End();
  Loaded loaded = LoadBytes(File(
      1, 96,
      {conductor, Track().Control(0, 0, 7, 1).End(), Track().Control(0, 1, 7, 1).End(), SimpleNotes(2, 4)}));
  ASSERT_EQ(loaded.result.code, kLoadOk);
  EXPECT_EQ(loaded.piece->displayTrack, (std::array<int32_t, 2>{2, -1}));
  EXPECT_EQ(loaded.piece->followTrack, (std::array<int32_t, 2>{2, -1}));
}

TEST(Legacy, InvalidBlockAppliesNothingAndSendsNothing) {
  // Each entry damages one field of an otherwise valid block, so a refusal can be put down to that
  // field. The block has two track records, which makes solo track 2 the first number out of
  // range.
  const std::vector<std::function<void(LegacyBlock&)>> breakages = {
      [](LegacyBlock& b) { b.Put32(16, 100); },         // tempo below 200
      [](LegacyBlock& b) { b.Put16(20, 513); },         // volume
      [](LegacyBlock& b) { b.Put16(22, 37); },          // transposition
      [](LegacyBlock& b) { b.Put16(24, 2); },           // solo track beyond the records
      [](LegacyBlock& b) { b.Put32(72, 0x7FFFFFF0); },  // points outside the block
      [](LegacyBlock& b) { b.Put32(0, 0x00080000); },   // version
  };
  for (size_t i = 0; i < breakages.size(); ++i) {
    // A fresh block on each pass keeps one breakage from carrying over into the next.
    LegacyBlock block = ExampleBlock();
    breakages[i](block);
    Loaded loaded = LoadBytes(FileWithBlock(block.Payload()));
    ASSERT_EQ(loaded.result.code, kLoadOk) << i;
    // The sound fields of the block must be dropped with the broken one: tempo and volume show the
    // defaults, not the block's 0x18000 and 300.
    EXPECT_EQ(loaded.piece->tempo, 0x10000) << i;
    EXPECT_EQ(loaded.piece->volume, 256) << i;
    EXPECT_FALSE(loaded.piece->sendConcludingMidi) << i;
    EXPECT_TRUE(loaded.piece->originalRehearsalPointsHandle.empty()) << i;
  }
  // A block cut short of its fixed fields.
  Bytes shortPayload = ExampleBlock().Payload();
  // 60 bytes leave 55 of the block after the prefix, fewer than its 120 bytes of fixed fields.
  shortPayload.resize(60);
  Loaded loaded = LoadBytes(FileWithBlock(shortPayload));
  ASSERT_EQ(loaded.result.code, kLoadOk);
  EXPECT_FALSE(loaded.piece->sendConcludingMidi);
}

TEST(Legacy, KeySignatureBeyondSevenIsIgnoredAlone) {
  LegacyBlock block = ExampleBlock();
  block.bytes_[50] = 9;
  Loaded loaded;
  std::vector<std::string> lines = LogLinesOf([&] { loaded = LoadBytes(FileWithBlock(block.Payload())); });
  ASSERT_EQ(loaded.result.code, kLoadOk);
  // The key stays at its default instead of 9 + 15 = 24, while the rest of the block, tempo
  // included, still applies.
  EXPECT_EQ(loaded.piece->customKeySignature, 0);
  EXPECT_EQ(loaded.piece->tempo, 0x18000);
  EXPECT_TRUE(loaded.piece->sendConcludingMidi);
  EXPECT_TRUE(Contains(lines, "Invalid key signature in Vorn settings ignored: 9"));
}

TEST(Legacy, SvrSettingsWinAndSvrPointsReplaceTheBlocks) {
  Loaded ignored;
  std::vector<std::string> lines = LogLinesOf([&] {
    ignored =
        LoadBytes(FileWithBlock(ExampleBlock().Payload(), [](Track& t) { t.Setting("VolumeSetting 0.5"); }));
  });
  ASSERT_EQ(ignored.result.code, kLoadOk);
  // One setting event turns off the whole block, not just the same field: the volume is 0.5 * 256
  // = 128 and the tempo is back at its default.
  EXPECT_EQ(ignored.piece->volume, 128);
  EXPECT_EQ(ignored.piece->tempo, 0x10000);
  EXPECT_TRUE(
      Contains(lines, "Vorn settings ignored because there are SVR settings and/or markers in the file"));

  Loaded replaced;
  lines = LogLinesOf([&] {
    replaced = LoadBytes(
        FileWithBlock(ExampleBlock().Payload(), [](Track& t) { t.Marker(192, "RehearsalPoint 0 -1"); }));
  });
  ASSERT_EQ(replaced.result.code, kLoadOk);
  // A rehearsal marker is milder than a setting: the block still applies, and just its rehearsal
  // points give way. Its wait-for points stay.
  EXPECT_EQ(replaced.piece->tempo, 0x18000);
  // Click 192 is 1000 ms, which is also the block's first point; the missing 2000 is what shows
  // that the list was replaced and not merged.
  EXPECT_EQ(replaced.piece->originalRehearsalPointsHandle, (std::vector<int32_t>{1000}));
  EXPECT_EQ(replaced.piece->originalWaitForPointsHandle, (std::vector<int32_t>{500}));
  EXPECT_TRUE(Contains(
      lines,
      "Rehearsal Points from Vorn settings ignored because there are SVR Rehearsal points in the file"));
}

TEST(Legacy, BlockOffsetIsWhereTheBlockStartsInTheFile) {
  const Bytes file = FileWithBlock(ExampleBlock().Payload());
  Loaded loaded = LoadBytes(file);
  ASSERT_EQ(loaded.result.code, kLoadOk);
  const auto offset = static_cast<size_t>(loaded.piece->VornFileSettingsOffset);
  // Stops the test before the iterators below could run past the end of the file.
  ASSERT_LT(offset + 4, file.size());
  // These are the version's four bytes, so the offset points behind the event's header and the
  // five prefix bytes.
  EXPECT_EQ(Bytes(file.begin() + offset, file.begin() + offset + 4), (Bytes{0, 9, 0, 0}));
}

}  // namespace
