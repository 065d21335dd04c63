// The notation font: LilyPond's Emmentaler read through FreeType, its glyphs looked up by name (code
// points differ between builds) and turned into outlines measured in staff spaces, y downwards, with
// the glyph's own reference point at the origin (a notehead's left edge on its staff position, a
// clef's line, a flag's stem end). The brace comes from the font's brace companion. Loaded once, on
// the user-interface thread.
#pragma once

#include <QPainterPath>
#include <QRectF>
#include <map>
#include <string>

#include "notation/NotationMetrics.h"

class NotationFont {
 public:
  // The font of this installation, loaded on first use; check Loaded().
  static const NotationFont& Shared();
  // Loads the font files in `folder` (a fonts/otf folder); empty: the installation's.
  explicit NotationFont(const std::string& folder = {});

  bool Loaded() const { return loaded_; }
  const std::string& Error() const { return error_; }
  // The named glyph's outline, in staff spaces; empty when the font lacks it.
  const QPainterPath& Outline(const std::string& name) const;
  // Its advance width, in staff spaces (0 when missing).
  double Advance(const std::string& name) const;
  // A brace as tall as `spaces` staff spaces, its right edge at x 0 and its top at y 0.
  QPainterPath Brace(double spaces) const;

 private:
  struct Glyph {
    QPainterPath outline;
    double advance = 0;
  };
  std::map<std::string, Glyph> glyphs_;
  std::map<int, QPainterPath> braces_;  // by height in hundredths of a staff space
  bool loaded_ = false;
  std::string error_;
};

// The layout's glyph and font numbers measured from the notation font (and the bar-number font);
// anything the font does not hold is answered by the built-in table.
class FontNotationMetrics final : public NotationMetrics {
 public:
  explicit FontNotationMetrics(const NotationFont& font) : font_(font) {}
  int BarNumberDigitWidth(int size) const override;
  int GlyphWidth(int size, int glyph) const override;
  int GlyphHeight(int size, int glyph) const override;
  int MarkerTextHeight(int size, int kind, int value, const std::string& text) const override;

 private:
  const NotationFont& font_;
  BuiltInNotationMetrics builtIn_;
};

// The font's name of a layout glyph number (NotationGlyph), empty when it has none.
std::string NotationGlyphName(int glyph);
