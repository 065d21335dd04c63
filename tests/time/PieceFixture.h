// Builds small pieces for the musical-time, marker and staff-note tests: tracks of notes in ms,
// meters in clicks (division 480, 120 quarters per minute: a quarter-note beat is 500 ms) and
// markers in list order, with the beat grid built the way the loader builds it.
#pragma once

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "piece/Piece.h"
#include "piece/TempoMap.h"

// The chained calls gather events and markers in the piece and meters and the end in members;
// Build() then sorts, converts and lays the beat grid. Build() moves the piece out and leaves
// piece_ null, so a fixture is good for one Build() and no call may follow it.
class PieceFixture {
 public:
  explicit PieceFixture(int tracks = 2) : piece_(NewEmptyPiece(tracks)) {
    DefaultFileSettings(*piece_);
    piece_->division = 480;
    piece_->sendConcludingMidi = false;
    piece_->displayTrack = {0, -1};
    piece_->followTrack = {0, -1};
  }

  // Build() copies meters in call order without sorting, so give them by ascending clicks. The
  // denominator is a power of two: 6/8 is Meter(0, 6, 3).
  PieceFixture& Meter(int32_t clicks, int numerator, int denominatorPower) {
    MeterEntry meter;
    meter.clicks = clicks;
    meter.numerator = static_cast<uint8_t>(numerator);
    meter.denominatorPower = static_cast<uint8_t>(denominatorPower);
    meters_.push_back(meter);
    return *this;
  }
  PieceFixture& Note(int track, int32_t on, int32_t off, int key, int velocity = 64) {
    Event(track, on, 0x90, key, velocity);
    if (off >= 0) Event(track, off, 0x90, key, 0);
    return *this;
  }
  // Stores the status byte whole, channel bits included. The track index is not checked and must
  // name an existing record.
  PieceFixture& Event(int track, int32_t time, uint8_t status, int data1, int data2) {
    MidiEvent event;
    event.time = time;
    event.status = status;
    event.data1 = static_cast<uint8_t>(data1);
    event.data2 = static_cast<uint8_t>(data2);
    piece_->trackDataHandle[static_cast<size_t>(track)].midiDataHandle.push_back(event);
    return *this;
  }
  // Markers go to the end of the list, as the reader appends them in file order.
  PieceFixture& Marker(int32_t time, int32_t endTime, int32_t kind, std::vector<int32_t> args) {
    auto node = std::make_unique<SVRMarker>();
    node->time = node->unquantizedTime = time;
    node->endTime = endTime;
    node->kind = kind;
    node->args = std::move(args);
    // Following the owning links rather than the nodes lets an empty list and a long one take the
    // same append.
    std::unique_ptr<SVRMarker>* link = &piece_->markerList;
    while (*link) link = &(*link)->next;
    *link = std::move(node);
    return *this;
  }
  // A lower bound: with EndAt(1900) and an event at 2100, Build() starts from 2100.
  PieceFixture& EndAt(int32_t ms) {
    endAt_ = ms;
    return *this;
  }
  PieceFixture& Display(int32_t d0, int32_t d1) {
    piece_->displayTrack = {d0, d1};
    piece_->followTrack = {d0, d1};
    return *this;
  }

  std::unique_ptr<Piece> Build() {
    Piece& piece = *piece_;
    int32_t end = endAt_;
    int32_t lastNoteOn = -1;
    for (TrackData& track : piece.trackDataHandle) {
      // Stable, so events at the same time keep the order of the calls that added them.
      std::stable_sort(track.midiDataHandle.begin(), track.midiDataHandle.end(),
                       [](const MidiEvent& a, const MidiEvent& b) { return a.time < b.time; });
      for (const MidiEvent& event : track.midiDataHandle) {
        end = std::max(end, event.time);
        if (GetStatusType(event) == 0x90) {
          track.hasNoNotes = false;
          lastNoteOn = std::max(lastNoteOn, event.time);
        }
      }
    }
    // The tempo list holds just its closing sentinel, which leaves the default tempo in force. It
    // must be in place before the meter times below are computed from it: 2400 clicks become 2500
    // ms.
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
    // Set before the grid is built, which may move it on to the closing beat: a last event at 3900
    // gives 4000.
    piece.endTime = end;
    BuildBeatGrid(piece, lastNoteOn);
    return std::move(piece_);
  }

 private:
  std::unique_ptr<Piece> piece_;
  std::vector<MeterEntry> meters_;
  int32_t endAt_ = 0;
};

// Marker nodes in list order, for comparing whole lists.
inline std::vector<const SVRMarker*> MarkerNodes(const Piece& piece) {
  // The pointers are borrowed from the piece and dangle once it or its list is destroyed.
  std::vector<const SVRMarker*> nodes;
  for (const SVRMarker* m = piece.markerList.get(); m; m = m->next.get()) nodes.push_back(m);
  return nodes;
}
