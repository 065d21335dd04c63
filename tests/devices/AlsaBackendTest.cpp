/*
 * Checks the ALSA backend on a machine without a sequencer. Asked directly, it gives a reason,
 * lists no ports and refuses to open one; once installed, it lets a connection to an absent port
 * return 0 while the slot stays unusable. The test is skipped where /dev/snd/seq exists.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/Multimedia.h"
#include "platform/midi/rtmidi/RtMidiBackend.h"

namespace {

TEST(AlsaBackendTest, WithoutTheSequencerListsNothingSaysWhyAndRefusesToOpen) {
  if (access("/dev/snd/seq", F_OK) == 0) GTEST_SKIP() << "this machine has an ALSA sequencer";
  ResetMultimediaState();
  auto alsa = MakeRtMidiBackend(RtMidiSystem::Alsa);
  EXPECT_EQ(alsa->name(), "ALSA");
  EXPECT_EQ(alsa->unavailableReason(), "ALSA sequencer not available");
  EXPECT_TRUE(alsa->listPorts(true).empty());
  EXPECT_TRUE(alsa->listPorts(false).empty());
  std::unique_ptr<MidiOutputPort> port;
  EXPECT_EQ(alsa->openOutput("Midi Through:Midi Through Port-0 14:0", port), kMidiErrorBadDevice);
  EXPECT_EQ(port, nullptr);

  // Installed, it leaves the slots usable and the program going.
  InstallMidiBackend(alsa);
  std::vector<std::string> messages;
  SetMidiUserMessageProc([&](const std::string& text) { messages.push_back(text); });
  EXPECT_EQ(ConnectMidiPort("Midi Through:Midi Through Port-0 14:0", true, kOutputA), 0);  // missing
  EXPECT_FALSE(MidiOK(true, kOutputA));
  EXPECT_EQ(ConnectMidiPort("<none>", true, kOutputA), 0);
  // The absent port accounts for the one message; selecting no port afterwards adds none.
  EXPECT_EQ(messages.size(), 1u);
  ResetMultimediaState();
}

}  // namespace
