// The records of the notation layout: lines (systems), bars, events and noteheads. The layout fills
// them (NotationLayout.h); the drawing, the hit testing and the marker glyphs only read them.
#pragma once

#include <cstdint>
#include <string>

struct NotationLine {
  int32_t time = 0;  // music time of the line's first bar
  int16_t firstBar = 0;
  int16_t barCount = 0;
  int16_t visibleEvents = 0;   // events shown in the line
  int16_t spacingSlots = 0;    // shown events that occupy horizontal space
  int16_t extraPerGap = 0;     // pixels added to each gap when the line is justified
  int16_t extraRemainder = 0;  // pixels left over, spread one by one
};

struct NotationBar {
  int32_t time = 0;        // music time of the downbeat
  int32_t firstEvent = 0;  // index into the events
  int16_t visibleEvents = 0;
  int16_t visibleSlots = 0;
  int16_t eventCount = 0;
  int16_t slotCount = 0;     // events of non-zero width
  int16_t widthAsFirst = 0;  // width when the bar opens a line, start-of-line items included
  int16_t widthInside = 0;   // width elsewhere
  // The bar on the beat grid: its first click, its length in beats (an incomplete last bar counts
  // in full) and the beat note of its meter (2 quarter).
  int32_t firstClick = 0;
  int16_t beats = 0;
  int8_t beatExponent = 2;
};

namespace NotationKind {
constexpr uint8_t Chord = 0;
constexpr uint8_t Rest = 1;
constexpr uint8_t Clef = 2;  // at the start of a line
constexpr uint8_t KeySignature = 3;
constexpr uint8_t KeyCancelled = 4;  // to no accidentals; data = the key being cancelled
constexpr uint8_t TimeSignature = 5;
constexpr uint8_t Barline = 6;
constexpr uint8_t DoubleBarline = 7;
constexpr uint8_t FinalBarline = 8;
constexpr uint8_t Marker = 9;
constexpr uint8_t WaitPoint = 10;
}  // namespace NotationKind

namespace NotationFlag {
constexpr uint16_t Dotted = 0x0001;
constexpr uint16_t DoubleDotted = 0x0002;
constexpr uint16_t Triplet = 0x0004;
constexpr uint16_t StemUp = 0x0008;
constexpr uint16_t BeamedToPrevious = 0x0010;
constexpr uint16_t BeamedToNext = 0x0020;
constexpr uint16_t Seconds = 0x0040;
constexpr uint16_t AccidentalColumn1 = 0x0080;
constexpr uint16_t AccidentalColumn2 = 0x0100;
constexpr uint16_t AccidentalColumn3 = 0x0200;
constexpr uint16_t LowerStaff = 0x0400;
constexpr uint16_t TiedFromPrevious = 0x0800;
constexpr uint16_t TiedToNext = 0x1000;
constexpr uint16_t StartOfBar = 0x2000;
constexpr uint16_t NotShownInLine = 0x4000;
constexpr uint16_t NeverShown = 0x8000;
constexpr uint16_t MarkerPlacementMask = 0x0007;  // markers: 1..4, see MarkerPlacement
}  // namespace NotationFlag

// Where a marker stands: 1 above the upper staff, 2 below it, 3 above the lower staff, 4 below it.
namespace MarkerPlacement {
constexpr int AboveUpper = 1;
constexpr int BelowUpper = 2;
constexpr int AboveLower = 3;
constexpr int BelowLower = 4;
}  // namespace MarkerPlacement

// Marker visibility classes (NotationEvent::extra).
namespace MarkerClass {
constexpr int32_t RehearsalPoint = 0x20;
constexpr int32_t SpecialSignal = 0x40;
constexpr int32_t RestoreTempo = 0x80;
constexpr int32_t Other = 0x100;
constexpr int32_t LoopBegin = 0x200;
constexpr int32_t LoopEnd = 0x400;
constexpr int32_t InsertedDoubleBarline = 0x800;  // a double barline inside a bar
}  // namespace MarkerClass

struct NotationEvent {
  int32_t time = 0;  // music time
  int32_t beat = 0;  // click index (32 bits: a long piece's grid passes 32,767 beats)
  int8_t tick = 0;   // beat ticks, 0..23
  uint8_t kind = 0;  // NotationKind
  // Chord: index of its first NotationNote. Key signature: sharps (+) or flats (-). Time signature:
  // numerator << 16 | denominator. Marker: kind << 16 | value (bit 15: closes a region).
  int32_t data = 0;
  uint8_t noteCount = 0;  // chord: number of notes
  uint8_t valueCode = 0;  // chord and rest: 1 sixty-fourth ... 7 whole
  int8_t stemEnd = 0;     // chord: staff position where the stem (or beam) ends
  // Kept wider than a byte: the large size's widest values with dots and seconds pass 127 pixels.
  int16_t width = 0;      // horizontal space taken after the event
  int16_t leftSpace = 0;  // space needed left of the anchor (accidentals, shifted noteheads)
  int16_t x = 0;          // position in the line, set when the lines are built
  uint16_t flags = 0;     // NotationFlag
  int32_t extra = 0;      // marker: MarkerClass; inserted double barline: 0x800
  // Chord and rest: the length in beat ticks the value stands for. It equals the value's own length
  // except for a value shorter than a sixty-fourth (under a sixteenth-note beat), which the notation
  // shows as a sixty-fourth; a whole-bar rest stands for its bar.
  int16_t lengthTicks = 0;
  int8_t beatExponent = 2;  // chord and rest: the beat note of the meter it was counted in
  // Markers: the distance from the staff (pixels, outward) and the marker's height.
  int16_t markerPosition = 0;
  int16_t markerHeight = 0;
  std::string text;  // text comment marker: its words
};

namespace NoteAccidental {
constexpr int None = 0;
constexpr int DoubleSharp = 1;
constexpr int Sharp = 2;
constexpr int Natural = 4;
constexpr int Flat = 8;
constexpr int DoubleFlat = 16;
constexpr int NoNotehead = 31;  // the note has no notehead of its own
}  // namespace NoteAccidental

namespace NoteFlag {
constexpr uint16_t ShownAccidentalMask = 0x001f;
constexpr uint16_t OwnAccidentalMask = 0x03e0;  // the note's own accidental, << 5
constexpr uint16_t AccidentalColumn2 = 0x1000;
constexpr uint16_t AccidentalColumn3 = 0x2000;
constexpr uint16_t Shifted = 0x4000;  // notehead on the other side of the stem
constexpr uint16_t BassClef = 0x8000;
}  // namespace NoteFlag

struct NotationNote {
  int16_t position = 0;  // staff position: 0 top line, 8 bottom line, one per diatonic step
  uint16_t flags = 0;    // NoteFlag
  // Which note it shows: its pitch and its index in its staff's note array.
  uint8_t pitch = 0;
  int32_t staffNote = -1;

  int ShownAccidental() const { return flags & NoteFlag::ShownAccidentalMask; }
  int OwnAccidental() const { return (flags & NoteFlag::OwnAccidentalMask) >> 5; }
  void SetShownAccidental(int code) {
    flags = static_cast<uint16_t>((flags & ~NoteFlag::ShownAccidentalMask) | (code & 0x1f));
  }
};
