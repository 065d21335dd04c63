// What the notation layout needs to know of glyphs and fonts, as plain numbers. The desktop program
// fills it from the notation font; the built-in table holds plausible widths and heights of the same
// glyphs for headless runs (tests, sonaverde-cli, benchmarks).
#pragma once

#include <string>

// Glyph numbers: offsets from a notation size's glyph base, as the drawing numbers them.
namespace NotationGlyph {
constexpr int TrebleClef = 18;
constexpr int BassClef = 19;
constexpr int SpecialSignal = 101;
constexpr int RestoreTempo = 103;
constexpr int LoopMarker = 104;
constexpr int DynamicBase = 112;       // + dynamic value
constexpr int ArticulationBase = 122;  // + articulation value (0 staccato ... 3 fermata)
constexpr int FermataBelow = 126;
constexpr int OctaveBase = 127;  // + octave value
}  // namespace NotationGlyph

class NotationMetrics {
 public:
  virtual ~NotationMetrics() = default;
  // Width of the digit "0" in the bar-number font at the size's font height.
  virtual int BarNumberDigitWidth(int size) const = 0;
  // Width and height of a glyph of the size; -1 when the glyph does not exist.
  virtual int GlyphWidth(int size, int glyph) const = 0;
  virtual int GlyphHeight(int size, int glyph) const = 0;
  // Height of a marker drawn as text (fingering, crescendo, text comment, tempo, rehearsal point) with
  // its value and text; -1 when it cannot be measured.
  virtual int MarkerTextHeight(int size, int kind, int value, const std::string& text) const = 0;
};

// Fixed numbers close to the notation font's glyphs at the three sizes.
class BuiltInNotationMetrics final : public NotationMetrics {
 public:
  int BarNumberDigitWidth(int size) const override;
  int GlyphWidth(int size, int glyph) const override;
  int GlyphHeight(int size, int glyph) const override;
  int MarkerTextHeight(int size, int kind, int value, const std::string& text) const override;
};
