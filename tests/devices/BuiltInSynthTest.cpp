/*
 * Drives the built-in synthesizer through the same port calls the program uses and judges it by
 * the sound it writes or the errors it gives. Most sound tests render to a WAV file, under a
 * simulated clock or in real time, and then measure peaks, onsets and length. The others cover a
 * missing SoundFont, an output that cannot be opened, the choice of default port and live JACK
 * audio. The multimedia state is shared by the whole process, so the fixture resets it before and
 * after each test.
 */
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>

#include "DeviceTestSupport.h"
#include "platform/Multimedia.h"
#include "platform/midi/SimulatedClock.h"
#include "platform/midi/fluidsynth/BuiltInSynth.h"
#include "platform/midi/virtual/VirtualMidiBackend.h"

namespace {

struct Note {
  int32_t onMs;  // from the moment the synthesizer opened
  int32_t offMs;
  uint8_t channel;
  uint8_t key;
};

// Plays the notes through one port in simulated time and renders them to a WAV file.
class BuiltInSynthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMultimediaState();
    // The callback writes into this fixture's messages, so tests can count what the user would
    // have been told. It captures this and must not be called once the fixture is gone.
    SetMidiUserMessageProc([this](const std::string& text) { messages.push_back(text); });
    // Skipping here skips every test of the fixture, including those that never make a sound.
    if (access(kDefaultSoundFontPath, R_OK) != 0) GTEST_SKIP() << "no SoundFont at " << kDefaultSoundFontPath;
  }
  void TearDown() override {
    ResetMultimediaState();
    for (const auto& path : paths) std::remove(path.c_str());
  }

  // Returns the path of the finished file. notes must not be empty, because the first one supplies
  // the channel for the program change; notes on another channel would get no program change.
  std::string render(const std::string& name, const char* port, const std::vector<Note>& notes) {
    auto clock = std::make_shared<SimulatedClock>(5000);
    SetMultimediaClock(clock);
    BuiltInSynthOptions options;
    options.wavPath = TempPath(name);
    // Recorded before anything is opened, so TearDown removes the file even when the test fails
    // midway.
    paths.push_back(options.wavPath);
    auto synth = MakeBuiltInSynthBackend(options);
    InstallMidiBackend(synth);
    EXPECT_EQ(ConnectMidiPort(port, true, kOutputA), 0);
    EXPECT_EQ(synth->audioDriver(), "wav");
    const uint8_t program[4] = {static_cast<uint8_t>(0xC0 | notes[0].channel), 0, 0, 0};
    SendMidiEvent(program, 0, kOutputA);
    struct Event {
      int32_t time;
      uint8_t bytes[4];
    };
    std::vector<Event> events;
    for (const Note& n : notes) {
      events.push_back({n.onMs, {static_cast<uint8_t>(0x90 | n.channel), n.key, 110, 0}});
      events.push_back({n.offMs, {static_cast<uint8_t>(0x80 | n.channel), n.key, 0, 0}});
    }
    // The clock has to move forward, so on and off messages of overlapping notes are merged by
    // time: notes 100-400 and 150-700 give on 100, on 150, off 400, off 700. Messages with equal
    // times keep the order in which they were added.
    std::stable_sort(events.begin(), events.end(), [](auto& a, auto& b) { return a.time < b.time; });
    for (const Event& e : events) {
      // The port was opened with the clock at 5000, so a note at 200 is sent at 5200 and should
      // sound 200 ms into the file.
      clock->advanceTo(5000 + e.time);
      SendMidiEvent(e.bytes, 0, kOutputA);
    }
    // The ports are closed first, then finish reports whether the file was written, and only then
    // is the backend uninstalled. Callers read the file after this returns.
    DisconnectMidiPorts();
    std::string error;
    EXPECT_TRUE(synth->finish(error)) << error;
    UninstallMidiBackends();
    return options.wavPath;
  }

  std::vector<std::string> messages;
  std::vector<std::string> paths;
};

TEST_F(BuiltInSynthTest, RendersAudibleNotesWhoseOnsetsMatchTheirTimes) {
  const std::vector<Note> notes = {{200, 500, 0, 60}, {1300, 1600, 0, 67}, {2400, 2700, 0, 72}};
  WavData wav;
  ASSERT_TRUE(ReadWav(render("onsets.wav", kBuiltInSynthName, notes), wav));
  ASSERT_EQ(wav.channels, 2);
  ASSERT_EQ(wav.sampleRate, 44100);
  // The file runs to one second after the last message.
  EXPECT_NEAR(wav.samples.size() / 2.0 / wav.sampleRate, 3.7, 0.01);
  // PeakDbfs takes frames, and 44 frames stand in for the 44.1 in a millisecond. 190 * 44 is 8360
  // frames, about 189.6 ms, which ends just short of the note at 200 ms.
  EXPECT_LT(PeakDbfs(wav, 0, 190 * 44), -80.0);  // silence before the first note
  for (const Note& n : notes) {
    EXPECT_GT(PeakDbfs(wav, n.onMs * 44, n.offMs * 44), -40.0) << n.onMs;
    // The window opens 100 ms before the expected onset, so a note that sounds too early is caught
    // as well as a late one.
    int32_t onset = OnsetMs(wav, n.onMs - 100, n.onMs + 200);
    EXPECT_NEAR(onset, n.onMs, 20) << "note at " << n.onMs;
  }
}

TEST_F(BuiltInSynthTest, RenderingInSimulatedTimeIsRepeatable) {
  const std::vector<Note> notes = {{100, 400, 0, 64}, {150, 700, 0, 48}};
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::string first = read(render("first.wav", kBuiltInSynthName, notes));
  std::string second = read(render("second.wav", kBuiltInSynthName, notes));
  // A file that could not be read gives an empty string, and two of those would compare equal, so
  // the size is checked first.
  ASSERT_GT(first.size(), 44u);
  // Comparing inside EXPECT_TRUE keeps a failure from printing both binary files.
  EXPECT_TRUE(first == second);
}

TEST_F(BuiltInSynthTest, PortBPlaysTheUpperSixteenChannels) {
  // Channel 1 on port B is channel 17 of the synthesizer; it sounds like channel 1 on port A.
  WavData a, b;
  ASSERT_TRUE(ReadWav(render("a.wav", kBuiltInSynthName, {{100, 600, 0, 60}}), a));
  ASSERT_TRUE(ReadWav(render("b.wav", kBuiltInSynthNameB, {{100, 600, 0, 60}}), b));
  EXPECT_GT(PeakDbfs(b, 100 * 44, 600 * 44), -40.0);
  EXPECT_NEAR(PeakDbfs(a, 0, 2000 * 44), PeakDbfs(b, 0, 2000 * 44), 1.0);
  // Channel 10 of each half is percussion: port B's channel 10 (synth channel 26) sounds too.
  WavData drums;
  // Channels count from 0 here, so 9 is MIDI channel 10 and the note-on status is 0x99.
  ASSERT_TRUE(ReadWav(render("drums.wav", kBuiltInSynthNameB, {{100, 300, 9, 38}}), drums));
  EXPECT_GT(PeakDbfs(drums, 100 * 44, 400 * 44), -40.0);
}

TEST_F(BuiltInSynthTest, BothOutputsShareOneSynthesizer) {
  // The clock starts at 0, so the times passed to advanceTo are also positions in the file.
  auto clock = std::make_shared<SimulatedClock>(0);
  SetMultimediaClock(clock);
  BuiltInSynthOptions options;
  options.wavPath = TempPath("shared.wav");
  paths.push_back(options.wavPath);
  auto synth = MakeBuiltInSynthBackend(options);
  InstallMidiBackend(synth);
  ASSERT_EQ(ConnectMidiPort(kBuiltInSynthName, true, kOutputA), 0);
  ASSERT_EQ(ConnectMidiPort(kBuiltInSynthNameB, true, kOutputB), 0);
  const uint8_t a[4] = {0x90, 60, 100, 0}, b[4] = {0x90, 67, 100, 0};
  const uint8_t aOff[4] = {0x80, 60, 0, 0};
  clock->advanceTo(100);
  SendMidiEvent(a, 0, kOutputA);
  clock->advanceTo(300);
  SendMidiEvent(aOff, 0, kOutputA);
  clock->advanceTo(1100);
  SendMidiEvent(b, 0, kOutputB);
  clock->advanceTo(1500);
  DisconnectMidiPorts();
  std::string error;
  ASSERT_TRUE(synth->finish(error)) << error;
  WavData wav;
  ASSERT_TRUE(ReadWav(options.wavPath, wav));
  // One file holds both: the second note's onset is in it.
  EXPECT_NEAR(OnsetMs(wav, 1000, 1300), 1100, 20);
  // The ports are disconnected at 1500 ms and a 1000 ms tail follows, giving 2.5 s. The last
  // message, at 1100 ms, does not set the length here.
  EXPECT_NEAR(wav.samples.size() / 2.0 / wav.sampleRate, 2.5, 0.01);
}

TEST_F(BuiltInSynthTest, RendersToWavInRealTimeToo) {
  BuiltInSynthOptions options;
  options.wavPath = TempPath("realtime.wav");
  paths.push_back(options.wavPath);
  auto synth = MakeBuiltInSynthBackend(options);
  InstallMidiBackend(synth);
  // Taken before the port opens, so that elapsed covers the whole time the synthesizer could have
  // been rendering.
  const int32_t start = winGetMilliseconds();
  ASSERT_EQ(ConnectMidiPort(kBuiltInSynthName, true, kOutputA), 0);
  const uint8_t on[4] = {0x90, 60, 110, 0}, off[4] = {0x80, 60, 0, 0};
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  SendMidiEvent(on, 0, kOutputA);
  SendMidiEvent(off, 200, kOutputA);
  // The note-off is delayed by 200 ms, so the port must stay open longer than that for it to be
  // sent on time.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  DisconnectMidiPorts();
  std::string error;
  ASSERT_TRUE(synth->finish(error)) << error;
  const double elapsed = (winGetMilliseconds() - start) / 1000.0;
  WavData wav;
  ASSERT_TRUE(ReadWav(options.wavPath, wav));
  const double seconds = wav.samples.size() / 2.0 / wav.sampleRate;
  // The two sleeps add up to 550 ms, so with the tail the file should last at least about 1.55 s.
  EXPECT_GT(seconds, 1.5);  // the run and the one-second tail
  // The limit is the measured time plus the one-second tail, with 50 ms to spare.
  EXPECT_LT(seconds, elapsed + 1.05);
  EXPECT_GT(PeakDbfs(wav, 0, wav.samples.size() / 2), -40.0);
}

TEST_F(BuiltInSynthTest, MissingSoundFontOffersNoPortsAndSaysWhy) {
  BuiltInSynthOptions options;
  options.soundFontPath = "/nonexistent/none.sf2";
  auto synth = MakeBuiltInSynthBackend(options);
  EXPECT_EQ(synth->unavailableReason(), "SoundFont not found: /nonexistent/none.sf2");
  EXPECT_TRUE(synth->listPorts(true).empty());
  InstallMidiBackend(synth);
  EXPECT_EQ(ConnectMidiPort(kBuiltInSynthName, true, kOutputA), 0);  // reported as missing
  EXPECT_FALSE(MidiOK(true, kOutputA));
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(BuiltInSynthTest, UnwritableWavFileIsAFailedOpenWithTheReason) {
  BuiltInSynthOptions options;
  options.wavPath = "/nonexistent-folder/out.wav";
  auto synth = MakeBuiltInSynthBackend(options);
  InstallMidiBackend(synth);
  // The port is found by name but its file cannot be created, so connecting returns an error code.
  // A port that is not listed at all gives 0 instead, as in the missing SoundFont test.
  EXPECT_EQ(ConnectMidiPort(kBuiltInSynthName, true, kOutputA), kMidiErrorOpenFailed);
  EXPECT_NE(synth->lastError().find("/nonexistent-folder/out.wav"), std::string::npos);
  std::string error;
  EXPECT_FALSE(synth->finish(error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(GetDefaultOutputPort() == 0);
}

TEST_F(BuiltInSynthTest, WithoutAnyAudioOutputTheOpenFailsAndSaysWhy) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (access("/dev/snd", F_OK) == 0 ||
      (runtime && access((std::string(runtime) + "/pulse").c_str(), F_OK) == 0))
    GTEST_SKIP() << "this machine has a sound device or server";
  const char* server = std::getenv("JACK_DEFAULT_SERVER");
  // Copied before setenv, which may invalidate the pointer from getenv. Afterwards server serves
  // only to tell whether the variable was set.
  const std::string saved = server ? server : "";
  // A server name that does not exist keeps a JACK server running on this machine from being
  // found.
  setenv("JACK_DEFAULT_SERVER", "sonaverde-no-such-server", 1);
  auto synth = MakeBuiltInSynthBackend({});
  InstallMidiBackend(synth);
  EXPECT_EQ(ConnectMidiPort(kBuiltInSynthName, true, kOutputA), kMidiErrorOpenFailed);
  const std::string why =
      "The built-in synthesizer has no audio output: no JACK server, PulseAudio or ALSA sound device was "
      "found.";
  EXPECT_EQ(synth->lastError(), why);
  ASSERT_EQ(messages.size(), 1u);
  // rfind with position 0 matches only at the start of the text, so this is a prefix test.
  EXPECT_EQ(messages[0].rfind("The MIDI Output Device 'Built-in Synthesizer' is apparently in use", 0), 0u);
  EXPECT_NE(messages[0].find("\n\n" + why), std::string::npos);
  if (server)
    setenv("JACK_DEFAULT_SERVER", saved.c_str(), 1);
  else
    unsetenv("JACK_DEFAULT_SERVER");
}

TEST_F(BuiltInSynthTest, IsTheDefaultOutputWhereverItIsInstalled) {
  // The other backend goes in first, so the built-in synthesizer cannot become the default merely
  // by being first in the list.
  auto other = std::make_shared<VirtualMidiBackend>();
  other->addOutput("Some Other Synth");
  InstallMidiBackend(other);
  BuiltInSynthOptions options;
  options.systemAudio = false;
  InstallMidiBackend(MakeBuiltInSynthBackend(options));
  std::string name;
  ASSERT_TRUE(winGetMidiPortName(name, GetDefaultOutputPort(), true));
  EXPECT_EQ(name, kBuiltInSynthName);
}

TEST_F(BuiltInSynthTest, PlaysInRealTimeThroughJackAudio) {
  SONAVERDE_REQUIRE_JACK_SERVER();
  auto synth = MakeBuiltInSynthBackend({});
  InstallMidiBackend(synth);
  ASSERT_EQ(ConnectMidiPort(kBuiltInSynthName, true, kOutputA), 0) << synth->lastError();
  EXPECT_EQ(synth->audioDriver(), "jack");
  jack_status_t status{};
  // JackNoStartServer keeps the probe from launching a server of its own; it only joins one that
  // is running.
  jack_client_t* probe = jack_client_open("svtest-probe", JackNoStartServer, &status);
  ASSERT_NE(probe, nullptr);
  const char** ports =
      jack_get_ports(probe, "^Sonaverde Synthesizer", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
  EXPECT_NE(ports, nullptr) << "the synthesizer's audio ports are not in the JACK graph";
  // jack_get_ports returns null when nothing matches, and the caller must release any list with
  // jack_free.
  if (ports) jack_free(ports);
  jack_client_close(probe);
  for (uint8_t key : {60, 64, 67, 72}) {
    const uint8_t on[4] = {0x90, key, 100, 0}, off[4] = {0x80, key, 0, 0};
    SendMidiEvent(on, 0, kOutputA);
    SendMidiEvent(off, 60, kOutputA);  // the metronome's way: a delayed note-off
    // 80 ms outlasts the 60 ms delay, so each note-off is due before the next key and, for the
    // last key, before the ports are disconnected.
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
  }
  DisconnectMidiPorts();
  std::string error;
  EXPECT_TRUE(synth->finish(error)) << error;
  EXPECT_TRUE(messages.empty());
}

}  // namespace
