// The tests' one piece builder: tracks of (time, status, data1, data2) events, the beat grid, SysEx,
// meters and markers, built directly.
//
// Two starting points. PieceBuilder(tracks) makes what playback tests want: track t on channel t, an
// explicit beat grid (beats(), else one beat every 500 ms), the end where end() or the last event
// puts it, note-offs as 0x80. PieceBuilder::AsLoaded(tracks) makes a piece as the reader leaves one
// (the file's default settings, division 480 at 120 quarters a minute, so a quarter-note beat is
// 500 ms; one displayed and followed track): note-offs are note-ons of velocity 0 as files store
// them, meters are in clicks and the beat grid is built the way the loader builds it.
#pragma once

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "piece/Piece.h"
#include "piece/TempoMap.h"

class PieceBuilder {
 public:
  explicit PieceBuilder(int tracks) : piece_(NewEmptyPiece(tracks)) {
    piece_->endTime = 0;
    piece_->division = 480;
    for (int t = 0; t <= tracks; ++t) piece_->trackDataHandle[t].channel = static_cast<int16_t>(t);
  }
  static PieceBuilder AsLoaded(int tracks = 2) {
    PieceBuilder b(std::unique_ptr<Piece>(NewEmptyPiece(tracks)));
    DefaultFileSettings(*b.piece_);
    b.piece_->division = 480;
    b.piece_->sendConcludingMidi = false;
    b.piece_->displayTrack = {0, -1};
    b.piece_->followTrack = {0, -1};
    b.asLoaded_ = true;
    return b;
  }

  // A channel event. status is the full status byte, but only its kind counts: the track's channel
  // decides, as in the program.
  PieceBuilder& event(int track, int32_t time, int status, int data1, int data2 = 0) {
    MidiEvent e;
    e.time = time;
    e.status = static_cast<uint8_t>(status & 0xF0);
    e.data1 = static_cast<uint8_t>(data1);
    e.data2 = static_cast<uint8_t>(data2);
    piece_->trackDataHandle[static_cast<size_t>(track)].midiDataHandle.push_back(e);
    if (!asLoaded_) {
      piece_->trackDataHandle[static_cast<size_t>(track)].hasNoNotes = false;
      grow(time);
    }
    return *this;
  }
  // A note from `on` to `off` (AsLoaded: off < 0 leaves the note without its note-off).
  PieceBuilder& note(int track, int32_t on, int32_t off, int key, int velocity = 64) {
    event(track, on, 0x90, key, velocity);
    if (!asLoaded_) return event(track, off, 0x80, key, 64);
    if (off >= 0) event(track, off, 0x90, key, 0);
    return *this;
  }
  PieceBuilder& channel(int track, int channel) {
    piece_->trackDataHandle[track].channel = static_cast<int16_t>(channel);
    return *this;
  }
  // Beats every `beatMs` from 0 through `endMs`, `beatsPerBar` to a bar, quarter-note beats.
  PieceBuilder& beats(int32_t beatMs, int32_t endMs, int beatsPerBar = 4) {
    piece_->clickTrackHandle.clear();
    for (int32_t i = 0; i * beatMs <= endMs; ++i) {
      ClickEntry c;
      c.time = i * beatMs;
      c.bar = static_cast<int16_t>(i / beatsPerBar + 1);
      c.beat = static_cast<int16_t>(i % beatsPerBar + 1);
      c.sixteenths = i * 4;
      piece_->clickTrackHandle.push_back(c);
    }
    grow(endMs);
    return *this;
  }
  PieceBuilder& sysex(int32_t time, std::vector<uint8_t> bytes, bool setUp = false) {
    piece_->sysExTrackHandle.push_back(SysExPacket{time, std::move(bytes)});
    if (setUp) piece_->firstMusicalSysEx = static_cast<int32_t>(piece_->sysExTrackHandle.size());
    piece_->firstConcludingSysEx = static_cast<int32_t>(piece_->sysExTrackHandle.size());
    return *this;
  }
  // The end of the piece (AsLoaded: at least there; the last event may lie later).
  PieceBuilder& end(int32_t endTime) {
    if (asLoaded_)
      endAt_ = endTime;
    else
      piece_->endTime = endTime;
    return *this;
  }
  // AsLoaded: a meter from `clicks` on.
  PieceBuilder& meter(int32_t clicks, int numerator, int denominatorPower) {
    MeterEntry meter;
    meter.clicks = clicks;
    meter.numerator = static_cast<uint8_t>(numerator);
    meter.denominatorPower = static_cast<uint8_t>(denominatorPower);
    meters_.push_back(meter);
    return *this;
  }
  // A marker at the end of the list, as the reader appends them in file order.
  PieceBuilder& marker(int32_t time, int32_t endTime, int32_t kind, std::vector<int32_t> args) {
    auto node = std::make_unique<SVRMarker>();
    node->time = node->unquantizedTime = time;
    node->endTime = endTime;
    node->kind = kind;
    node->args = std::move(args);
    std::unique_ptr<SVRMarker>* link = &piece_->markerList;
    while (*link) link = &(*link)->next;
    *link = std::move(node);
    return *this;
  }
  // The displayed (and followed) tracks.
  PieceBuilder& display(int32_t d0, int32_t d1) {
    piece_->displayTrack = {d0, d1};
    piece_->followTrack = {d0, d1};
    return *this;
  }

  Piece& operator*() { return *piece_; }
  Piece* operator->() { return piece_.get(); }

  std::unique_ptr<Piece> build() {
    for (auto& track : piece_->trackDataHandle) {
      std::stable_sort(track.midiDataHandle.begin(), track.midiDataHandle.end(),
                       [](const MidiEvent& a, const MidiEvent& b) { return a.time < b.time; });
    }
    if (asLoaded_) return buildAsLoaded();
    if (piece_->clickTrackHandle.empty()) beats(500, piece_->endTime);
    return std::move(piece_);
  }

 private:
  explicit PieceBuilder(std::unique_ptr<Piece> piece) : piece_(std::move(piece)) {}
  void grow(int32_t time) {
    if (time > piece_->endTime) piece_->endTime = time;
  }
  std::unique_ptr<Piece> buildAsLoaded() {
    Piece& piece = *piece_;
    int32_t end = endAt_;
    int32_t lastNoteOn = -1;
    for (TrackData& track : piece.trackDataHandle) {
      for (const MidiEvent& event : track.midiDataHandle) {
        end = std::max(end, event.time);
        if (GetStatusType(event) == 0x90) {
          track.hasNoNotes = false;
          lastNoteOn = std::max(lastNoteOn, event.time);
        }
      }
    }
    piece.temposHandle.clear();
    TempoEntry sentinel;
    sentinel.clicks = INT32_MAX;
    sentinel.usecs = -1;
    piece.temposHandle.push_back(sentinel);
    piece.metersHandle = meters_;
    MeterEntry meterSentinel;
    meterSentinel.clicks = INT32_MAX;
    piece.metersHandle.push_back(meterSentinel);
    for (MeterEntry& meter : piece.metersHandle) {
      if (meter.clicks != INT32_MAX)
        meter.time = ClickCountToMilliseconds(meter.clicks, piece.temposHandle, 480);
    }
    piece.endTime = end;
    BuildBeatGrid(piece, lastNoteOn);
    return std::move(piece_);
  }

  std::unique_ptr<Piece> piece_;
  bool asLoaded_ = false;
  std::vector<MeterEntry> meters_;
  int32_t endAt_ = 0;
};

// Marker nodes in list order, for comparing whole lists.
inline std::vector<const SVRMarker*> MarkerNodes(const Piece& piece) {
  std::vector<const SVRMarker*> nodes;
  for (const SVRMarker* m = piece.markerList.get(); m; m = m->next.get()) nodes.push_back(m);
  return nodes;
}
