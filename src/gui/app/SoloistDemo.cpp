/*
 * Plays a recorded performance into the soloist's input once, when playing begins. The constructor
 * loads the messages, connects the port and overrides the echo settings; a 5 ms timer then calls
 * watch() until the action fits. The destructor puts the settings back.
 */
#include "SoloistDemo.h"

#include "Messages.h"
#include "Shell.h"
#include "app/Settings.h"
#include "platform/midi/MidiClock.h"
#include "platform/midi/virtual/VirtualMidiBackend.h"
#include "playback/PlayGlobals.h"

SoloistDemo::SoloistDemo(const std::string& performancePath) {
  std::string error;
  if (!ReadSoloistFile(performancePath, messages_, error) || messages_.empty()) {
    DisplayErrorText("The recorded soloist could not be read: " + error);
    return;
  }
  if (!ConnectSoloistFileInput(port_)) {
    DisplayErrorText("The recorded soloist's input could not be connected.");
    return;
  }
  // The soloist is heard on the first solo track's channel and instrument.
  savedEcho_ = gGlobalSettings.echoMidiInput;
  savedEchoChannel_ = gGlobalSettings.echoChannel;
  gGlobalSettings.echoMidiInput = true;
  gGlobalSettings.echoChannel = -2;
  // Settings written during the demo get the user's own echo values, not the overrides above.
  SetSettingsForSaving([echo = savedEcho_, channel = savedEchoChannel_](GlobalSettings& kept) {
    kept.echoMidiInput = echo;
    kept.echoChannel = channel;
  });
  // Set only after the overrides, so the destructor restores nothing when the constructor gave up
  // early.
  ready_ = true;
  connect(&timer_, &QTimer::timeout, this, [this] { watch(); });
  timer_.start(5);
}

SoloistDemo::~SoloistDemo() {
  if (ready_) {
    SetSettingsForSaving(nullptr);
    gGlobalSettings.echoMidiInput = savedEcho_;
    gGlobalSettings.echoChannel = savedEchoChannel_;
  }
}

void SoloistDemo::watch() {
  if (played_) return;
  if (gAction.load() == PlayingSmart || (gGlobalSettings.startAutomatically && gAction.load() == Resting)) {
    played_ = true;
    PlaySoloist(*port_, messages_, winGetMilliseconds());
  }
}
