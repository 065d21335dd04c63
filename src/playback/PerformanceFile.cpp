// Writing a stored performance as a Standard MIDI File through the project's writer.
#include "piece/WriteFile.h"
#include "playback/Performance.h"

// Builds a conductor track holding one tempo event, then one track per recorded track, timing
// events by realTimes instead of their music time, and returns what WriteStandardMidiFile reports.
bool WritePerformanceFile(const Performance& performance, const std::string& path, std::string& error) {
  if (performance.numberOfTracks <= 0) {
    error = "no recorded performance to write";
    return false;
  }
  SmfFile file;
  file.format = 1;
  file.division = 1000;  // with 1,000,000 us per quarter one tick is one millisecond
  file.conductor.name =
      performance.timeString.empty() ? "Performance" : "Performance " + performance.timeString;
  file.conductor.events.push_back(SmfTempo(0, 1000000));
  for (int k = 0; k < performance.numberOfTracks && k < 2; ++k) {
    const TrackData& track = performance.tracksData[k];
    const std::vector<int32_t>& times = performance.realTimes[k];
    const int channel = track.channel >= 0 ? (track.channel & 0x0F) : 0;
    SmfTrack out;
    for (size_t i = 0; i < track.midiDataHandle.size(); ++i) {
      const MidiEvent& e = track.midiDataHandle[i];
      if (e.status < 0x80) continue;  // a volume mark
      // An event 1500 ms after the start lands on tick 1500; one stamped before startRealTime is
      // negative and moves to 0.
      const int64_t ticks = i < times.size() ? std::max<int32_t>(times[i], 0) : 0;
      // Recorded status bytes carry no channel, so it is put back here: 0x90 on channel 3 becomes
      // 0x93.
      const uint8_t status = static_cast<uint8_t>(e.status | channel);
      out.events.push_back(SmfChannelEvent(ticks, status, e.data1, e.data2));
    }
    file.tracks.push_back(std::move(out));
  }
  return WriteStandardMidiFile(file, path, error);
}
