/*
 * Runs the port layer's free functions against a virtual backend that records bytes, send times
 * and open counts, on a simulated clock that starts at 1000 ms. A typical test connects a device
 * to a slot by name, sends to that slot or to -1 for Outputs A and B together, and moves the clock
 * on when something is delayed. It then compares the backend's record and the texts gathered in
 * messages. Connecting has to come before sending, because a send to an unconnected slot leaves no
 * trace.
 */
#include <gtest/gtest.h>

#include "MidiTestFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Drops the time stamps and keeps the order of sending, for tests where only the bytes matter.
// Tests about delays compare the whole RecordedMidiMessage instead.
std::vector<Bytes> SentBytes(VirtualMidiBackend& backend, const std::string& name) {
  std::vector<Bytes> result;
  for (const auto& message : backend.sent(name)) result.push_back(message.bytes);
  return result;
}

class MidiPortsTest : public MidiLayerTest {};

TEST_F(MidiPortsTest, DevicesAreNumberedAcrossBackendsAndNamedByIndex) {
  auto second = std::make_shared<VirtualMidiBackend>();
  second->addOutput("Other Synth");
  InstallMidiBackend(second);
  std::string name;
  ASSERT_TRUE(winGetMidiPortName(name, 3, true));
  EXPECT_EQ(name, "Other Synth");
  ASSERT_TRUE(winGetMidiPortName(name, -1, true));
  EXPECT_EQ(name, "<none>");
  EXPECT_FALSE(winGetMidiPortName(name, 4, true));
  ASSERT_TRUE(winGetMidiPortName(name, 1, false));
  EXPECT_EQ(name, "Clock In");
}

// The whole name has to match, so "Synth" finds neither synth, and each direction is searched
// alone: "Keyboard" exists as an input but not as an output. "<NONE>" counts as found with index
// -1, so callers must read the return value to tell "no device" from "not found".
TEST_F(MidiPortsTest, LookupIgnoresLetterCaseAndTreatsNoneAsNoDevice) {
  struct Case {
    const char* name;
    bool isOutput;
    bool found;
    int32_t index;
  } cases[] = {
      {"synth two", true, true, 1}, {"SYNC BOX", true, true, 2},  {"<NONE>", true, true, -1},
      {"", false, true, -1},        {"keyboard", false, true, 0}, {"Keyboard", true, false, -1},
      {"Synth", true, false, -1},
  };
  for (const Case& c : cases) {
    // No row expects 99, so a look-up that left the index untouched would show. A failed look-up
    // has to write -1 as well.
    int32_t index = 99;
    EXPECT_EQ(MidiDeviceLookup(c.name, &index, c.isOutput, false), c.found) << c.name;
    EXPECT_EQ(index, c.index) << c.name;
  }
  EXPECT_TRUE(messages.empty());  // report off
  // The index pointer may be null when only the answer and the report are wanted. The last
  // argument turns the report on.
  EXPECT_FALSE(MidiDeviceLookup("Gone", nullptr, true, true));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "The MIDI Output Device 'Gone' is apparently in use by another program, or is otherwise "
            "unavailable. You will need to select another device to use.");
  EXPECT_FALSE(MidiDeviceLookup("Lost Keys", nullptr, false, true));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1],
            "The MIDI Input Device 'Lost Keys' is apparently in use by another program, or is otherwise "
            "unavailable. You will need to select another device to use.");
}

TEST_F(MidiPortsTest, ConnectByNameInAnyCaseAndReselectingDoesNotReopen) {
  EXPECT_EQ(ConnectMidiPort("synth one", true, kOutputA), 0);
  EXPECT_TRUE(MidiOK(true, kOutputA));
  EXPECT_EQ(MidiSlotDevice(true, kOutputA), 0);
  // Selecting the device the slot already holds succeeds without a second open. opens() counts
  // over the whole test and openNow() counts what is open at this moment, so together they would
  // reveal a close followed by a reopen.
  EXPECT_EQ(ConnectMidiPort("Synth One", true, kOutputA), 0);
  EXPECT_EQ(backend->opens("Synth One"), 1);
  EXPECT_EQ(backend->openNow("Synth One"), 1);

  // Moving the slot to another device has to release the first one, since no other slot holds it.
  EXPECT_EQ(ConnectMidiPort("Synth Two", true, kOutputA), 0);
  EXPECT_EQ(backend->openNow("Synth One"), 0);
  EXPECT_EQ(backend->openNow("Synth Two"), 1);
  EXPECT_EQ(ConnectMidiPort("<none>", true, kOutputA), 0);
  EXPECT_FALSE(MidiOK(true, kOutputA));
  EXPECT_EQ(backend->openNow("Synth Two"), 0);
}

// Slots share a port by device: the first connection opens it, later ones join it, and it closes
// when the last slot lets go.
TEST_F(MidiPortsTest, SameDeviceForAAndBIsOpenedOnceAndSentToOnce) {
  ASSERT_EQ(ConnectMidiPort("Synth One", true, kOutputA), 0);
  ASSERT_EQ(ConnectMidiPort("Synth One", true, kOutputB), 0);
  EXPECT_EQ(backend->opens("Synth One"), 1);
  const uint8_t noteOn[4] = {0x90, 60, 100, 0};
  // Slot -1 means A and B together. Both lead to the same device here, so one message must come
  // out; two would double every note.
  SendMidiEvent(noteOn, 0, -1);
  EXPECT_EQ(backend->sent("Synth One").size(), 1u);

  ASSERT_EQ(ConnectMidiPort("<none>", true, kOutputB), 0);
  EXPECT_EQ(backend->openNow("Synth One"), 1);  // A still holds it
  SendMidiEvent(noteOn, 0, kOutputA);
  EXPECT_EQ(backend->sent("Synth One").size(), 2u);
  SendMidiEvent(noteOn, 0, kOutputB);  // unconnected: nothing, no error
  EXPECT_EQ(backend->sent("Synth One").size(), 2u);
}

TEST_F(MidiPortsTest, SendToAllGoesToAThenBAndNeverToSync) {
  ASSERT_EQ(ConnectMidiPort("Synth One", true, kOutputA), 0);
  ASSERT_EQ(ConnectMidiPort("Synth Two", true, kOutputB), 0);
  // Sync is connected on purpose: its empty record at the end then proves that -1 leaves it out,
  // not merely that there was no port.
  ASSERT_EQ(ConnectMidiPort("Sync Box", true, kSyncOutput), 0);
  std::vector<int> order;
  // The observer gets the slot number of each send, which shows the order between two ports. The
  // backend's records are kept by port name and could not show it.
  SetMidiSendObserver([&](int slot, const uint8_t*, size_t, int32_t) { order.push_back(slot); });
  // Only three of the four bytes are sent, because a control change has two data bytes; the last
  // array element is filler.
  const uint8_t reset[4] = {0xB3, 121, 0, 0};
  SendMidiEvent(reset, 0, -1);
  EXPECT_EQ(order, (std::vector<int>{0, 1}));
  EXPECT_EQ(SentBytes(*backend, "Synth Two"), (std::vector<Bytes>{{0xB3, 121, 0}}));
  EXPECT_TRUE(backend->sent("Sync Box").empty());
}

// A name that cannot be found closes the old port, is reported, and succeeds: a caller that set
// "<none>" on failure would forget a device that was only unplugged (the fault). The slot is
// unconnected meanwhile, and the same name connects once the device is back.
TEST_F(MidiPortsTest, ConnectingAMissingNameClosesTheOldPortReportsItAndKeepsTheName) {
  // A working port is opened first so that its closing can be seen when the next name is not
  // found.
  ASSERT_EQ(ConnectMidiPort("Synth One", true, kOutputA), 0);
  EXPECT_EQ(ConnectMidiPort("Unplugged Synth", true, kOutputA), 0);
  EXPECT_FALSE(MidiOK(true, kOutputA));
  EXPECT_EQ(MidiSlotDevice(true, kOutputA), -1);
  EXPECT_EQ(backend->openNow("Synth One"), 0);
  ASSERT_EQ(messages.size(), 1u);
  // The caller's fall-back to "<none>" then succeeds and leaves nothing open.
  EXPECT_EQ(ConnectMidiPort("<none>", true, kOutputA), 0);
  EXPECT_EQ(backend->openNow("Synth One"), 0);

  // Under the sharing rule a port another slot still uses stays open.
  ASSERT_EQ(ConnectMidiPort("Synth Two", true, kOutputA), 0);
  // Both outputs now hold Synth Two. When B moves to the missing name only B's hold ends, so the
  // port stays open for A.
  ASSERT_EQ(ConnectMidiPort("Synth Two", true, kOutputB), 0);
  EXPECT_EQ(ConnectMidiPort("Unplugged Synth", true, kOutputB), 0);
  EXPECT_FALSE(MidiOK(true, kOutputB));
  EXPECT_EQ(backend->openNow("Synth Two"), 1);
  EXPECT_TRUE(MidiOK(true, kOutputA));

  // Plugged in again: the kept name finds it.
  backend->addOutput("Unplugged Synth");
  // The device was added after the backend was installed, so connecting has to look at the current
  // list of ports and not one taken earlier.
  EXPECT_EQ(ConnectMidiPort("Unplugged Synth", true, kOutputB), 0);
  EXPECT_TRUE(MidiOK(true, kOutputB));
}

TEST_F(MidiPortsTest, OpenFailureReportsTheCodeOnceAndLeavesTheSlotEmpty) {
  // One open of this device will fail with the given code, which ConnectMidiPort must hand back
  // unchanged. This differs from a missing name, which is reported but returns 0.
  backend->failOpens("Synth Two", kMidiErrorAllocated, 1);
  EXPECT_EQ(ConnectMidiPort("Synth Two", true, kOutputB), kMidiErrorAllocated);
  EXPECT_FALSE(MidiOK(true, kOutputB));
  EXPECT_EQ(MidiSlotDevice(true, kOutputB), -1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("'Synth Two'"), std::string::npos);
  // The warning flag for outputs is set: CheckMIDIStatus stays quiet about outputs.
  ASSERT_EQ(ConnectMidiPort("Keyboard", false, kSoloistInput), 0);
  CheckMIDIStatus();
  EXPECT_EQ(messages.size(), 1u);
  // The failure was for one open only.
  EXPECT_EQ(ConnectMidiPort("Synth Two", true, kOutputB), 0);
}

TEST_F(MidiPortsTest, SysExIsSentUpToItsFirstF7AndNeverWithoutOne) {
  ASSERT_EQ(ConnectMidiPort("Synth One", true, kOutputA), 0);
  // The first F7 is the sixth byte, so six of the eight bytes are sent and 0x55 and the second F7
  // are left off.
  const Bytes sysex = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x55, 0xF7};
  SendMidiEvent(sysex.data(), sysex.size(), 0, kOutputA);
  // With no F7 the message is dropped whole. That is why three calls give two records.
  const Bytes unterminated = {0xF0, 0x43, 0x10, 0x4C};
  SendMidiEvent(unterminated.data(), unterminated.size(), 0, kOutputA);
  // The clock stands at 1000, so an honoured delay would be recorded at 1250; the record must say
  // 1000.
  SendMidiEvent(sysex.data(), sysex.size(), 250, kOutputA);  // SysEx is never delayed
  auto sent = backend->sent("Synth One");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].bytes, (Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
  EXPECT_EQ(sent[1].timeMs, 1000);
}

// The status byte decides how many bytes go out, whatever the size of the buffer. A buffer may be
// longer than the message but not shorter: a note-on needs three bytes, so two are refused.
TEST_F(MidiPortsTest, ShortMessagesTakeTheirNaturalLengthAndBadOnesAreDropped) {
  ASSERT_EQ(ConnectMidiPort("Synth One", true, kOutputA), 0);
  const Bytes inputs[] = {
      {0xC2, 5, 99, 0},    // program change: 2 bytes
      {0xE0, 0, 64, 0},    // pitch bend: 3
      {0xF8, 1, 2, 3},     // clock: 1
      {0xF1, 0x23, 0, 0},  // quarter frame: 2
      {0xFF, 0, 0, 0},     // reset: 1
      {0x40, 0, 0, 0},     // data byte as status: dropped
      {0x90, 0x80, 1, 0},  // data byte above 127: dropped
      {0xF7, 0, 0, 0},     // stray end of SysEx: dropped
  };
  for (const Bytes& b : inputs) SendMidiEvent(b.data(), b.size(), 0, kOutputA);
  const Bytes shortNoteOn = {0x90, 60};
  SendMidiEvent(shortNoteOn.data(), shortNoteOn.size(), 0, kOutputA);  // too short: dropped
  // Five of the nine sends survive, in their order. The dropped ones leave nothing behind, not
  // even a part of a message.
  EXPECT_EQ(SentBytes(*backend, "Synth One"),
            (std::vector<Bytes>{{0xC2, 5}, {0xE0, 0, 64}, {0xF8}, {0xF1, 0x23}, {0xFF}}));
}

TEST_F(MidiPortsTest, DelayedSendsArriveAfterTheirDelayAndZeroDelayIsImmediate) {
  ASSERT_EQ(ConnectMidiPort("Synth One", true, kOutputA), 0);
  ASSERT_EQ(ConnectMidiPort("Synth Two", true, kOutputB), 0);
  const uint8_t on[4] = {0x99, 37, 90, 0};
  // A note-on with velocity 0 acts as a note-off in MIDI, so this pair is one short click on the
  // drum channel.
  const uint8_t off[4] = {0x99, 37, 0, 0};
  SendMidiEvent(on, 0, kOutputB);
  // Due at 1000 + 50 = 1050. The send to A that follows goes out at once and does not wait behind
  // it.
  SendMidiEvent(off, 50, kOutputB);
  SendMidiEvent(on, 0, kOutputA);
  EXPECT_EQ(backend->sent("Synth Two").size(), 1u);
  // One millisecond before the note-off is due, nothing more may have arrived.
  clock->advanceTo(1049);
  EXPECT_EQ(backend->sent("Synth Two").size(), 1u);
  // The clock goes 10 ms beyond the due time, yet the record must read 1050: a delayed send is
  // stamped when it falls due, not where the advance ends.
  clock->advanceTo(1060);
  auto sent = backend->sent("Synth Two");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], (RecordedMidiMessage{1050, {0x99, 37, 0}}));
  EXPECT_EQ(backend->sent("Synth One").size(), 1u);
}

// Failures are counted per attempt, so the totals tell whether a retry took place: 1 after the
// first send, 3 after a send and its retry, 4 after a send without one, and 6 after the next pair.
TEST_F(MidiPortsTest, FailedSendIsRetriedOnceAndADeadPortIsNotRetriedTwiceInARow) {
  ASSERT_EQ(ConnectMidiPort("Synth One", true, kOutputA), 0);
  const uint8_t on[4] = {0x90, 60, 100, 0};
  // The retry comes 10 ms later on a timer; the sender does not wait for it.
  auto after = [&](int32_t ms) { clock->advanceTo(clock->now() + ms); };
  backend->failSends("Synth One", 1);
  SendMidiEvent(on, 0, kOutputA);  // fails; retried 10 ms later, and the retry succeeds
  EXPECT_EQ(backend->failedSends("Synth One"), 1);
  EXPECT_TRUE(backend->sent("Synth One").empty());
  // At 9 ms the retry is still waiting; the tenth millisecond releases it.
  after(9);
  EXPECT_TRUE(backend->sent("Synth One").empty());
  after(1);
  ASSERT_EQ(backend->sent("Synth One").size(), 1u);
  EXPECT_EQ(backend->sent("Synth One")[0].bytes, Msg({0x90, 60, 100}));

  backend->failSends("Synth One");  // dead from now on
  SendMidiEvent(on, 0, kOutputA);   // fails and its retry fails: 2 attempts
  after(10);
  EXPECT_EQ(backend->failedSends("Synth One"), 3);
  // The send before this one failed twice, so this one gets a single attempt. That skipped retry
  // makes the next failure eligible again.
  SendMidiEvent(on, 0, kOutputA);  // not retried
  after(10);
  EXPECT_EQ(backend->failedSends("Synth One"), 4);
  SendMidiEvent(on, 0, kOutputA);  // retried again
  after(10);
  EXPECT_EQ(backend->failedSends("Synth One"), 6);

  // A SysEx message is kept for its retry as it was sent.
  backend->failSends("Synth One", 0);
  // The last failure had its retry, so by the alternation above the next would get none. A send
  // that succeeds in between restores the retry that the SysEx check needs.
  SendMidiEvent(on, 0, kOutputA);  // the port works again
  backend->failSends("Synth One", 1);
  const uint8_t sysex[] = {0xF0, 0x41, 0x10, 0x42, 0xF7};
  SendMidiEvent(sysex, sizeof sysex, 0, kOutputA);
  after(10);
  EXPECT_EQ(backend->sent("Synth One").back().bytes, Msg({0xF0, 0x41, 0x10, 0x42, 0xF7}));
}

TEST_F(MidiPortsTest, CheckMidiStatusTellsOncePerDirection) {
  struct Case {
    bool input;
    bool output;
    std::vector<std::string> firstWords;  // the start of each message shown
  } cases[] = {
      {false, false, {"MIDI Input is currently set to None and both"}},
      {true, false, {"Both MIDI Outputs"}},
      {false, true, {"MIDI Input is currently set to None.\n"}},
      {true, true, {}},
  };
  for (const Case& c : cases) {
    // Every row needs unconnected slots and warnings not yet given, so the state is reset and the
    // clock, backend and message callback that SetUp installed are put back. The reset comes first
    // because the row builds on what is set after it.
    ResetMultimediaState();
    SetMultimediaClock(clock);
    InstallMidiBackend(backend);
    messages.clear();
    SetMidiUserMessageProc([this](const std::string& text) { messages.push_back(text); });
    if (c.input) {
      ASSERT_EQ(ConnectMidiPort("Keyboard", false, kSoloistInput), 0);
    }
    if (c.output) {
      // Output B alone is enough to keep the outputs' warning away; the text speaks of both being
      // unset.
      ASSERT_EQ(ConnectMidiPort("Synth One", true, kOutputB), 0);
    }
    CheckMIDIStatus();
    // The second call must add nothing, so the count below holds for both calls together.
    CheckMIDIStatus();
    // Stops here if the counts differ, because the loop indexes firstWords by message number.
    ASSERT_EQ(messages.size(), c.firstWords.size()) << c.input << c.output;
    for (size_t i = 0; i < messages.size(); ++i)
      EXPECT_EQ(messages[i].rfind(c.firstWords[i], 0), 0u) << messages[i];
  }
}

// With no port marked as built-in synthesizer the answer is device 0. Once one is marked, its
// number across all backends is returned: the fixture has 0 to 2, "Another" is 3 and "Soft Synth"
// is 4.
TEST_F(MidiPortsTest, DefaultOutputIsTheBuiltInSynthesizerOrDeviceZero) {
  EXPECT_EQ(GetDefaultOutputPort(), 0);
  class SynthBackend : public VirtualMidiBackend {
   public:
    // Takes the normal list and marks one port by name, so the mark alone, not the position, can
    // lead to the answer 4.
    std::vector<MidiPortDescription> listPorts(bool isOutput) override {
      auto ports = VirtualMidiBackend::listPorts(isOutput);
      for (auto& port : ports) port.builtInSynth = port.name == "Soft Synth";
      return ports;
    }
  };
  auto synth = std::make_shared<SynthBackend>();
  synth->addOutput("Another");
  synth->addOutput("Soft Synth");
  InstallMidiBackend(synth);
  EXPECT_EQ(GetDefaultOutputPort(), 4);
}

// Both directions share one open port between two slots, so closing slot by slot must neither
// close a port twice nor leave one open. The loops run over every slot, including the sync output
// that was never connected.
TEST_F(MidiPortsTest, DisconnectClosesEverySlotOnce) {
  ASSERT_EQ(ConnectMidiPort("Synth One", true, kOutputA), 0);
  ASSERT_EQ(ConnectMidiPort("Synth One", true, kOutputB), 0);
  ASSERT_EQ(ConnectMidiPort("Keyboard", false, kSoloistInput), 0);
  ASSERT_EQ(ConnectMidiPort("Keyboard", false, kSyncInput), 0);
  EXPECT_EQ(backend->opens("Keyboard"), 1);
  DisconnectMidiPorts();
  for (int16_t s = 0; s < kMidiOutputSlots; ++s) EXPECT_FALSE(MidiOK(true, s));
  for (int16_t s = 0; s < kMidiInputSlots; ++s) EXPECT_FALSE(MidiOK(false, s));
  EXPECT_EQ(backend->openNow("Synth One"), 0);
  EXPECT_EQ(backend->openNow("Keyboard"), 0);
}

// Outputs have slots 0 to 2 and inputs 0 and 1, so 3 and 2 are the first numbers past the end. The
// -1 that SendMidiEvent takes for both outputs is no slot to connect. The final count shows that a
// refused call never reaches the device.
TEST_F(MidiPortsTest, SlotNumbersOutOfRangeAreRefused) {
  EXPECT_NE(ConnectMidiPort("Synth One", true, 3), 0);
  EXPECT_NE(ConnectMidiPort("Keyboard", false, 2), 0);
  EXPECT_NE(ConnectMidiPort("Keyboard", false, -1), 0);
  EXPECT_FALSE(MidiOK(true, 7));
  const uint8_t on[4] = {0x90, 60, 100, 0};
  SendMidiEvent(on, 0, 3);  // nothing, no crash
  EXPECT_EQ(backend->opens("Synth One"), 0);
}

TEST_F(MidiPortsTest, EachDelayedSendGoesToThePortItWasMeantFor) {
  // The metronome moved from Output B to Output A between two clicks: each note-off still follows
  // its own note-on.
  ASSERT_EQ(ConnectMidiPort("Synth One", true, kOutputA), 0);
  ASSERT_EQ(ConnectMidiPort("Synth Two", true, kOutputB), 0);
  const uint8_t off[4] = {0x99, 37, 0, 0};
  SendMidiEvent(off, 50, kOutputB);
  // Still before 1050, so both note-offs are pending together when the second is sent. The second
  // is due at 1020 + 50 = 1070, and each must keep its own port and time.
  clock->advanceTo(1020);
  SendMidiEvent(off, 50, kOutputA);
  clock->advanceTo(1100);
  EXPECT_EQ(backend->sent("Synth Two"), (std::vector<RecordedMidiMessage>{{1050, {0x99, 37, 0}}}));
  EXPECT_EQ(backend->sent("Synth One"), (std::vector<RecordedMidiMessage>{{1070, {0x99, 37, 0}}}));
}

}  // namespace
