/*
 * Turns a Standard MIDI File into a list of timed short messages and delivers them through a
 * virtual MIDI port. ReadSoloistFile loads the file as a temporary piece, flattens its tracks and
 * disposes of it. ConnectSoloistFileInput has to succeed before PlaySoloist, which finds the port
 * by name on the backend it is given.
 */
#include "follower/InputSoloist.h"

#include <algorithm>

#include "piece/LoadFile.h"
#include "platform/midi/MidiPorts.h"
#include "platform/midi/virtual/VirtualMidiBackend.h"

const char* const kSoloistFilePortName = "Soloist file";

bool ReadSoloistFile(const std::string& path, std::vector<SoloistMessage>& messages, std::string& error) {
  messages.clear();
  std::unique_ptr<Piece> piece;
  const LoadResult result =
      LoadStandardMidiFile(FileSpec::ForPath(path), piece, [](const std::string&) { return true; });
  if (result.code != kLoadOk || !piece) {
    error = "cannot read the soloist file " + path + " (reader code " + std::to_string(result.code) + ")";
    return false;
  }
  piece->sendConcludingMidi = false;
  for (int t = 0; t < piece->numberOfTracks; ++t) {
    const TrackData& track = piece->trackDataHandle[t];
    const auto channel = static_cast<uint8_t>(track.fileChannel & 0x0F);
    for (const MidiEvent& e : track.midiDataHandle) {
      if (e.status < 0x80 || e.status >= 0xF0) continue;
      SoloistMessage m;
      m.timeMs = e.time;
      // The channel is merged into the status: 0x90 on a track with fileChannel 2 becomes 0x92.
      m.bytes[0] = static_cast<uint8_t>(e.status | channel);
      m.bytes[1] = e.data1;
      m.bytes[2] = e.data2;
      // Program change and channel pressure carry one data byte, so PlaySoloist must not inject
      // the third.
      m.size = (e.status == 0xC0 || e.status == 0xD0) ? 2 : 3;
      messages.push_back(m);
    }
  }
  // Tracks were appended one after another, so times start over at each; a stable sort keeps
  // simultaneous messages in their order.
  std::stable_sort(messages.begin(), messages.end(),
                   [](const SoloistMessage& a, const SoloistMessage& b) { return a.timeMs < b.timeMs; });
  DisposePiece(piece);
  if (messages.empty()) {
    error = "the soloist file " + path + " holds no channel messages";
    return false;
  }
  return true;
}

bool ConnectSoloistFileInput(std::shared_ptr<VirtualMidiBackend>& backend) {
  // A backend passed in is used as it stands and only connected again.
  if (!backend) {
    backend = std::make_shared<VirtualMidiBackend>();
    backend->addInput(kSoloistFilePortName);
    InstallMidiBackend(backend);
  }
  return ConnectMidiPort(kSoloistFilePortName, false, kSoloistInput) == 0;
}

void PlaySoloist(VirtualMidiBackend& backend, const std::vector<SoloistMessage>& messages, int32_t startMs) {
  for (const SoloistMessage& m : messages)
    backend.inject(kSoloistFilePortName, std::vector<uint8_t>(m.bytes, m.bytes + m.size), startMs + m.timeMs);
}
