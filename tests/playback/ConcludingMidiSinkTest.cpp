/*
 * Checks on virtual ports that both send-to-all calls of the sink reach Output A and Output B in
 * the order called and leave the sync output silent, and that an empty SysEx adds no message.
 */
#include <gtest/gtest.h>

#include "../midi/MidiTestFixture.h"
#include "playback/ConcludingMidiSink.h"

namespace {

class ConcludingMidiSinkTest : public MidiLayerTest {};

TEST_F(ConcludingMidiSinkTest, SendsToOutputsAAndBButNotTheSyncOutput) {
  ASSERT_EQ(ConnectMidiPort("Synth One", true, kOutputA), 0);
  ASSERT_EQ(ConnectMidiPort("Synth Two", true, kOutputB), 0);
  ASSERT_EQ(ConnectMidiPort("Sync Box", true, kSyncOutput), 0);
  ConcludingMidi& sink = MidiConcludingSink();
  sink.SendSysExToAllOutputs({0xF0, 0x41, 0x10, 0xF7});
  sink.SendShortToAllOutputs(0xB5, 121, 0);
  for (const char* name : {"Synth One", "Synth Two"}) {
    auto sent = backend->sent(name);
    // The size is asserted, not just expected, because the indexed reads after it need both
    // messages to exist.
    ASSERT_EQ(sent.size(), 2u) << name;
    EXPECT_EQ(sent[0].bytes, Msg({0xF0, 0x41, 0x10, 0xF7}));
    EXPECT_EQ(sent[1].bytes, Msg({0xB5, 121, 0}));
  }
  EXPECT_TRUE(backend->sent("Sync Box").empty());
  sink.SendSysExToAllOutputs({});  // nothing to send
  EXPECT_EQ(backend->sent("Synth One").size(), 2u);
}

}  // namespace
