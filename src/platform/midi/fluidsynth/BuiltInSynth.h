// "Built-in Synthesizer": a 32-channel FluidSynth synthesizer with a General MIDI SoundFont, offered
// as two output ports, "Built-in Synthesizer" (channels 1-16) and "Built-in Synthesizer B" (the
// same synthesizer's channels 17-32), so Output A and Output B can both use it on their own
// channels. Both ports share one synthesizer, made when the first opens; it lives until finish()
// (or the backend's end) once its ports have closed.
//
// Its audio goes to the system through FluidSynth's audio drivers (JACK when a JACK server runs,
// else PulseAudio, else ALSA), or, with a WAV path, is rendered to that file instead: the synth is
// rendered up to the clock's time before each message takes effect, so a run in simulated time
// gives the same file every time; finish() renders one more second (the last notes' release) and
// writes the file out.
#pragma once

#include <memory>
#include <string>

#include "platform/midi/MidiBackend.h"

// Plain constants, so that a program that loads the backends as a module knows them without it.
inline constexpr const char* kBuiltInSynthName = "Built-in Synthesizer";
inline constexpr const char* kBuiltInSynthNameB = "Built-in Synthesizer B";
inline constexpr const char* kDefaultSoundFontPath = "/usr/share/sounds/sf2/default-GM.sf2";

// The synthesizer's output level: FluidSynth's linear gain at 0 dB. Chosen so that a full General
// MIDI arrangement peaks near -3 dBFS without clipping (measured with --wav on dense files).
inline constexpr double kBuiltInSynthGain = 1.0;
// The range offered for the level, in dB relative to kBuiltInSynthGain.
constexpr int kBuiltInSynthGainMinDb = -40;
constexpr int kBuiltInSynthGainMaxDb = 12;

struct BuiltInSynthOptions {
  std::string soundFontPath;  // empty: kDefaultSoundFontPath
  std::string wavPath;        // render to this file instead of the system's audio
  bool systemAudio = true;    // false with no WAV path: the synth plays silently (tests)
  int sampleRate = 44100;
  double gainDb = 0.0;  // level in dB relative to kBuiltInSynthGain (clamped to the range above)
};

class BuiltInSynthBackend : public MidiBackend {
 public:
  // Ends the WAV file, if the synth renders to one, one second after the clock's time, and lets
  // the synth go once no port uses it; false with the reason when writing failed or the synth
  // could not start. The backend's destructor does the same.
  virtual bool finish(std::string& error) = 0;
  // The audio driver in use ("jack", "pulseaudio", "alsa"), "wav", "none", or "" before any open.
  virtual std::string audioDriver() = 0;
};

std::shared_ptr<BuiltInSynthBackend> MakeBuiltInSynthBackend(const BuiltInSynthOptions& options);
