// The state of one full layout pass and the steps the pass files share. Private to src/notation.
#pragma once

#include <string>
#include <vector>

#include "notation/NotationLayout.h"
#include "notation/NotationSizes.h"
#include "notation/NoteValues.h"
#include "notation/Spelling.h"

// A marker as the pass sees it: a copy of a list node (or a temporary general marker), with region
// ends and clef changes moved as the sorting wants them.
struct PassMarker {
  int32_t time = 0;          // as sorted
  int32_t originalTime = 0;  // as in the list
  int32_t endTime = 0;
  int32_t kind = 0;
  bool ignored = false;
  std::vector<int32_t> args;
  std::string text;
  bool general = false;  // inserted for display: rehearsal, restore tempo, special signal, loop
};

// A chord or a rest still to be laid out on a staff: a whole item, or the part of one carried over
// a bar line.
struct PendingItem {
  int32_t beat = 0;  // click index
  int tick = 0;
  int lengthTicks = 0;
  int32_t firstNote = 0;  // chord: its NotationNote records
  int noteCount = 0;
  bool tiedFromBefore = false;
};

struct LayoutPass {
  LayoutPass(const Piece& p, const NotationOptions& o, NotationLayout& l);

  const Piece& piece;
  const NotationOptions& options;
  const NotationMetrics& metrics;
  NotationLayout& layout;
  const NotationSizeTable& table;
  int size;
  bool twoStaffs;
  std::vector<PassMarker> markers;      // sorted
  std::vector<PassMarker> clefRegions;  // the TrebleClef and BassClef markers among them
  bool anyEnharmonicRegion = false;     // a DisplayNotesEnharmonically marker is in force somewhere

  // The bar being filled.
  size_t barIndex = 0;
  bool barOpen = false;
  NotationMeter meter;
  int meterDenominator = 4;
  bool seenTimeSignature = false;
  NotationKey key;
  Tonic tonic;

  const std::vector<ClickEntry>& clicks() const { return piece.clickTrackHandle; }
  NotationBar& bar() { return layout.sgBarHandle[barIndex]; }
  int32_t TimeAt(int32_t beat, int tick) const;
  NotationEvent& AddEvent(uint8_t kind, int32_t beat, int tick, int32_t time);

  // Chords and rests (ChordEvents.cpp). Each lays out the part inside the current bar and returns
  // what carries over into the next one (lengthTicks 0 when nothing does).
  int32_t SpellChord(int staff, const std::vector<StaffNote>& notes, size_t first, size_t count,
                     int32_t time);
  PendingItem PlaceChord(int staff, const PendingItem& chord);
  PendingItem PlaceRest(int staff, const PendingItem& gap);
  void RedoSeconds(NotationEvent& event, bool stemUp);

  // Markers (MarkerEvents.cpp).
  void PlaceMarker(const PassMarker& marker);
  void PlaceMarkersVertically();

  // Bars, key and time signatures (EventPass.cpp, BarClosing.cpp).
  void OpenBar(int32_t clickIndex);
  void CloseBar(int32_t clickIndex, bool last);
  void ChangeKey(const NotationKey& newKey, int32_t time);
  void ChangeMeter(const MeterEntry& entry, int32_t time);
  void DoubleBarlineBefore(int32_t time, int32_t beat, int tick);
};

// Which staff a marker belongs to: 1 above the upper staff, 4 below the lower one, 2 between the
// two for a marker of both staff tracks, 0 for none.
int trackMatch(int32_t marker0, int32_t marker1, int32_t upperTrack, int32_t lowerTrack);
// Whether `time` lies inside a TrebleClef or BassClef region of `track`.
bool InClefMarker(int32_t time, int32_t track, const std::vector<PassMarker>& markers);
// The copied, completed and sorted marker list of a pass.
std::vector<PassMarker> PrepareMarkers(const Piece& piece, const NotationOptions& options);
// Beams and stem directions of the chords of events [first, end) of one bar.
void BeamBar(LayoutPass& pass, size_t first, size_t end);
