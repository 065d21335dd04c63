// The Standard MIDI File reader: header, two passes over the conductor track, one pass per track chunk,
// SysEx list, track naming, the track map, display and follow tracks, the beat grid.
//
// Every length from the file is checked against the chunk it lies in before it is used, and every
// sum of times is kept in 64 bits; a problem gives a result code or a log line, and a failed load
// leaves nothing behind. Runs on the caller's thread (the user-interface thread in the program).
#include "piece/LoadFile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "app/Logging.h"
#include "piece/LoadFinish.h"
#include "piece/LoadState.h"
#include "piece/StandardMidiFile.h"
#include "piece/TempoMap.h"

const char* const kProceedQuestionText =
    "The requested file may not be a properly-formatted Standard MIDI File.\n\nProceed?";

namespace {

// The largest click position stored; the lists' sentinels (INT32_MAX) stay after every real entry.
constexpr int64_t kMaximumClicks = INT32_MAX - 1;

int32_t StoredClicks(int64_t clicks) { return static_cast<int32_t>(std::min(clicks, kMaximumClicks)); }

// Thrown inside the reader to leave with a result code; caught at its entry point.
struct LoadFailure {
  int code;
};

class ChunkSource {
 public:
  explicit ChunkSource(FileSource& source) : source_(source) {}

  // Reads the next "MThd" or "MTrk" chunk into `buffer` (its 8 header bytes, then its data).
  // Unknown chunks are skipped, unless expectHeader is set, where one is a format error.
  // `fileOffset` receives the file offset of the chunk's first header byte.
  int ReadChunk(bool expectHeader, std::vector<uint8_t>& buffer, uint64_t& fileOffset) {
    for (;;) {
      uint8_t header[8];
      fileOffset = offset_;
      size_t got = source_.Read(header, sizeof header);
      offset_ += got;
      if (got < sizeof header) return kLoadUnexpectedEnd;
      const uint64_t length = BigEndian32(header + 4);
      const bool known = std::memcmp(header, "MThd", 4) == 0 || std::memcmp(header, "MTrk", 4) == 0;
      if (!known) {
        if (expectHeader) return kLoadBadFormat;
        uint64_t skip = std::min(length, source_.Remaining());
        source_.Skip(skip);
        offset_ += skip;
        continue;
      }
      // A chunk that claims more than the file holds is refused before anything is allocated, and
      // the rest is read in bounded pieces, so memory follows what was actually read (a file that
      // shrinks while it is read costs no more than its bytes).
      if (length > source_.Remaining()) return kLoadUnexpectedEnd;
      constexpr uint64_t kPiece = uint64_t{16} << 20;
      try {
        buffer.assign(header, header + 8);
        for (uint64_t done = 0; done < length;) {
          const size_t piece = static_cast<size_t>(std::min(length - done, kPiece));
          buffer.resize(8 + done + piece);
          got = source_.Read(buffer.data() + 8 + done, piece);
          offset_ += got;
          done += got;
          if (got < piece) return kLoadReadFailed;
        }
      } catch (const std::bad_alloc&) {
        return kLoadOutOfMemory;
      }
      return kLoadOk;
    }
  }

 private:
  FileSource& source_;
  uint64_t offset_ = 0;
};

// One event of a track chunk as the walker found it.
struct Event {
  size_t deltaPosition = 0;  // where its delta time starts in the chunk buffer
  uint8_t status = 0;        // the full status byte (running status applied)
  uint8_t data1 = 0;
  uint8_t data2 = 0;
  uint8_t metaType = 0;
  size_t dataPosition = 0;  // meta and SysEx payload
  size_t dataLength = 0;

  bool IsChannel() const { return status >= 0x80 && status < 0xF0; }
  std::string_view Text(const std::vector<uint8_t>& buffer) const {
    return {reinterpret_cast<const char*>(buffer.data() + dataPosition), dataLength};
  }
};

// Walks the events of one chunk buffer, keeping the pass state.
class TrackWalker {
 public:
  explicit TrackWalker(const std::vector<uint8_t>& buffer) : buffer_(buffer) {}

  enum Step { kEvent, kEnd };

  // The next event, or kEnd at End-of-Track, at the end of the chunk, or where the chunk ends
  // inside an event. Throws LoadFailure(4) for a data byte without running status and for a data
  // byte of 0x80 or above inside a channel event.
  Step Next(Event& e) {
    if (sawEndOfTrack_ || position_ >= buffer_.size()) return kEnd;
    e = Event{};
    e.deltaPosition = position_;
    uint64_t delta = 0;
    if (!ReadVariableLength(delta)) return Truncated();
    clicks_ = std::min<int64_t>(clicks_ + static_cast<int64_t>(delta), int64_t{1} << 40);
    if (position_ >= buffer_.size()) return Truncated();
    uint8_t byte = buffer_[position_];
    if (byte >= 0x80) {
      ++position_;
      if (byte < 0xF0) runningStatus_ = byte;
      e.status = byte;
    } else {
      if (runningStatus_ == 0) throw LoadFailure{kLoadBadFormat};
      e.status = runningStatus_;
    }

    if (e.IsChannel()) {
      const int count = ((e.status & 0xF0) == 0xC0 || (e.status & 0xF0) == 0xD0) ? 1 : 2;
      if (buffer_.size() - position_ < static_cast<size_t>(count)) return Truncated();
      e.data1 = buffer_[position_++];
      if (count == 2) e.data2 = buffer_[position_++];
      // Data bytes index 128-entry tables (controllers, patch lists).
      if (e.data1 >= 0x80 || e.data2 >= 0x80) throw LoadFailure{kLoadBadFormat};
    } else if (e.status == 0xF0 || e.status == 0xF7) {
      if (!ReadPayload(e)) return Truncated();
    } else if (e.status == 0xFF) {
      if (position_ >= buffer_.size()) return Truncated();
      e.metaType = buffer_[position_++];
      if (!ReadPayload(e)) return Truncated();
      if (e.metaType == 0x2F) {
        sawEndOfTrack_ = true;
        return kEvent;
      }
    } else if (e.status == 0xF1 || e.status == 0xF3 || e.status == 0xF2) {
      const size_t skip = e.status == 0xF2 ? 2 : 1;
      if (buffer_.size() - position_ < skip) return Truncated();
      position_ += skip;
    }
    maxClicks_ = std::max(maxClicks_, clicks_);
    return kEvent;
  }

  // Whether the pass ended on End-of-Track with nothing after it.
  bool EndedProperly() const { return sawEndOfTrack_ && position_ == buffer_.size(); }
  int64_t clicks() const { return clicks_; }
  int64_t maxClicks() const { return maxClicks_; }

 private:
  bool ReadVariableLength(uint64_t& value) {
    return ::ReadVariableLength(buffer_.data(), buffer_.size(), position_, value);
  }

  // A meta or SysEx length, which may not reach past the chunk.
  bool ReadPayload(Event& e) {
    uint64_t length = 0;
    if (!ReadVariableLength(length)) return false;
    if (length > buffer_.size() - position_) return false;
    e.dataPosition = position_;
    e.dataLength = static_cast<size_t>(length);
    position_ += e.dataLength;
    return true;
  }

  Step Truncated() {
    position_ = buffer_.size() + 1;  // never "properly ended"
    return kEnd;
  }

  const std::vector<uint8_t>& buffer_;
  size_t position_ = 8;
  int64_t clicks_ = 0;
  uint8_t runningStatus_ = 0;
  int64_t maxClicks_ = 0;
  bool sawEndOfTrack_ = false;
};

std::string NameFrom(std::string_view text) {
  text = text.substr(0, std::min(text.size(), kNameLimit));
  // A zero byte ends the name, as it would a zero-terminated string.
  return std::string(text.substr(0, text.find('\0')));
}

// The SysEx payload without a closing 0xF7 of its own (the packet adds one).
std::string_view SysExPayload(const std::vector<uint8_t>& buffer, const Event& e) {
  size_t length = e.dataLength;
  if (length > 0 && buffer[e.dataPosition + length - 1] == 0xF7) --length;
  return {reinterpret_cast<const char*>(buffer.data() + e.dataPosition), length};
}

// Whether the file ended this SysEx payload with its own 0xF7.
bool ClosesSysEx(const std::vector<uint8_t>& buffer, const Event& e) {
  return e.dataLength > 0 && buffer[e.dataPosition + e.dataLength - 1] == 0xF7;
}

// `closed` tells, for the last packet read, whether the file closed it itself.
void ReadSysEx(Piece& piece, const std::vector<uint8_t>& buffer, const Event& e, int64_t clicks,
               bool& closed) {
  const std::string_view payload = SysExPayload(buffer, e);
  SysExPacket packet;
  packet.time = StoredClicks(clicks);
  packet.theData.reserve(payload.size() + 2);
  packet.theData.push_back(0xF0);
  packet.theData.insert(packet.theData.end(), payload.begin(), payload.end());
  packet.theData.push_back(0xF7);
  piece.sysExTrackHandle.push_back(std::move(packet));
  closed = ClosesSysEx(buffer, e);
}

void ReadSysExContinuation(Piece& piece, const std::vector<uint8_t>& buffer, const Event& e, bool& closed) {
  if (piece.sysExTrackHandle.empty()) throw LoadFailure{kLoadBadFormat};
  std::vector<uint8_t>& data = piece.sysExTrackHandle.back().theData;
  const std::string_view payload = SysExPayload(buffer, e);
  // The next part of a packet the file left open takes the place of the 0xF7 the packet was given.
  // After a packet the file closed itself, the bytes are an escape: they follow that 0xF7, so the
  // message before them stays whole (a reset stays recognisable).
  if (!closed && !data.empty() && data.back() == 0xF7) data.pop_back();
  data.insert(data.end(), payload.begin(), payload.end());
  data.push_back(0xF7);
  closed = ClosesSysEx(buffer, e);
}

class Reader {
 public:
  Reader(const FileSpec& fileSpec, FileSource& source, const ProceedQuestion& askProceed)
      : fileSpec_(fileSpec), source_(source), chunks_(source), askProceed_(askProceed) {}

  LoadResult Run(std::unique_ptr<Piece>& result) {
    LoadResult outcome;
    try {
      outcome.code = Load();
    } catch (const LoadFailure& failure) {
      outcome.code = failure.code;
    } catch (const std::bad_alloc&) {
      outcome.code = kLoadOutOfMemory;
    }
    outcome.askedProceed = asked_;
    outcome.format = format_;
    source_.Close();
    if (outcome.code == kLoadOk) {
      result = std::move(piece_);
    } else {
      // A piece that never loaded has nothing to conclude.
      if (piece_) piece_->sendConcludingMidi = false;
      DisposePiece(piece_);
    }
    return outcome;
  }

 private:
  // The "Proceed?" question, at most once per load; No (or nobody to ask) ends the load with code 5.
  // A broken track is logged even once the question is answered; the conductor's second pass over
  // the same bytes is not.
  void CheckEnd(bool endedProperly, const std::string& logLine, bool logWhenAnswered = false) {
    if (endedProperly) return;
    if (answered_) {
      if (logWhenAnswered) LOG(logLine.c_str());
      return;
    }
    LOG(logLine.c_str());
    asked_ = answered_ = true;
    if (!askProceed_ || !askProceed_(kProceedQuestionText)) throw LoadFailure{kLoadUserCancelled};
  }

  int Load() {
    if (!source_.Open(fileSpec_.path)) return kLoadCannotOpen;
    uint64_t chunkOffset = 0;
    if (int code = chunks_.ReadChunk(true, buffer_, chunkOffset)) return code;
    if (std::memcmp(buffer_.data(), "MThd", 4) != 0 || buffer_.size() != 14) return kLoadBadFormat;
    format_ = BigEndian16(&buffer_[8]);
    chunkCount_ = BigEndian16(&buffer_[10]);
    const uint16_t division = BigEndian16(&buffer_[12]);
    if (format_ != 0 && format_ != 1) return kLoadWrongType;
    LOGf("Loading %s, type %d, %d tracks", fileSpec_.path.c_str(), format_, chunkCount_);
    // A time-code division (top bit set) or 0 cannot be turned into clock time; a header without
    // a track chunk, or with more than numberOfTracks can count, is not a usable file.
    if (division == 0 || (division & 0x8000) || chunkCount_ == 0 || chunkCount_ > INT16_MAX)
      return kLoadBadFormat;
    const int fileTracks = format_ == 1 ? chunkCount_ - 1 : 16;
    piece_ = NewEmptyPiece(fileTracks);
    if (!piece_) return kLoadOutOfMemory;
    Piece& piece = *piece_;
    piece.fileSpec = fileSpec_;
    piece.division = static_cast<int16_t>(division);

    if (int code = chunks_.ReadChunk(false, conductor_, conductorOffset_)) return code;
    if (std::memcmp(conductor_.data(), "MTrk", 4) != 0) return kLoadBadFormat;

    PreliminaryPass(piece);
    PlaceConductorNotesTrack(piece);

    // Settings.
    DefaultFileSettings(piece);
    yamahaFlag_ = piece.yamahaChannel[0] >= 0 || piece.yamahaChannel[1] >= 0;
    if (!state_.fileHasSVRSettings) {
      vornLoaded_ = LoadVornFileSettings(piece);
    } else if (!piece.VornFileSettingsHandle.empty()) {
      LOG("Vorn settings ignored because there are SVR settings and/or markers in the file");
      piece.VornFileSettingsHandle.clear();
      piece.VornFileSettingsHandle.shrink_to_fit();
    }
    if (vornLoaded_) yamahaFlag_ = false;
    state_.channelFixed.assign(static_cast<size_t>(piece.numberOfTracks), vornLoaded_);
    if (conductorNotes_ > 0) LOGf("Saw %d notes", conductorNotes_);
    LOG("Now the real pass over the conductor track");
    for (size_t i = 0; i < 4; ++i) state_.pointClicks[i].reserve(pointCounts_[i]);
    state_.markerTail = &piece.markerList;

    RealConductorPass(piece);
    AfterConductor(piece);
    ReadTracks(piece);
    piece.firstNoteTime = firstNoteTime_ == INT32_MAX ? 0 : firstNoteTime_;
    SortSysEx(piece);
    ChooseDefaultNaming(piece);
    trackMap_ = TrackMap(piece);
    if (int code = ChooseDisplayTracks(piece, state_.givenTracks, vornLoaded_, yamahaFlag_, trackMap_))
      return code;
    MoveVornTrackSettings(piece);
    MapMarkerTracks(piece);
    if (int code = BuildBeatGrid(piece, lastNoteOnTime_)) return code;
    return FinishLoadedPiece(piece);
  }

  std::string EndProblemLine() const {
    return std::string(format_ == 0 ? "File" : "Conductor track") +
           " is missing EndOfTrack event or has additional data after the end";
  }

  void PreliminaryPass(Piece& piece) {
    LOG("Preliminary pass over conductor track to pick up Vorn settings and markers");
    TrackWalker walker(conductor_);
    Event e;
    bool sawName = false;
    while (walker.Next(e) == TrackWalker::kEvent) {
      if (e.IsChannel()) {
        if ((e.status & 0xF0) == 0x90 && e.data2 > 0) ++conductorNotes_;
        continue;
      }
      if (e.status != 0xFF) continue;
      const std::string_view text = e.Text(conductor_);
      if (e.metaType == 0x03 && !sawName) {
        sawName = true;
        piece.sequenceNameHandle = NameFrom(text);
      } else if (e.metaType == 0x06) {
        if (text.substr(0, kMarkerPrefix.size()) == kMarkerPrefix) {
          fileHasSvrEvents_ = true;
          int list = PointListOfMarkerKind(LookUpMarkerKind(text.substr(kMarkerPrefix.size())));
          if (list >= 0) ++pointCounts_[list];
        } else if (text.substr(0, kSettingPrefix.size()) == kSettingPrefix) {
          fileHasSvrEvents_ = true;
          state_.fileHasSVRSettings = true;
        }
      } else if (e.metaType == 0x7F) {
        const uint8_t* data = conductor_.data() + e.dataPosition;
        if (e.dataLength >= kVornPrefix.size() && std::equal(kVornPrefix.begin(), kVornPrefix.end(), data)) {
          if (piece.VornFileSettingsHandle.empty()) {
            piece.VornFileSettingsHandle.assign(data + kVornPrefix.size(), data + e.dataLength);
            piece.VornFileSettingsOffset = static_cast<int32_t>(
                std::min<uint64_t>(conductorOffset_ + e.dataPosition + kVornPrefix.size(), INT32_MAX));
            const std::vector<uint8_t>& block = piece.VornFileSettingsHandle;
            const uint32_t version = block.size() >= 4 ? BigEndian32(block.data()) : 0;
            const uint32_t length = block.size() >= 8 ? BigEndian32(block.data() + 4) : 0;
            LOGf("Vorn Settings, len = %d, version = 0x%x, length = %d", static_cast<int>(block.size()),
                 version, static_cast<int>(length));
          }
        } else if (e.dataLength == 5 && data[0] == 0x43 && data[1] == 0x7B && data[2] == 0x0C &&
                   piece.yamahaChannel[0] < 0 && piece.yamahaChannel[1] < 0) {
          const int first = data[3] - 1;
          const int second = data[4] - 1;
          if (first >= 0 && first <= 15) piece.yamahaChannel[0] = static_cast<int16_t>(first);
          if (second >= 0 && second <= 15) piece.yamahaChannel[1] = static_cast<int16_t>(second);
        }
      }
    }
    CheckEnd(walker.EndedProperly(), EndProblemLine());
  }

  // The notes of a format 1 file's first chunk form a track of their own: first when the file
  // carries none of the program's own data, else last, so that track numbers stored in the file
  // keep their meaning.
  void PlaceConductorNotesTrack(Piece& piece) {
    if (format_ != 1 || conductorNotes_ == 0) return;
    conductorTrackFirst_ = !fileHasSvrEvents_ && piece.VornFileSettingsHandle.empty();
    const int tracks = piece.numberOfTracks + 1;
    std::unique_ptr<Piece> larger = NewEmptyPiece(tracks);
    if (!larger) throw LoadFailure{kLoadOutOfMemory};
    piece.trackDataHandle = std::move(larger->trackDataHandle);
    piece.numberOfTracks = static_cast<int16_t>(tracks);
    conductorTrack_ = conductorTrackFirst_ ? 0 : tracks - 1;
  }

  void RealConductorPass(Piece& piece) {
    TrackWalker walker(conductor_);
    Event e;
    bool sawKey = false;
    while (walker.Next(e) == TrackWalker::kEvent) {
      const int32_t clicks = StoredClicks(walker.clicks());
      if (e.IsChannel()) continue;
      if (e.status == 0xF0) {
        ReadSysEx(piece, conductor_, e, walker.clicks(), lastSysExClosed_);
        continue;
      }
      if (e.status == 0xF7) {
        ReadSysExContinuation(piece, conductor_, e, lastSysExClosed_);
        continue;
      }
      if (e.status != 0xFF) continue;
      const uint8_t* data = conductor_.data() + e.dataPosition;
      switch (e.metaType) {
        case 0x06: {
          const std::string_view text = e.Text(conductor_);
          if (text.substr(0, kMarkerPrefix.size()) == kMarkerPrefix)
            ApplyMarkerEvent(state_, clicks, text.substr(kMarkerPrefix.size()));
          else if (text.substr(0, kSettingPrefix.size()) == kSettingPrefix)
            ApplySettingEvent(piece, state_, clicks, text.substr(kSettingPrefix.size()));
          break;
        }
        case 0x2F:
          piece.conductorEndOfTrackOffset =
              static_cast<int32_t>(std::min<uint64_t>(conductorOffset_ + e.deltaPosition, INT32_MAX));
          break;
        case 0x51: {
          // A tempo of 0 would stop the clock; fewer than 3 bytes is not a tempo.
          uint64_t value = 0;
          for (size_t i = 0; i < e.dataLength && i < 5; ++i) value = (value << 8) | data[i];
          if (e.dataLength < 3 || e.dataLength > 4 || value == 0 || value > INT32_MAX) {
            LOGf("%d: Invalid tempo event ignored", clicks);
            break;
          }
          AddTempoEvent(piece.temposHandle, clicks, static_cast<int32_t>(value), piece.division);
          break;
        }
        case 0x58: {
          if (e.dataLength < 2) {
            LOGf("%d: Invalid meter event ignored", clicks);
            break;
          }
          MeterEntry meter;
          meter.clicks = clicks;
          meter.numerator = data[0];
          meter.denominatorPower = data[1];
          meter.clocksPerClick = e.dataLength > 2 ? data[2] : 0;
          meter.thirtySecondsPerQuarter = e.dataLength > 3 ? data[3] : 0;
          piece.metersHandle.push_back(meter);
          break;
        }
        case 0x59: {
          if (e.dataLength < 2) {
            LOGf("%d: Invalid key signature ignored", clicks);
            break;
          }
          const auto sharpsFlats = static_cast<int8_t>(data[0]);
          if (sharpsFlats < -7 || sharpsFlats > 7) {
            LOGf("%d: Invalid key signature ignored: %d", clicks, sharpsFlats);
            break;
          }
          const bool minor = data[1] != 0;
          piece.keySignatureHandle.push_back({clicks, sharpsFlats, minor, clicks});
          if (!sawKey) piece.fileKeySignature = static_cast<int16_t>(sharpsFlats + (minor ? 15 : 0));
          sawKey = true;
          break;
        }
        default:
          break;
      }
    }
    maxClicks_ = walker.maxClicks();
    CheckEnd(walker.EndedProperly(), EndProblemLine());
  }

  void AfterConductor(Piece& piece) {
    piece.temposHandle.push_back({INT32_MAX, -1, 0});
    MeterEntry sentinel;
    sentinel.clicks = INT32_MAX;
    piece.metersHandle.push_back(sentinel);
    piece.endTime = ClickCountToMilliseconds(maxClicks_, piece.temposHandle, piece.division);

    std::vector<int32_t>* originals[4] = {
        &piece.originalWaitForPointsHandle, &piece.originalRehearsalPointsHandle,
        &piece.originalSpecialSignalPointsHandle, &piece.originalRestoreTempoPointsHandle};
    const char* replacedLines[4] = {
        nullptr,
        "Rehearsal Points from Vorn settings ignored because there are SVR Rehearsal points in the file",
        "Special Signal Points from Vorn settings ignored because there are SVR Special Signal points in the "
        "file",
        "Restore Tempo Points from Vorn settings ignored because there are SVR Restore Tempo points in the "
        "file"};
    for (size_t i = 0; i < 4; ++i) {
      std::vector<int32_t>& clicks = state_.pointClicks[i];
      if (clicks.empty()) continue;
      if (!originals[i]->empty() && replacedLines[i]) LOG(replacedLines[i]);
      MillisecondsCursor toMs(piece.temposHandle, piece.division);
      for (int32_t& time : clicks) time = toMs(time);
      *originals[i] = std::move(clicks);
    }
    MillisecondsCursor markersToMs(piece.temposHandle, piece.division);
    for (SVRMarker* m = piece.markerList.get(); m; m = m->next.get())
      m->time = m->unquantizedTime = markersToMs(m->time);
    LOGf("Other tracks, type=%d, nTracks=%d/%d", format_, chunkCount_, piece.numberOfTracks);
  }

  void ReadTracks(Piece& piece) {
    if (format_ == 0) {
      ReadTrack(piece, kEveryChannel, conductor_, true);
      return;
    }
    if (conductorTrack_ >= 0 && conductorTrackFirst_) ReadTrack(piece, conductorTrack_, conductor_, true);
    const int first = conductorTrack_ == 0 ? 1 : 0;
    const int fileTracks = chunkCount_ - 1;
    for (int j = 0; j < fileTracks; ++j) {
      uint64_t offset = 0;
      if (int code = chunks_.ReadChunk(false, buffer_, offset)) throw LoadFailure{code};
      if (std::memcmp(buffer_.data(), "MTrk", 4) != 0) throw LoadFailure{kLoadBadFormat};
      ReadTrack(piece, first + j, buffer_, false);
    }
    if (conductorTrack_ >= 0 && !conductorTrackFirst_) ReadTrack(piece, conductorTrack_, conductor_, true);
    conductor_.clear();
    conductor_.shrink_to_fit();
  }

  // The track argument of a format 0 file's pass: each channel's events go to the track of that
  // channel, all sixteen in one walk over the chunk.
  static constexpr int kEveryChannel = -1;

  // One pass over a chunk, filling track m (or, with kEveryChannel, the sixteen channel tracks).
  // `conductorChunk`: the buffer is the first chunk, whose SysEx was read already and whose end was
  // checked already (format 0, or the notes of a format 1 conductor chunk).
  void ReadTrack(Piece& piece, int m, const std::vector<uint8_t>& buffer, bool conductorChunk) {
    const bool byChannel = m == kEveryChannel;
    TrackWalker walker(buffer);
    MillisecondsCursor toMs(piece.temposHandle, piece.division);
    Event e;
    // The bank select in force: one per channel in a format 0 file, else the first for the track.
    std::array<uint8_t, 16> bankMSB{};
    std::array<uint8_t, 16> bankLSB{};
    bool sawName = false;
    bool channelSet = m >= 0 && m < static_cast<int>(state_.channelFixed.size()) && state_.channelFixed[m];
    while (walker.Next(e) == TrackWalker::kEvent) {
      if (e.IsChannel()) {
        const int channel = e.status & 0x0F;
        const size_t bank = byChannel ? static_cast<size_t>(channel) : 0;
        TrackData& track = piece.trackDataHandle[static_cast<size_t>(byChannel ? channel : m)];
        if (!byChannel && !channelSet) {
          track.fileChannel = track.channel = static_cast<int16_t>(channel);
          channelSet = true;
        }
        MidiEvent event;
        event.time = toMs(walker.clicks());
        event.status = e.status & 0xF0;
        event.data1 = e.data1;
        event.data2 = e.data2;
        track.midiDataHandle.push_back(event);
        piece.endTime = std::max(piece.endTime, event.time);
        switch (GetStatusType(event)) {
          case 0x90:
            track.hasNoNotes = false;
            firstNoteTime_ = std::min(firstNoteTime_, event.time);
            lastNoteOnTime_ = std::max(lastNoteOnTime_, event.time);
            break;
          case 0x80:
            lastNoteOffTime_ = std::max(lastNoteOffTime_, event.time);
            break;
          case 0xB0:
            track.controllerValue[event.data1] = event.data2;
            break;
          default:
            break;
        }
        if (track.initialProgram == 255) {
          if (event.status == 0xC0) {
            track.initialProgram = event.data1;
            track.initialBankMSB = bankMSB[bank];
            track.initialBankLSB = bankLSB[bank];
          } else if (event.status == 0xB0 && event.data1 == 0) {
            bankMSB[bank] = event.data2;
          } else if (event.status == 0xB0 && event.data1 == 32) {
            bankLSB[bank] = event.data2;
          }
        }
        continue;
      }
      if (e.status == 0xF0 || e.status == 0xF7) {
        if (conductorChunk) continue;
        if (e.status == 0xF0)
          ReadSysEx(piece, buffer, e, walker.clicks(), lastSysExClosed_);
        else
          ReadSysExContinuation(piece, buffer, e, lastSysExClosed_);
        continue;
      }
      // The first chunk's name is the sequence name, not its notes' track name.
      if (e.status == 0xFF && e.metaType == 0x03 && !conductorChunk && !sawName) {
        sawName = true;
        piece.trackDataHandle[static_cast<size_t>(m)].trackNameHandle = NameFrom(e.Text(buffer));
      }
    }
    // Each broken track is logged, also once the question was answered for an earlier one.
    if (!conductorChunk)
      CheckEnd(walker.EndedProperly(),
               "Track " + std::to_string(m + 1) +
                   " is missing EndOfTrack event or has additional data after the end",
               true);
    for (int t = byChannel ? 0 : m; t <= (byChannel ? 15 : m); ++t)
      piece.trackDataHandle[static_cast<size_t>(t)].midiDataHandle.shrink_to_fit();
    piece.endTime = std::max(piece.endTime, toMs(walker.maxClicks()));
  }

  void SortSysEx(Piece& piece) {
    std::vector<SysExPacket>& packets = piece.sysExTrackHandle;
    std::stable_sort(packets.begin(), packets.end(),
                     [](const SysExPacket& a, const SysExPacket& b) { return a.time < b.time; });
    const auto count = static_cast<int32_t>(packets.size());
    piece.firstMusicalSysEx = piece.firstConcludingSysEx = count;
    // Without notes there is no first note; nothing then counts as set-up data.
    const int32_t firstNote = firstNoteTime_ == INT32_MAX ? -1 : firstNoteTime_;
    // A note that never ends still sounds until its note-on at the least.
    const int32_t lastNoteOff = std::max(lastNoteOffTime_, lastNoteOnTime_);
    bool comparing = true;
    MillisecondsCursor toMs(piece.temposHandle, piece.division);
    struct Reset {
      const uint8_t* bytes;
      size_t length;
      bool Piece::*flag;
    };
    static constexpr uint8_t gm[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    static constexpr uint8_t gm2[] = {0xF0, 0x7E, 0x7F, 0x09, 0x03, 0xF7};
    static constexpr uint8_t gs[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
    static constexpr uint8_t xg[] = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
    const Reset resets[] = {{gm, sizeof gm, &Piece::sawGMReset},
                            {gm2, sizeof gm2, &Piece::sawGM2Reset},
                            {gs, sizeof gs, &Piece::sawGSReset},
                            {xg, sizeof xg, &Piece::sawXGReset}};
    for (int32_t i = 0; i < count; ++i) {
      SysExPacket& packet = packets[i];
      packet.time = toMs(packet.time);
      if (comparing) {
        for (const Reset& reset : resets)
          if (packet.theData.size() >= reset.length &&
              std::equal(reset.bytes, reset.bytes + reset.length, packet.theData.begin()))
            piece.*reset.flag = true;
        if (packet.time > firstNote) {
          comparing = false;
          piece.firstMusicalSysEx = i;
        }
      }
      if (packet.time > lastNoteOff && piece.firstConcludingSysEx == count) piece.firstConcludingSysEx = i;
    }
    if (count > 0) piece.endTime = std::max(piece.endTime, packets.back().time);
    std::string names;
    for (auto [flag, name] : {std::pair{piece.sawGMReset, "GM"}, std::pair{piece.sawGM2Reset, "GM2"},
                              std::pair{piece.sawGSReset, "GS"}, std::pair{piece.sawXGReset, "XG"}})
      if (flag) names += (names.empty() ? "" : ", ") + std::string(name);
    if (!names.empty()) LOGf("Patch resets seen: %s", names.c_str());
  }

  void ChooseDefaultNaming(Piece& piece) {
    int16_t& type = piece.trackDefaultNameType;
    if (type == -1) {
      bool anyName = false;
      for (int i = 0; i < piece.numberOfTracks; ++i)
        anyName |= !piece.trackDataHandle[i].trackNameHandle.empty();
      type = anyName ? 0 : piece.sawXGReset ? 2 : piece.sawGSReset ? 3 : piece.sawGM2Reset ? 4 : 1;
    } else if ((type == 2 && !piece.sawXGReset) || (type == 3 && !piece.sawGSReset) ||
               (type == 4 && !piece.sawGM2Reset)) {
      type = 1;
    }
  }

  // The legacy block's per-track values are in non-empty numbering: move them to the real tracks.
  void MoveVornTrackSettings(Piece& piece) {
    if (!vornLoaded_) return;
    for (int k = piece.numberOfTracks - 1; k >= 0; --k) {
      const int t = trackMap_[static_cast<size_t>(k)];
      if (t < 0 || t == k) continue;
      TrackData& from = piece.trackDataHandle[k];
      TrackData& to = piece.trackDataHandle[t];
      to.volume = from.volume;
      to.channel = from.channel;
      to.fileChannel = from.fileChannel;
      to.play = from.play;
      to.nameToUse = from.nameToUse;
      to.customNameHandle = std::move(from.customNameHandle);
      from.customNameHandle.clear();
      from.volume = 256;
      from.channel = from.fileChannel = static_cast<int16_t>(k % 16);
      from.play = true;
      from.nameToUse = 0;
    }
    for (int i = 0; i < piece.numberOfTracks; ++i)
      if (piece.trackDataHandle[i].midiDataHandle.empty()) piece.trackDataHandle[i].play = false;
  }

  // Marker track arguments count non-empty tracks; a value outside the map names no track.
  void MapMarkerTracks(Piece& piece) {
    for (SVRMarker* m = piece.markerList.get(); m; m = m->next.get()) {
      for (size_t i = 0; i < 2 && i < m->args.size(); ++i) {
        if (m->args[i] < 0) continue;
        m->args[i] = static_cast<size_t>(m->args[i]) < trackMap_.size() ? trackMap_[m->args[i]] : -1;
      }
    }
  }

  const FileSpec& fileSpec_;
  FileSource& source_;
  ChunkSource chunks_;
  const ProceedQuestion& askProceed_;
  std::unique_ptr<Piece> piece_;
  std::vector<uint8_t> buffer_;
  std::vector<uint8_t> conductor_;
  uint64_t conductorOffset_ = 0;
  int format_ = -1;
  int chunkCount_ = 0;
  bool asked_ = false;
  bool answered_ = false;
  bool lastSysExClosed_ = false;  // the last SysEx packet read ended with the file's own 0xF7
  LoadState state_;
  bool fileHasSvrEvents_ = false;
  bool vornLoaded_ = false;
  bool yamahaFlag_ = false;
  int conductorNotes_ = 0;
  int conductorTrack_ = -1;  // the track the first chunk's notes form (format 1), or -1
  bool conductorTrackFirst_ = false;
  std::array<size_t, 4> pointCounts_{};
  int64_t maxClicks_ = 0;
  int32_t firstNoteTime_ = INT32_MAX;
  int32_t lastNoteOffTime_ = 0;
  int32_t lastNoteOnTime_ = -1;
  std::vector<int> trackMap_;
};

}  // namespace

LoadResult LoadStandardMidiFile(const FileSpec& fileSpec, std::unique_ptr<Piece>& piece, FileSource& source,
                                const ProceedQuestion& askProceed) {
  piece.reset();
  Reader reader(fileSpec, source, askProceed);
  return reader.Run(piece);
}

LoadResult LoadStandardMidiFile(const FileSpec& fileSpec, std::unique_ptr<Piece>& piece,
                                const ProceedQuestion& askProceed) {
  DiskFileSource source;
  return LoadStandardMidiFile(fileSpec, piece, source, askProceed);
}
