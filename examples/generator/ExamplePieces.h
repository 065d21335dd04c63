// The example pieces the project ships, built from notes written out here and written with the
// project's own file writer. make-examples writes them to examples/; a test rebuilds them and compares
// the bytes with the committed files, so the generator and the files cannot drift apart.
//
// The tune is the "Ode to Joy" melody (Beethoven, 1824; public domain), set here in D major with a
// plucked bass-and-chords accompaniment. Everything is integer arithmetic and a fixed-seed Mersenne
// Twister (whose output the C++ standard fixes), so the bytes are the same on every machine.
//
// To add a piece: write a function that returns its SmfFile and list it in ExamplePieces().
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "piece/WriteFile.h"

namespace examples {

struct ExampleFile {
  std::string name;  // file name in examples/, e.g. "ode-to-joy.mid"
  SmfFile file;
};

// One note of a part, in eighths from the start of the piece.
struct ScoreNote {
  int key;
  int startEighth;
  int eighths;
};

constexpr int kDivision = 480;  // ticks per quarter note of the arranged piece
constexpr int kEighth = kDivision / 2;
constexpr int kBar = 4 * kDivision;
constexpr int kEighthsPerBar = 8;
constexpr int kOdeBars = 16;

// The melody as (key, eighths) in order, bar by bar. D4 = 62.
inline std::vector<ScoreNote> OdeToJoyMelody() {
  constexpr int D = 62, E = 64, Fs = 66, G = 67, A = 69, lowA = 57;
  struct Step {
    int key;
    int eighths;
  };
  const std::vector<Step> phraseStart = {{Fs, 2}, {Fs, 2}, {G, 2}, {A, 2}, {A, 2}, {G, 2},
                                         {Fs, 2}, {E, 2},  {D, 2}, {D, 2}, {E, 2}, {Fs, 2}};
  std::vector<Step> steps;
  auto add = [&steps](const std::vector<Step>& part) { steps.insert(steps.end(), part.begin(), part.end()); };
  add(phraseStart);                        // bars 1-3
  add({{Fs, 3}, {E, 1}, {E, 4}});          // bar 4: half close
  add(phraseStart);                        // bars 5-7
  add({{E, 3}, {D, 1}, {D, 4}});           // bar 8: full close
  add({{E, 2}, {E, 2}, {Fs, 2}, {D, 2}});  // bar 9
  add({{E, 2}, {Fs, 1}, {G, 1}, {Fs, 2}, {D, 2}});
  add({{E, 2}, {Fs, 1}, {G, 1}, {Fs, 2}, {E, 2}});
  add({{D, 2}, {E, 2}, {lowA, 4}});  // bar 12
  add(phraseStart);                  // bars 13-15
  add({{E, 3}, {D, 1}, {D, 4}});     // bar 16

  std::vector<ScoreNote> notes;
  int at = 0;
  for (const Step& step : steps) {
    notes.push_back({step.key, at, step.eighths});
    at += step.eighths;
  }
  return notes;
}

// The harmony: per bar, chords as (root 'D' or 'A', beats).
inline std::vector<ScoreNote> OdeToJoyAccompaniment() {
  struct Chord {
    char root;
    int beats;
  };
  const std::vector<std::vector<Chord>> bars = {
      {{'D', 4}},           {{'A', 4}},           {{'D', 4}},
      {{'A', 4}},  // 1-4
      {{'D', 4}},           {{'A', 4}},           {{'D', 4}},
      {{'A', 2}, {'D', 2}},                                                        // 5-8
      {{'A', 4}},           {{'A', 2}, {'D', 2}}, {{'A', 2}, {'D', 1}, {'A', 1}},  // 9-11
      {{'D', 2}, {'A', 2}},                                                        // 12
      {{'D', 4}},           {{'A', 4}},           {{'D', 4}},
      {{'A', 2}, {'D', 2}},  // 13-16
  };
  // Bass root and fifth an octave and more below the melody; chords in close position between.
  auto bassRoot = [](char root) { return root == 'D' ? 38 : 45; };   // D2, A2
  auto bassFifth = [](char root) { return root == 'D' ? 45 : 40; };  // A2, E2
  auto chord = [](char root) {
    return root == 'D' ? std::vector<int>{54, 57, 62}
                       : std::vector<int>{52, 57, 61};  // F#3 A3 D4 / E3 A3 C#4
  };

  std::vector<ScoreNote> notes;
  for (size_t bar = 0; bar < bars.size(); ++bar) {
    int beat = 0;  // within the bar
    const bool lastBar = bar + 1 == bars.size();
    for (size_t c = 0; c < bars[bar].size(); ++c) {
      const Chord& ch = bars[bar][c];
      const bool closing = lastBar && c + 1 == bars[bar].size();
      for (int b = 0; b < ch.beats; ++b, ++beat) {
        const int start = static_cast<int>(bar) * kEighthsPerBar + beat * 2;
        if (closing) {
          // The final chord rings for its whole length, over its root.
          notes.push_back({bassRoot(ch.root), start, ch.beats * 2});
          for (int key : chord(ch.root)) notes.push_back({key, start, ch.beats * 2});
          break;
        }
        if (beat % 2 == 0)  // beats 1 and 3: the bass, the root where a chord starts
          notes.push_back({b == 0 ? bassRoot(ch.root) : bassFifth(ch.root), start, 2});
        else  // beats 2 and 4: the chord
          for (int key : chord(ch.root)) notes.push_back({key, start, 2});
      }
    }
  }
  return notes;
}

// Appends a part's note-ons and note-offs to `events` in time order, note-offs before note-ons at the
// same tick (the writer keeps the order it is given at equal ticks).
inline void AppendInTimeOrder(std::vector<SmfEvent> notes, std::vector<SmfEvent>& events) {
  auto isOn = [](const SmfEvent& e) { return (e.status & 0xF0) == 0x90; };
  std::stable_sort(notes.begin(), notes.end(), [&isOn](const SmfEvent& a, const SmfEvent& b) {
    return a.ticks != b.ticks ? a.ticks < b.ticks : (!isOn(a) && isOn(b));
  });
  for (SmfEvent& note : notes) events.push_back(std::move(note));
}

// Channel events of a part: program and controllers at tick 0, then each note shortened by `gap`
// ticks so it is detached from the next. Note-offs come before note-ons at the same tick.
inline std::vector<SmfEvent> PartEvents(const std::vector<ScoreNote>& notes, int channel, int program,
                                        int volume, int pan, int velocity, int gap) {
  std::vector<SmfEvent> noteEvents;
  for (const ScoreNote& note : notes) {
    const int64_t start = int64_t{note.startEighth} * kEighth;
    const int64_t end = start + int64_t{note.eighths} * kEighth - gap;
    // A little weight on the first beat of the bar.
    const int accent = note.startEighth % kEighthsPerBar == 0 ? 10 : 0;
    noteEvents.push_back(SmfNoteOn(start, channel, note.key, velocity + accent));
    noteEvents.push_back(SmfNoteOff(end, channel, note.key));
  }
  std::vector<SmfEvent> events = {SmfController(0, channel, 0, 0), SmfProgram(0, channel, program),
                                  SmfController(0, channel, 7, volume), SmfController(0, channel, 10, pan)};
  AppendInTimeOrder(std::move(noteEvents), events);
  return events;
}

inline const std::vector<uint8_t>& GeneralMidiReset() {
  static const std::vector<uint8_t> reset = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  return reset;
}

inline int64_t BarTicks(int bar1) { return int64_t{bar1 - 1} * kBar; }  // start of bar (from 1)

inline SmfFile OdeToJoy() {
  SmfFile file;
  file.format = 1;
  file.division = kDivision;
  SmfTrack& conductor = file.conductor;
  conductor.name = "Ode to Joy";
  conductor.events = {
      SmfSysEx(0, GeneralMidiReset()),
      SmfMetaText(0, kSmfMetaText,
                  "Melody by Ludwig van Beethoven (1824), public domain; arranged by make-examples"),
      SmfTempo(0, 600000),                              // 100 quarter notes a minute
      SmfMeter(0, 4, 2), SmfKeySignature(0, 2, false),  // D major
      // The piece's own settings: the melody (the first track with events) is shown and followed,
      // the title comes from the settings, the accompaniment plays a little softer, and the
      // follower may stretch the tempo between 0.7 and 1.3 times the file's.
      SmfSetting(0, "CustomNameSetting Ode to Joy (melody and accompaniment)"),
      SmfSetting(0, "NameToUseSetting 2"), SmfSetting(0, "DisplayTrack0Setting 0"),
      SmfSetting(0, "FollowTrack0Setting 0"), SmfSetting(0, "TrackVolumeSetting 2 0.8"),
      SmfSetting(0, "MaximumTempoSetting 1.3"), SmfSetting(0, "MinimumTempoSetting 0.7"),
      // The accompaniment waits for the soloist's first note and again where the last phrase
      // starts after the held low A; rehearsal letters at the phrase starts.
      SmfMarker(0, "WaitForKeyboardAttack 0 -1"), SmfMarker(BarTicks(5), "RehearsalPoint 0 -1"),
      SmfMarker(BarTicks(9), "RehearsalPoint 0 -1"), SmfMarker(BarTicks(13), "RehearsalPoint 0 -1"),
      SmfMarker(BarTicks(13), "WaitForKeyboardAttack 0 -1"),
      // A written ritardando over the last two bars.
      SmfTempo(BarTicks(15), 631579),  // 95
      SmfTempo(BarTicks(16), 666667),  // 90
  };
  conductor.endTicks = BarTicks(kOdeBars + 1);

  SmfTrack melody;
  melody.name = "Melody";
  melody.events = PartEvents(OdeToJoyMelody(), 0, 0 /* Acoustic Grand Piano */, 100, 64, 80, 24);
  SmfTrack accompaniment;
  accompaniment.name = "Accompaniment";
  accompaniment.events =
      PartEvents(OdeToJoyAccompaniment(), 1, 24 /* Acoustic Guitar (nylon) */, 90, 52, 64, 60);
  file.tracks = {melody, accompaniment};
  return file;
}

// A soloist playing the melody of OdeToJoy(), as a keyboard would deliver it: one track of note-ons
// and note-offs at 1 tick = 1 ms (division 1000 at 1,000,000 us per quarter note), with a few per
// cent of rubato bar by bar, a broadening at the phrase ends, and small timing and velocity jitter.
inline SmfFile OdeToJoySoloist() {
  // Speed per bar in per mille of the written tempo (100 quarter notes a minute).
  const int speed[kOdeBars] = {985,  1000, 1030, 960, 1000, 1025, 1010, 940,
                               1010, 1040, 1030, 950, 1000, 1010, 950,  880};
  constexpr int kLeadInMs = 800;
  constexpr int64_t kRestrikeGapMs = 80;
  constexpr int kWrittenEighthMs = 300;
  // Start of each eighth in ms: the eighth lasts 300 ms at speed 1000.
  std::vector<int64_t> eighthStart(kOdeBars * kEighthsPerBar + 1);
  eighthStart[0] = kLeadInMs;
  for (int e = 0; e < kOdeBars * kEighthsPerBar; ++e) {
    const int s = speed[e / kEighthsPerBar];
    eighthStart[e + 1] = eighthStart[e] + (int64_t{kWrittenEighthMs} * 1000 + s / 2) / s;
  }

  std::mt19937 random(20261218);
  auto jitter = [&random](int halfWidth) {
    return static_cast<int>(random() % static_cast<uint32_t>(2 * halfWidth + 1)) - halfWidth;
  };

  struct Played {
    int key;
    int64_t start, end;
    int velocity;
  };
  std::vector<Played> played;  // ticks are ms here
  for (const ScoreNote& note : OdeToJoyMelody()) {
    const int64_t start = eighthStart[note.startEighth] + jitter(12);
    const int64_t written = eighthStart[note.startEighth + note.eighths] - eighthStart[note.startEighth];
    const int64_t end = std::max(start + 60, start + written * 88 / 100 + jitter(15));
    const int velocity = 72 + jitter(10) + (note.startEighth % kEighthsPerBar == 0 ? 8 : 0);
    played.push_back({note.key, start, end, velocity});
  }
  // A key struck again is released at least kRestrikeGapMs before, as a hand lifts it; a shorter
  // gap is what a keyboard's contact bounce looks like, and the program filters such a note out.
  for (size_t i = 0; i + 1 < played.size(); ++i) {
    if (played[i + 1].key != played[i].key) continue;
    played[i].end = std::min(played[i].end, played[i + 1].start - kRestrikeGapMs);
  }
  std::vector<SmfEvent> noteEvents;
  for (const Played& note : played) {
    noteEvents.push_back(SmfNoteOn(note.start, 0, note.key, note.velocity));
    noteEvents.push_back(SmfNoteOff(note.end, 0, note.key));
  }

  SmfFile file;
  file.format = 1;
  file.division = 1000;
  file.conductor.name = "Ode to Joy - soloist performance";
  file.conductor.events = {SmfTempo(0, 1000000), SmfMeter(0, 4, 2), SmfKeySignature(0, 2, false)};
  SmfTrack soloist;
  soloist.name = "Soloist";
  AppendInTimeOrder(std::move(noteEvents), soloist.events);
  file.tracks = {soloist};
  return file;
}

inline std::vector<ExampleFile> ExamplePieces() {
  return {{"ode-to-joy.mid", OdeToJoy()}, {"ode-to-joy-soloist.mid", OdeToJoySoloist()}};
}

}  // namespace examples
