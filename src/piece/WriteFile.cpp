/*
 * Turns descriptions of timed events into Standard MIDI File bytes and, on request, into a file on
 * disk. The maker functions build single events; EncodeStandardMidiFile checks the header values,
 * writes the header and gathers pointers to the events of each chunk. WriteChunk sorts those
 * pointers and drives a ChunkWriter through name, events and end, all appending to one shared byte
 * vector. Makers clamp or mask most numbers without reporting it, while the encoder refuses what
 * it cannot write: the first failure sets the error text, stops the work and empties the vector.
 */
#include "piece/WriteFile.h"

#include <algorithm>
#include <limits>

#include "platform/ReplacingFile.h"

namespace {

// A data byte with its top bit set would be read as a status byte, so 200 becomes 127 and -5
// becomes 0.
uint8_t Clamp7(int value) { return static_cast<uint8_t>(value < 0 ? 0 : (value > 127 ? 127 : value)); }

// The mask keeps a large channel number from changing the message kind: channel 17 with 0x90 gives
// 0x91.
uint8_t ChannelStatus(uint8_t kind, int channel) { return static_cast<uint8_t>(kind | (channel & 0x0F)); }

// Program change (0xC0) and channel pressure (0xD0) carry one data byte; the other channel
// messages carry two.
bool TwoDataBytes(uint8_t status) {
  const uint8_t kind = status & 0xF0;
  return kind != 0xC0 && kind != 0xD0;
}

// Writes the lowest byteCount bytes, highest first: 500000 in three bytes is 07 A1 20. Higher bits
// are dropped, so the caller must make sure the value fits.
void AppendBigEndian(std::vector<uint8_t>& out, uint32_t value, int byteCount) {
  for (int shift = (byteCount - 1) * 8; shift >= 0; shift -= 8)
    out.push_back(static_cast<uint8_t>(value >> shift));
}

std::string Where(const char* chunk, size_t index, const SmfEvent& event) {
  return std::string(chunk) + " " + std::to_string(index) + ", event at tick " + std::to_string(event.ticks);
}

// The events of one chunk in writing order: by ticks, and in the given order at equal ticks.
struct Source {
  // Points into the caller's SmfFile, so sorting moves small records and not payloads; the file
  // must stay unchanged while sources are in use.
  const SmfEvent* event;
  const char* chunk;  // for error messages
  size_t chunkIndex;
};

// Writes one track chunk. The order is constructor, Name, Write for each event by rising ticks,
// then Finish, without which the length field stays zero. After a false result the output holds
// part of a chunk and has to be discarded.
class ChunkWriter {
 public:
  ChunkWriter(std::vector<uint8_t>& out, bool runningStatus) : out_(out), runningStatus_(runningStatus) {
    // Kept as an index, not a pointer, because the vector may reallocate as the chunk grows.
    start_ = out_.size();
    out_.insert(out_.end(), kTrackChunkId, kTrackChunkId + 4);
    // Room for the chunk length, which Finish fills in once it is known.
    out_.insert(out_.end(), {0, 0, 0, 0});
  }

  // The name goes out at tick 0 and so has to come before any other event. An empty name writes
  // nothing.
  bool Name(std::string_view name, std::string& error) {
    if (name.empty()) return true;
    SmfEvent event = SmfMetaText(0, kSmfMetaTrackName, name);
    return Write(event, "track name", 0, error);
  }

  bool Write(const SmfEvent& event, const char* chunk, size_t chunkIndex, std::string& error) {
    if (event.ticks < now_) {
      // The events arrive sorted, and the chunk starts at tick 0: only the earliest event of a chunk
      // with negative times gets here.
      error = "negative time: " + Where(chunk, chunkIndex, event);
      return false;
    }
    // Times are stored as distances from the previous event: ticks 480, 480, 960 give 480, 0, 480,
    // and 480 is written as 83 60. The test above has ruled out a negative difference, which the
    // cast would turn into a huge number.
    if (!AppendVariableLength(out_, static_cast<uint64_t>(event.ticks - now_))) {
      error = "delta time too large for a variable-length number: " + Where(chunk, chunkIndex, event);
      return false;
    }
    now_ = event.ticks;
    switch (event.kind) {
      case SmfEventKind::kChannel: {
        if (event.status < 0x80 || event.status > 0xEF) {
          error = "not a channel status byte: " + Where(chunk, chunkIndex, event);
          return false;
        }
        const bool two = TwoDataBytes(event.status);
        if (event.data1 > 0x7F || (two && event.data2 > 0x7F)) {
          error = "data byte of 0x80 or above: " + Where(chunk, chunkIndex, event);
          return false;
        }
        // With running status, a repeated status byte is left out: two note-ons on channel 0 give
        // 90 3C 64 and then, after the delta time, just 40 64.
        if (!runningStatus_ || event.status != lastStatus_) out_.push_back(event.status);
        lastStatus_ = event.status;
        out_.push_back(event.data1);
        if (two) out_.push_back(event.data2);
        return true;
      }
      case SmfEventKind::kMeta:
        if (event.status > 0x7F) {
          error = "meta type of 0x80 or above: " + Where(chunk, chunkIndex, event);
          return false;
        }
        // A reader would take it as the end of the chunk and miss whatever follows.
        if (event.status == kSmfMetaEndOfTrack) {
          error = "End-of-Track among the events (the writer adds it): " + Where(chunk, chunkIndex, event);
          return false;
        }
        out_.push_back(0xFF);
        out_.push_back(event.status);
        return Payload(event.bytes.data(), event.bytes.size(), event, chunk, chunkIndex, error);
      case SmfEventKind::kSysEx:
        if (event.bytes.empty() || event.bytes[0] != 0xF0) {
          error = "SysEx message does not start with 0xF0: " + Where(chunk, chunkIndex, event);
          return false;
        }
        // The leading 0xF0 is written before the length and is not counted in it: F0 7E 7F 09 01
        // F7 becomes F0 05 7E 7F 09 01 F7.
        out_.push_back(0xF0);
        return Payload(event.bytes.data() + 1, event.bytes.size() - 1, event, chunk, chunkIndex, error);
      case SmfEventKind::kEscape:
        // Here the length covers all the bytes, so a clock byte F8 is stored as F7 01 F8.
        out_.push_back(0xF7);
        return Payload(event.bytes.data(), event.bytes.size(), event, chunk, chunkIndex, error);
    }
    // Reached only if kind holds a value outside the enum.
    error = "unknown event kind: " + Where(chunk, chunkIndex, event);
    return false;
  }

  bool Finish(int64_t endTicks, std::string& error) {
    SmfEvent end;
    // An endTicks before the last event is raised to that event's time, so the difference below
    // cannot be negative.
    end.ticks = std::max(now_, endTicks);
    if (!AppendVariableLength(out_, static_cast<uint64_t>(end.ticks - now_))) {
      error = "End-of-Track delta time too large for a variable-length number";
      return false;
    }
    out_.insert(out_.end(), {0xFF, kSmfMetaEndOfTrack, 0x00});
    // The length leaves out the chunk name and the length field, 8 bytes together. A chunk with no
    // name or events and an end at tick 0 has length 4: 00 FF 2F 00.
    const uint64_t length = out_.size() - start_ - 8;
    // Tested in 64 bits, since the field holds only four bytes and a longer chunk would wrap.
    if (length > std::numeric_limits<uint32_t>::max()) {
      error = "track chunk longer than 4 GiB";
      return false;
    }
    for (int i = 0; i < 4; ++i) out_[start_ + 4 + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
    return true;
  }

 private:
  // Writes the length and then the bytes; the caller has already written the status byte and, for
  // meta events, the type.
  bool Payload(const uint8_t* data, size_t size, const SmfEvent& event, const char* chunk, size_t chunkIndex,
               std::string& error) {
    if (!AppendVariableLength(out_, size)) {
      error = "event longer than a variable-length number can say: " + Where(chunk, chunkIndex, event);
      return false;
    }
    out_.insert(out_.end(), data, data + size);
    // Meta and SysEx events cancel running status in the standard; writing the status again after
    // them suits every reader.
    lastStatus_ = 0;
    return true;
  }

  std::vector<uint8_t>& out_;
  bool runningStatus_;
  size_t start_ = 0;
  // Ticks of the last event written, from which the next delta time is counted.
  int64_t now_ = 0;
  // Zero is no channel status, so the first channel event of a chunk writes its status in full.
  uint8_t lastStatus_ = 0;
};

void AddSources(std::vector<Source>& sources, const SmfTrack& track, const char* chunk, size_t index) {
  for (const SmfEvent& event : track.events) sources.push_back({&event, chunk, index});
}

// Reorders the caller's sources in place. Input already in order skips the sort and the scratch
// memory stable_sort may take; a plain sort could swap events at equal ticks.
bool WriteChunk(std::vector<uint8_t>& out, bool runningStatus, std::string_view name,
                std::vector<Source>& sources, int64_t endTicks, std::string& error) {
  auto byTicks = [](const Source& a, const Source& b) { return a.event->ticks < b.event->ticks; };
  if (!std::is_sorted(sources.begin(), sources.end(), byTicks))
    std::stable_sort(sources.begin(), sources.end(), byTicks);
  ChunkWriter writer(out, runningStatus);
  if (!writer.Name(name, error)) return false;
  for (const Source& source : sources)
    if (!writer.Write(*source.event, source.chunk, source.chunkIndex, error)) return false;
  return writer.Finish(endTicks, error);
}

}  // namespace

SmfEvent SmfChannelEvent(int64_t ticks, uint8_t status, uint8_t data1, uint8_t data2) {
  SmfEvent event;
  event.ticks = ticks;
  event.kind = SmfEventKind::kChannel;
  event.status = status;
  event.data1 = data1;
  // An unused second byte is stored as 0, whatever the caller passed.
  event.data2 = TwoDataBytes(status) ? data2 : 0;
  return event;
}

// A velocity of 0 or below ends up as 0, and MIDI readers treat such a note-on as a note-off.
SmfEvent SmfNoteOn(int64_t ticks, int channel, int key, int velocity) {
  return SmfChannelEvent(ticks, ChannelStatus(0x90, channel), Clamp7(key), Clamp7(velocity));
}

SmfEvent SmfNoteOff(int64_t ticks, int channel, int key, int velocity) {
  return SmfChannelEvent(ticks, ChannelStatus(0x80, channel), Clamp7(key), Clamp7(velocity));
}

SmfEvent SmfController(int64_t ticks, int channel, int controller, int value) {
  return SmfChannelEvent(ticks, ChannelStatus(0xB0, channel), Clamp7(controller), Clamp7(value));
}

SmfEvent SmfProgram(int64_t ticks, int channel, int program) {
  return SmfChannelEvent(ticks, ChannelStatus(0xC0, channel), Clamp7(program));
}

SmfEvent SmfPitchBend(int64_t ticks, int channel, int value14) {
  const int value = std::clamp(value14, 0, 16383);
  // The low seven bits go first: the centre, 8192, becomes 00 40, and 16383 becomes 7F 7F.
  return SmfChannelEvent(ticks, ChannelStatus(0xE0, channel), static_cast<uint8_t>(value & 0x7F),
                         static_cast<uint8_t>(value >> 7));
}

// The type is not checked here; ChunkWriter::Write refuses one above 0x7F, or End-of-Track, when
// the file is encoded.
SmfEvent SmfMeta(int64_t ticks, uint8_t type, std::vector<uint8_t> bytes) {
  SmfEvent event;
  event.ticks = ticks;
  event.kind = SmfEventKind::kMeta;
  event.status = type;
  event.bytes = std::move(bytes);
  return event;
}

SmfEvent SmfMetaText(int64_t ticks, uint8_t type, std::string_view text) {
  return SmfMeta(ticks, type, std::vector<uint8_t>(text.begin(), text.end()));
}

SmfEvent SmfTempo(int64_t ticks, uint32_t microsecondsPerQuarter) {
  // The event has three bytes for the tempo, which sets the upper limit; 0 becomes 1.
  const uint32_t value = std::clamp<uint32_t>(microsecondsPerQuarter, 1, 0xFFFFFF);
  std::vector<uint8_t> bytes;
  AppendBigEndian(bytes, value, 3);
  return SmfMeta(ticks, kSmfMetaTempo, std::move(bytes));
}

SmfEvent SmfMeter(int64_t ticks, int numerator, int denominatorPower, int clocksPerClick,
                  int thirtySecondsPerQuarter) {
  // Each field is one byte, so values are limited to 0..255. With the default arguments, 6/8 is
  // numerator 6 and power 3, giving 06 03 18 08.
  auto byte = [](int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); };
  return SmfMeta(
      ticks, kSmfMetaMeter,
      {byte(numerator), byte(denominatorPower), byte(clocksPerClick), byte(thirtySecondsPerQuarter)});
}

// Flats are stored as a signed byte in two's complement: -3 becomes FD.
SmfEvent SmfKeySignature(int64_t ticks, int sharpsFlats, bool minor) {
  return SmfMeta(ticks, kSmfMetaKey,
                 {static_cast<uint8_t>(static_cast<int8_t>(std::clamp(sharpsFlats, -7, 7))),
                  minor ? uint8_t{1} : uint8_t{0}});
}

SmfEvent SmfSetting(int64_t ticks, std::string_view text) {
  // The space belongs to the prefix: "VolumeSetting 0.75" is stored as "SVRSetting VolumeSetting
  // 0.75".
  return SmfMetaText(ticks, kSmfMetaSvrText, "SVRSetting " + std::string(text));
}

SmfEvent SmfMarker(int64_t ticks, std::string_view text) {
  return SmfMetaText(ticks, kSmfMetaSvrText, "SVRMarker " + std::string(text));
}

// The message keeps its 0xF0 here; the writer tests for it and moves it in front of the length.
SmfEvent SmfSysEx(int64_t ticks, const std::vector<uint8_t>& message) {
  SmfEvent event;
  event.ticks = ticks;
  event.kind = SmfEventKind::kSysEx;
  event.bytes = message;
  return event;
}

SmfEvent SmfEscape(int64_t ticks, std::vector<uint8_t> bytes) {
  SmfEvent event;
  event.ticks = ticks;
  event.kind = SmfEventKind::kEscape;
  event.bytes = std::move(bytes);
  return event;
}

bool EncodeStandardMidiFile(const SmfFile& file, std::vector<uint8_t>& bytes, std::string& error) {
  bytes.clear();
  error.clear();
  if (file.format != 0 && file.format != 1) {
    error = "format " + std::to_string(file.format) + " is not 0 or 1";
    return false;
  }
  // A set top bit would mark the division as SMPTE frame time and not ticks per quarter note.
  if (file.division == 0 || (file.division & 0x8000) != 0) {
    error = "division " + std::to_string(file.division) + " is not 1..32767 ticks per quarter note";
    return false;
  }
  // Format 1 adds one chunk for the conductor, so 65534 tracks are the most the 16-bit count can
  // hold.
  const uint64_t chunks = file.format == 0 ? 1 : file.tracks.size() + 1;
  if (chunks > 0xFFFF) {
    error = "more track chunks than the header can count";
    return false;
  }

  // A rough size to limit reallocation, starting from the 14 header bytes. A low guess costs only
  // time, as the vector still grows.
  size_t total = 14;
  total += file.conductor.events.size() * 8;
  for (const SmfTrack& track : file.tracks) total += 16 + track.events.size() * 4;
  bytes.reserve(total);

  bytes.insert(bytes.end(), kHeaderChunkId, kHeaderChunkId + 4);
  bytes.insert(bytes.end(), {0, 0, 0, static_cast<uint8_t>(kHeaderChunkLength)});
  AppendBigEndian(bytes, static_cast<uint32_t>(file.format), 2);
  AppendBigEndian(bytes, static_cast<uint32_t>(chunks), 2);
  AppendBigEndian(bytes, file.division, 2);

  std::vector<Source> sources;
  bool ok = true;
  if (file.format == 0) {
    // The single chunk must last as long as the longest part, so this becomes the maximum over the
    // conductor and all tracks.
    int64_t endTicks = file.conductor.endTicks;
    size_t count = file.conductor.events.size();
    for (const SmfTrack& track : file.tracks) count += track.events.size();
    sources.reserve(count);
    // The order of these calls settles ties: at equal ticks the conductor's events stay ahead of
    // the tracks'.
    AddSources(sources, file.conductor, "conductor", 0);
    for (size_t i = 0; i < file.tracks.size(); ++i) {
      AddSources(sources, file.tracks[i], "track", i);
      endTicks = std::max(endTicks, file.tracks[i].endTicks);
    }
    ok = WriteChunk(bytes, file.runningStatus, file.conductor.name, sources, endTicks, error);
  } else {
    sources.reserve(file.conductor.events.size());
    AddSources(sources, file.conductor, "conductor", 0);
    ok = WriteChunk(bytes, file.runningStatus, file.conductor.name, sources, file.conductor.endTicks, error);
    for (size_t i = 0; ok && i < file.tracks.size(); ++i) {
      // The same vector serves each track in turn and keeps its capacity. Without clearing it,
      // earlier tracks' events would be written again.
      sources.clear();
      AddSources(sources, file.tracks[i], "track", i);
      ok =
          WriteChunk(bytes, file.runningStatus, file.tracks[i].name, sources, file.tracks[i].endTicks, error);
    }
  }
  // A failed chunk leaves its first bytes behind; clearing keeps a caller from using half a file.
  if (!ok) bytes.clear();
  return ok;
}

bool WriteStandardMidiFile(const SmfFile& file, const std::string& path, std::string& error) {
  std::vector<uint8_t> bytes;
  // Encoding finishes in memory before the output is opened, so a description that cannot be
  // encoded never touches the path.
  if (!EncodeStandardMidiFile(file, bytes, error)) {
    error = "cannot write " + path + ": " + error;
    return false;
  }
  ReplacingFile out;
  if (!out.open(path, error)) return false;
  out.write(bytes.data(), bytes.size());
  return out.commit(error);
}
