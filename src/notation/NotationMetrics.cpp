/*
 * Gives glyph and text sizes by arithmetic on the notation size table, with no font needed. Glyph
 * heights are multiples of the line distance and text heights come from the bar-number font
 * height. A result of -1 means the glyph or kind is unknown.
 */
#include "notation/NotationMetrics.h"

#include "notation/NotationSizes.h"
#include "piece/Piece.h"

namespace {
// Heights in staff line distances, measured from the notation font's outlines and rounded.
double GlyphHeightInSpaces(int glyph) {
  using namespace NotationGlyph;
  if (glyph == TrebleClef) return 7.0;
  if (glyph == BassClef) return 3.2;
  if (glyph == SpecialSignal) return 1.6;
  if (glyph == RestoreTempo) return 1.6;
  if (glyph == LoopMarker) return 2.0;
  if (glyph >= DynamicBase && glyph < DynamicBase + 10) return 1.4;
  if (glyph >= ArticulationBase && glyph < ArticulationBase + 3) return 0.6;
  if (glyph == ArticulationBase + 3 || glyph == FermataBelow) return 1.2;
  if (glyph >= OctaveBase && glyph < OctaveBase + 4) return 1.5;
  return -1;
}
}  // namespace

// Adding 500 rounds to the nearest pixel: a font height of 20 gives 11620 / 1000 = 11.
int BuiltInNotationMetrics::BarNumberDigitWidth(int size) const {
  // Arial's digits are 0.556 em wide.
  return (NotationSize(size).barNumberFontHeight * 556 + 500) / 1000;
}

int BuiltInNotationMetrics::GlyphWidth(int size, int glyph) const {
  const int space = NotationSize(size).lineDistance;
  if (glyph == NotationGlyph::TrebleClef) return space * 27 / 10;
  if (glyph == NotationGlyph::BassClef) return space * 28 / 10;
  // Glyphs other than clefs share one rough width, but only if the height table knows them.
  return GlyphHeightInSpaces(glyph) < 0 ? -1 : space * 2;
}

int BuiltInNotationMetrics::GlyphHeight(int size, int glyph) const {
  const double spaces = GlyphHeightInSpaces(glyph);
  if (spaces < 0) return -1;
  // Rounded to the nearest pixel: 1.4 spaces at a line distance of 7 is 9.8 and gives 10.
  return static_cast<int>(spaces * NotationSize(size).lineDistance + 0.5);
}

// The value and the text are not used, so long comments measure the same as short ones.
int BuiltInNotationMetrics::MarkerTextHeight(int size, int kind, int, const std::string&) const {
  const NotationSizeTable& table = NotationSize(size);
  switch (kind) {
    case MarkerKind::Fingering:
      return table.barNumberFontHeight * 3 / 4;
    case MarkerKind::Crescendo:
      return table.lineDistance * 3 / 2;
    case MarkerKind::TextComment:
    case MarkerKind::Tempo:
      return table.barNumberFontHeight;
    case MarkerKind::RehearsalPoint:
      return table.barNumberFontHeight + 4;  // the number in its box
    default:
      return -1;
  }
}
