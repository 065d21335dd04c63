// Small Standard MIDI File fixtures built byte by byte, so a test can say exactly what the reader
// sees (including the malformed files a writer would never produce), and a loader over them.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/Logging.h"
#include "piece/FileSource.h"
#include "piece/LoadFile.h"
#include "piece/Piece.h"
#include "piece/StandardMidiFile.h"

using Bytes = std::vector<uint8_t>;

inline Bytes Vlq(uint64_t value) {
  uint8_t bytes[10];
  return Bytes(bytes, bytes + EncodeVariableLength(value, bytes));
}

inline void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

inline Bytes Be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
inline Bytes Be16(uint16_t v) { return {uint8_t(v >> 8), uint8_t(v)}; }

// A chunk: type, big-endian length (the real one unless given), data.
inline Bytes Chunk(const char* type, const Bytes& data, int64_t claimedLength = -1) {
  Bytes out(type, type + 4);
  Append(out,
         Be32(static_cast<uint32_t>(claimedLength >= 0 ? claimedLength : static_cast<int64_t>(data.size()))));
  Append(out, data);
  return out;
}

inline Bytes Header(uint16_t format, uint16_t chunks, uint16_t division) {
  Bytes data = Be16(format);
  Append(data, Be16(chunks));
  Append(data, Be16(division));
  return Chunk("MThd", data);
}

// The events of one track chunk, each with its delta time.
class Track {
 public:
  Track& Raw(uint64_t delta, const Bytes& bytes) {
    Append(data_, Vlq(delta));
    Append(data_, bytes);
    return *this;
  }
  // Bytes with no delta time in front (running-status data, broken events).
  Track& Bare(const Bytes& bytes) {
    Append(data_, bytes);
    return *this;
  }
  Track& On(uint64_t delta, int channel, int key, int velocity = 100) {
    return Raw(delta, {uint8_t(0x90 | channel), uint8_t(key), uint8_t(velocity)});
  }
  Track& Off(uint64_t delta, int channel, int key) {
    return Raw(delta, {uint8_t(0x80 | channel), uint8_t(key), 64});
  }
  Track& Note(uint64_t delta, int channel, int key, uint64_t length) {
    return On(delta, channel, key).Off(length, channel, key);
  }
  Track& Program(uint64_t delta, int channel, int program) {
    return Raw(delta, {uint8_t(0xC0 | channel), uint8_t(program)});
  }
  Track& Control(uint64_t delta, int channel, int controller, int value) {
    return Raw(delta, {uint8_t(0xB0 | channel), uint8_t(controller), uint8_t(value)});
  }
  Track& Meta(uint64_t delta, uint8_t type, const Bytes& payload) {
    Bytes bytes{0xFF, type};
    Append(bytes, Vlq(payload.size()));
    Append(bytes, payload);
    return Raw(delta, bytes);
  }
  Track& Text(uint64_t delta, const std::string& text, uint8_t type = 0x06) {
    return Meta(delta, type, Bytes(text.begin(), text.end()));
  }
  Track& Name(const std::string& name) { return Text(0, name, 0x03); }
  Track& Setting(const std::string& text) { return Text(0, "SVRSetting " + text); }
  Track& Marker(uint64_t delta, const std::string& text) { return Text(delta, "SVRMarker " + text); }
  Track& Tempo(uint64_t delta, uint32_t usPerQuarter) {
    return Meta(delta, 0x51,
                {uint8_t(usPerQuarter >> 16), uint8_t(usPerQuarter >> 8), uint8_t(usPerQuarter)});
  }
  Track& Meter(uint64_t delta, int numerator, int power) {
    return Meta(delta, 0x58, {uint8_t(numerator), uint8_t(power), 24, 8});
  }
  Track& Key(uint64_t delta, int sharps, bool minor) {
    return Meta(delta, 0x59, {static_cast<uint8_t>(static_cast<int8_t>(sharps)), uint8_t(minor ? 1 : 0)});
  }
  Track& SysEx(uint64_t delta, const Bytes& payloadWithF7) {
    Bytes bytes{0xF0};
    Append(bytes, Vlq(payloadWithF7.size()));
    Append(bytes, payloadWithF7);
    return Raw(delta, bytes);
  }
  Track& End(uint64_t delta = 0) { return Raw(delta, {0xFF, 0x2F, 0x00}); }
  const Bytes& data() const { return data_; }
  Bytes Chunk() const { return ::Chunk("MTrk", data_); }

 private:
  Bytes data_;
};

// A whole file: header, then the tracks' chunks (the first is the conductor for format 1).
inline Bytes File(uint16_t format, uint16_t division, std::initializer_list<Track> tracks) {
  Bytes out = Header(format, static_cast<uint16_t>(tracks.size()), division);
  for (const Track& t : tracks) Append(out, t.Chunk());
  return out;
}

// A format 1 file with a conductor of its own and one track of a few notes (channel 0).
inline Track SimpleNotes(int count = 4, int channel = 0) {
  Track t;
  for (int i = 0; i < count; ++i) t.Note(0, channel, 60 + i, 96);
  return t.End();
}

struct Loaded {
  LoadResult result;
  std::unique_ptr<Piece> piece;
  int questions = 0;
};

inline Loaded LoadBytes(const Bytes& bytes, bool answerYes = true) {
  Loaded loaded;
  MemoryFileSource source(bytes);
  loaded.result = LoadStandardMidiFile(FileSpec{"/memory/test.mid", "test.mid"}, loaded.piece, source,
                                       [&loaded, answerYes](const std::string&) {
                                         ++loaded.questions;
                                         return answerYes;
                                       });
  return loaded;
}

// The log lines written while `action` runs.
template <typename Action>
std::vector<std::string> LogLinesOf(Action action) {
  // CTest runs tests in parallel processes: each gets a file of its own.
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // A parameterised test's name holds a "/", which must not name a folder.
  std::string name = test ? std::string(test->name()) : std::string("none");
  std::replace(name.begin(), name.end(), '/', '-');
  const std::string path =
      ::testing::TempDir() + "/reader-test-" + std::to_string(::getpid()) + "-" + name + ".log";
  std::remove(path.c_str());
  EXPECT_TRUE(LogToFile(path)) << path;
  action();
  LogFlush();
  LogToFile("");
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  std::remove(path.c_str());
  return lines;
}

inline bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  for (const auto& l : lines)
    if (l == line) return true;
  return false;
}

inline const TrackData& TrackOf(const Piece& piece, int i) {
  return piece.trackDataHandle.at(static_cast<size_t>(i));
}

inline int NoteCount(const Piece& piece) {
  int notes = 0;
  for (int i = 0; i < piece.numberOfTracks; ++i)
    for (const MidiEvent& e : piece.trackDataHandle[i].midiDataHandle) notes += GetStatusType(e) == 0x90;
  return notes;
}
