// Clock time: clicks of the file's time base to milliseconds through the piece's tempo list.
#pragma once

#include <cstdint>
#include <vector>

#include "piece/Piece.h"

// Music time in ms of click c. The list is sorted by clicks and may end with the INT32_MAX sentinel;
// an empty list (or a click before the first entry) uses 500000 us per quarter from click 0. The
// result saturates at INT32_MAX; a division of 0 or below counts as 1.
int32_t ClickCountToMilliseconds(int64_t clicks, const std::vector<TempoEntry>& tempos, int32_t division);

// The same conversion for a walk over non-decreasing click positions, without searching the list
// from its start each time (a position before the previous one restarts the search).
class MillisecondsCursor {
 public:
  MillisecondsCursor(const std::vector<TempoEntry>& tempos, int32_t division);
  int32_t operator()(int64_t clicks);

 private:
  const std::vector<TempoEntry>& tempos_;
  int32_t division_;
  size_t real_;
  size_t index_ = 0;
  int64_t last_ = 0;
};

// Appends a tempo event at `clicks` to the list being built (before its sentinel is appended),
// putting {0, 0, 500000} in front when the first event comes after click 0.
void AddTempoEvent(std::vector<TempoEntry>& tempos, int32_t clicks, int32_t microsecondsPerQuarter,
                   int32_t division);

// Builds the beat grid of a piece whose tempo and meter lists are complete (with sentinels) and whose
// endTime holds the latest event time: fills clickTrackHandle, sets endTime to the closing downbeat
// and gBeatDigits/gBarDigits. lastNoteOnTime is the latest note-on's time in ms (-1 when none): when
// it lies on the closing downbeat, the grid runs one bar further, so that note keeps a beat of its own.
// Returns a reader code: 0, 8 (a meter whose beat would be shorter than one click or a denominator above 2^6)
// or 9 (memory).
int BuildBeatGrid(Piece& piece, int32_t lastNoteOnTime);
