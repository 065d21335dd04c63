// MIDI thru: channel filter, destinations and the keyboard-sounds transposition.
#include "PlaybackHarness.h"

namespace {

// One message in and the trace it must give. An echoChannel of 0 or more replaces the channel, so
// 4 turns status B1 into B4; -3 keeps the incoming channel, while -2 and -1 take that of the first
// and second displayed track. An echoPort of 0, 1 or 2 selects Output A, Output B or the sync
// output.
struct EchoRow {
  const char* what;
  int32_t echoChannel, echoPort;
  uint8_t in[3];
  const char* expected;  // the trace, "" = nothing sent
};

class Echo : public PlaybackTest, public ::testing::WithParamInterface<EchoRow> {};

TEST_P(Echo, SendsWhereTheSettingsSay) {
  const EchoRow& row = GetParam();
  connectSync(kSyncBeatClock);
  gGlobalSettings.echoMidiInput = true;
  // Channels are indexed from 0 here, so this silences status 0x92, which a single row uses.
  gGlobalSettings.inputChannelOn[2] = false;
  gGlobalSettings.echoChannel = row.echoChannel;
  gGlobalSettings.echoPort = row.echoPort;
  PieceBuilder b(2);
  // Track 0 lies on Output B, yet the row that borrows its channel expects Output A: the track
  // supplies just the channel number 6, and echoPort decides the output.
  b.note(0, 0, 100, 60, 100).channel(0, 16 + 6).channel(1, 3).end(1000);
  // Key 60 (3C) becomes 63 (3F), while 126 would become 129, past the highest key 127.
  b->transposeKeyboardSounds = 3;
  b->dontTransposeChannel[9] = true;   // channel 10 of Output A
  b->dontTransposeChannel[25] = true;  // channel 10 of Output B
  b->displayTrack = {0, 1};
  open(b.build());
  uint8_t message[4] = {row.in[0], row.in[1], row.in[2], 0};
  SendMidiEchoEvent(message);
  EXPECT_EQ(takeTrace(), row.expected) << row.what;
}

INSTANTIATE_TEST_SUITE_P(
    Thru, Echo,
    ::testing::Values(
        EchoRow{"same channel, transposed", -3, 0, {0x95, 60, 100}, "     0 A 95 3F 64\n"},
        EchoRow{"channel switched off", -3, 0, {0x92, 60, 100}, ""},
        EchoRow{"exempt channel 10 keeps its key", -3, 1, {0x99, 36, 100}, "     0 B 99 24 64\n"},
        EchoRow{"first solo track's channel", -2, 0, {0x90, 60, 100}, "     0 A 96 3F 64\n"},
        EchoRow{"second solo track's channel", -1, 1, {0x80, 60, 0}, "     0 B 83 3F 00\n"},
        EchoRow{"fixed channel, controller untransposed", 4, 0, {0xB1, 64, 127}, "     0 A B4 40 7F\n"},
        EchoRow{"key pushed out of range is dropped", -3, 0, {0x90, 126, 100}, ""},
        EchoRow{"active sensing is dropped", -3, 0, {0xFE, 0, 0}, ""},
        // Sync output channels 32-47 lie beyond the exemption table: they follow Output A's.
        EchoRow{"to the sync output, exempt like Output A", -3, 2, {0x99, 36, 100}, "     0 S 99 24 64\n"},
        EchoRow{"to the sync output, transposed", -3, 2, {0x91, 36, 100}, "     0 S 91 27 64\n"},
        EchoRow{"a port beyond the sync output sends nothing", -3, 3, {0x91, 36, 100}, ""}));

TEST_F(PlaybackTest, WithThruOffOnlyTheMetronomeAuditionEchoes) {
  PieceBuilder b(1);
  b.note(0, 0, 100, 60, 100).end(1000);
  open(b.build());
  uint8_t note[4] = {0x90, 60, 100, 0};
  SendMidiEchoEvent(note);
  EXPECT_EQ(takeTrace(), "");
  gEchoMetronome = true;
  gEchoMetronomeChannel = 16 + 9;
  SendMidiEchoEvent(note);
  // This goes in while the audition is still on, and the single line expected shows that it lets
  // the note through but not a controller.
  uint8_t controller[4] = {0xB0, 7, 100, 0};
  SendMidiEchoEvent(controller);
  EXPECT_EQ(takeTrace(), "     0 B 99 3C 64\n");
}

}  // namespace
