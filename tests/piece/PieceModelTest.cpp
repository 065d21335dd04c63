// Creating, defaulting and disposing of pieces, and the concluding MIDI.
#include <gtest/gtest.h>

#include <tuple>

#include "SmfFixture.h"
#include "piece/ConcludingMidi.h"
#include "piece/PieceGlobals.h"

namespace {

// Records outgoing MIDI instead of playing it, so tests can see what disposing of a piece sends.
// The fixture installs the recorder globally before each test and removes it afterwards;
// DisposePiece reaches it through that global. The other tests cover the defaults of a new piece,
// the channel and title rules, and bounded copying out of settings blocks.
class RecordingMidi : public ConcludingMidi {
 public:
  // The bytes are stored as int so that they match make_tuple with plain literals.
  void SendShortToAllOutputs(uint8_t status, uint8_t data1, uint8_t data2) override {
    shorts.emplace_back(status, data1, data2);
  }
  void SendSysExToAllOutputs(const std::vector<uint8_t>& message) override { sysex.push_back(message); }
  std::vector<std::tuple<int, int, int>> shorts;
  std::vector<std::vector<uint8_t>> sysex;
};

class PieceModel : public ::testing::Test {
 protected:
  void SetUp() override { SetConcludingMidi(&midi_); }
  // The global holds a bare pointer to a member of this fixture, so it must be cleared before the
  // fixture is destroyed. Resetting the globals keeps one test's state out of the next.
  void TearDown() override {
    SetConcludingMidi(nullptr);
    ResetPieceGlobals();
  }
  RecordingMidi midi_;
};

TEST_F(PieceModel, EmptyPieceHasASpareTrackRecord) {
  std::unique_ptr<Piece> piece = NewEmptyPiece(0);
  ASSERT_NE(piece, nullptr);
  ASSERT_EQ(piece->trackDataHandle.size(), 1u);
  const TrackData& spare = piece->trackDataHandle[0];
  // 255 lies outside the MIDI data range of 0 to 127, so it can mark a value that was never set.
  EXPECT_EQ(spare.initialProgram, 255);
  EXPECT_EQ(spare.controllerValue[127], 255);
  EXPECT_EQ(spare.volume, 256);
  EXPECT_TRUE(spare.play);
  EXPECT_TRUE(spare.hasNoNotes);
  EXPECT_EQ(piece->clickTrackHandle.size(), 1u);
  EXPECT_EQ(piece->yamahaChannel[0], -1);
  DisposePiece(piece);
  EXPECT_EQ(piece, nullptr);
  std::unique_ptr<Piece> none;
  // Disposing of an empty pointer must be harmless.
  DisposePiece(none);
}

// From the first channel lower than the one before it, that track and all later ones move up by
// 16. In the first row 12 is followed by 3, giving 19 and then 20. The second row shows that the
// shift happens once: 14 is followed by 1, which becomes 17, not 33.
TEST_F(PieceModel, OutputChannelsMoveToOutputBWhenChannelsFall) {
  const std::vector<std::pair<std::vector<int16_t>, std::vector<int16_t>>> rows = {
      {{0, 5, 12, 3, 4}, {0, 5, 12, 19, 20}},
      {{12, 13, 2, 14, 1}, {12, 13, 18, 30, 17}},
  };
  for (const auto& [fileChannels, channels] : rows) {
    std::unique_ptr<Piece> piece = NewEmptyPiece(static_cast<int>(fileChannels.size()));
    for (size_t i = 0; i < fileChannels.size(); ++i) piece->trackDataHandle[i].fileChannel = fileChannels[i];
    DefaultFileSettings(*piece);
    for (size_t i = 0; i < channels.size(); ++i)
      EXPECT_EQ(piece->trackDataHandle[i].channel, channels[i]) << i;
    // Channel index 9 is the General MIDI percussion channel, where transposing would change the
    // instrument; 25 is the same channel on the second output.
    EXPECT_TRUE(piece->dontTransposeChannel[9]);
    EXPECT_TRUE(piece->dontTransposeChannel[25]);
    EXPECT_TRUE(piece->sendConcludingMidi);
  }
}

TEST_F(PieceModel, SequenceNameIsShownUnlessUntitled) {
  std::unique_ptr<Piece> piece = NewEmptyPiece(1);
  piece->sequenceNameHandle = "UnTitled";
  DefaultFileSettings(*piece);
  EXPECT_EQ(piece->nameToUse, 0);
  piece->sequenceNameHandle = "Ode";
  // Runs again on the same piece, so the choice must be made afresh and not kept from the first
  // call.
  DefaultFileSettings(*piece);
  EXPECT_EQ(piece->nameToUse, 1);
}

TEST_F(PieceModel, AddHandleKeepsSlicesInsideTheirBuffer) {
  // A legacy-style block: its second int32 is its length (12), shorter than the buffer.
  const Bytes block = {0, 9, 0, 0, 0, 0, 0, 12, 3, 'a', 'b', 'c', 'x', 'y'};
  std::string text = "old";
  // Bytes 8 to 11 are a count of 3 and then "abc"; the count is consumed and does not become part
  // of the text.
  EXPECT_TRUE(AddHandle(block, 8, text, 4, true));
  EXPECT_EQ(text, "abc");
  EXPECT_TRUE(AddHandle(block, 8, text, 0, true));
  EXPECT_EQ(text, "");
  EXPECT_FALSE(AddHandle(block, 10, text, 4, false));  // past the block's own length
  EXPECT_FALSE(AddHandle(block, 8, text, -1, false));
  // An offset beyond 32 bits, which would turn into 0 if it were narrowed before the range check.
  EXPECT_FALSE(AddHandle(block, int64_t{1} << 40, text, 1, false));
  // A count byte larger than its slice is cut to the slice.
  const Bytes prefixed = {0, 9, 0, 0, 0, 0, 0, 12, 200, 'a', 'b', 'c'};
  EXPECT_TRUE(AddHandle(prefixed, 8, text, 4, true));
  EXPECT_EQ(text, "abc");
  std::vector<uint8_t> raw;
  // This buffer is too short to hold a length field, and the slice is still taken from it.
  EXPECT_TRUE(AddHandle(Bytes{1, 2, 3}, 0, raw, 3, false));
  EXPECT_EQ(raw, (Bytes{1, 2, 3}));
}

TEST_F(PieceModel, DisposingSendsConcludingSysExThenTheControllerReset) {
  std::unique_ptr<Piece> piece = NewEmptyPiece(1);
  piece->sendConcludingMidi = true;
  piece->sysExTrackHandle = {{0, {0xF0, 1, 0xF7}}, {10, {0xF0, 2, 0xF7}}, {20, {0xF0, 3, 0xF7}}};
  // Packets from index 1 to the end are the concluding ones, so two of the three are sent.
  piece->firstConcludingSysEx = 1;
  DisposePiece(piece);
  ASSERT_EQ(midi_.sysex.size(), 2u);
  EXPECT_EQ(midi_.sysex[0], (Bytes{0xF0, 2, 0xF7}));
  // 24 controller messages on each of 16 channels, controller by controller. Entry n * 16 + c is
  // therefore message n on channel c: 11 * 16 + 3 is controller 7 on channel 3.
  ASSERT_EQ(midi_.shorts.size(), 24u * 16u);
  EXPECT_EQ(midi_.shorts[0], std::make_tuple(0xB0, 64, 0));
  EXPECT_EQ(midi_.shorts[15], std::make_tuple(0xBF, 64, 0));
  EXPECT_EQ(midi_.shorts[16], std::make_tuple(0xB0, 65, 0));
  EXPECT_EQ(midi_.shorts[11 * 16 + 3], std::make_tuple(0xB3, 7, 100));
  EXPECT_EQ(midi_.shorts[13 * 16], std::make_tuple(0xB0, 10, 64));
  EXPECT_EQ(midi_.shorts.back(), std::make_tuple(0xBF, 97, 0));
}

TEST_F(PieceModel, NothingIsSentWithoutTheFlagOrAfterAFailedLoad) {
  std::unique_ptr<Piece> piece = NewEmptyPiece(1);
  piece->sysExTrackHandle = {{0, {0xF0, 1, 0xF7}}};
  piece->sendConcludingMidi = false;
  DisposePiece(piece);
  // Fails with code 7 after the settings were defaulted (which sets the flag) and SysEx was read.
  Loaded failed = LoadBytes(File(
      1, 96, {Track().SysEx(0, {0x7E, 0x7F, 0x09, 0x01, 0xF7}).End(), Track().Control(0, 0, 7, 1).End()}));
  EXPECT_EQ(failed.result.code, kLoadNoNotes);
  // Covers both cases above, since the recorder is never emptied between them.
  EXPECT_TRUE(midi_.sysex.empty());
  EXPECT_TRUE(midi_.shorts.empty());
}

TEST_F(PieceModel, StatusTypeTreatsVelocityZeroAsNoteOff) {
  EXPECT_EQ(GetStatusType(MidiEvent{0, 0x90, 60, 0, 0}), 0x80);
  EXPECT_EQ(GetStatusType(MidiEvent{0, 0x90, 60, 1, 0}), 0x90);
  EXPECT_EQ(GetStatusType(MidiEvent{0, 0xB0, 7, 0, 0}), 0xB0);
}

// Left to their destructors, nodes that each own the next would nest one call per node and could
// exhaust the stack at this length, so disposal has to unlink them one at a time.
TEST_F(PieceModel, LongMarkerListsDisposeWithoutDeepRecursion) {
  std::unique_ptr<Piece> piece = NewEmptyPiece(1);
  // Points at the empty link to fill next, so each append takes constant time instead of a walk
  // from the head.
  std::unique_ptr<SVRMarker>* tail = &piece->markerList;
  for (int i = 0; i < 200000; ++i) {
    *tail = std::make_unique<SVRMarker>();
    tail = &(*tail)->next;
  }
  DisposePiece(piece);
  EXPECT_EQ(piece, nullptr);
}

}  // namespace
