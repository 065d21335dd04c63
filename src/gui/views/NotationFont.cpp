/*
 * Reads the music font through FreeType once and keeps its outlines as Qt paths measured in staff
 * spaces, so later drawing and measuring are map lookups. The constructor finds the folder, sends
 * each named glyph through the outline callbacks into a path, then does the same for the brace
 * font, and closes FreeType before it returns. A failed load leaves loaded_ false with a text in
 * error_, and lookups of missing glyphs give an empty path or 0. The metrics scale the stored
 * outlines by a size's line distance and turn to the built-in table where an outline is missing.
 */
#include "NotationFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <QFont>
#include <QFontMetrics>
#include <cmath>
#include <filesystem>
#include <vector>

#include "notation/NotationSizes.h"

namespace {

// Every glyph the drawing uses. The font is read once: reading the outlines up front keeps
// FreeType out of the painting.
const char* const kGlyphNames[] = {
    "noteheads.s0",
    "noteheads.s1",
    "noteheads.s2",
    "flags.u3",
    "flags.u4",
    "flags.u5",
    "flags.u6",
    "flags.d3",
    "flags.d4",
    "flags.d5",
    "flags.d6",
    "accidentals.doublesharp",
    "accidentals.sharp",
    "accidentals.natural",
    "accidentals.flat",
    "accidentals.flatflat",
    "dots.dot",
    "rests.0",
    "rests.1",
    "rests.2",
    "rests.3",
    "rests.4",
    "rests.5",
    "rests.6",
    "clefs.G",
    "clefs.F",
    "clefs.G_change",
    "clefs.F_change",
    "zero",
    "one",
    "two",
    "three",
    "four",
    "five",
    "six",
    "seven",
    "eight",
    "nine",
    "scripts.staccato",
    "scripts.sforzato",
    "scripts.tenuto",
    "scripts.ufermata",
    "scripts.dfermata",
    "f",
    "m",
    "p",
    "s",
    "z",
};

// One staff space in the font's units: its staff is four spaces high and one em tall.
constexpr double kUnitsPerSpace = 250.0;

// Travels through FreeType's user pointer to the callbacks. Font coordinates rise upwards and Qt's
// fall, so y changes sign: the point (250, 500) at a scale of 1/250 becomes (1, -2).
struct Decomposer {
  QPainterPath path;
  double scale = 1;
  QPointF At(const FT_Vector* v) const { return QPointF(v->x * scale, -v->y * scale); }
};

// FreeType announces the start of a contour but not its end, so each start closes the one before;
// ReadOutline closes the last. A return value other than 0 would stop the decomposition.
int MoveTo(const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  d->path.closeSubpath();
  d->path.moveTo(d->At(to));
  return 0;
}
int LineTo(const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  d->path.lineTo(d->At(to));
  return 0;
}
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  d->path.quadTo(d->At(control), d->At(to));
  return 0;
}
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  d->path.cubicTo(d->At(c1), d->At(c2), d->At(to));
  return 0;
}

// The two results are written only on success, so after false the caller's values are unchanged.
bool ReadOutline(FT_Face face, FT_UInt index, double scale, QPainterPath& out, double& advance) {
  // Without scaling, FreeType returns the font's own units, unhinted and with no pixel size set
  // first; the advance below is then in the same units as the points.
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) != 0) return false;
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  // The zeroed structure matters: its shift and delta fields would otherwise alter the
  // coordinates.
  FT_Outline_Funcs funcs{};
  funcs.move_to = MoveTo;
  funcs.line_to = LineTo;
  funcs.conic_to = ConicTo;
  funcs.cubic_to = CubicTo;
  Decomposer d;
  d.scale = scale;
  if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &d) != 0) return false;
  d.path.closeSubpath();
  d.path.setFillRule(Qt::WindingFill);  // as the font's renderer fills overlapping contours
  out = d.path;
  advance = face->glyph->metrics.horiAdvance * scale;
  return true;
}

// Takes the first version folder that holds the music font, in whatever order the file system
// lists them. An empty result means none was found.
std::string FindFontFolder() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path root = "/usr/share/lilypond";
  if (!fs::is_directory(root, ec)) return {};
  for (const auto& version : fs::directory_iterator(root, ec)) {
    const fs::path folder = version.path() / "fonts" / "otf";
    if (fs::exists(folder / "emmentaler-20.otf", ec)) return folder.string();
  }
  return {};
}

}  // namespace

const NotationFont& NotationFont::Shared() {
  // Built on the first call and kept until the program ends, so references to it stay valid. A
  // failed load is kept too and not tried again.
  static const NotationFont font;
  return font;
}

NotationFont::NotationFont(const std::string& given) {
  const std::string folder = given.empty() ? FindFontFolder() : given;
  if (folder.empty()) {
    error_ = "the Emmentaler font (lilypond-fonts) is not installed";
    return;
  }
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    error_ = "FreeType did not start";
    return;
  }
  FT_Face face = nullptr;
  const std::string music = folder + "/emmentaler-20.otf";
  // Glyph names are required because every lookup goes by name. On failure the face, if one was
  // opened, is released before its library.
  if (FT_New_Face(library, music.c_str(), 0, &face) != 0 || !FT_HAS_GLYPH_NAMES(face)) {
    error_ = "cannot read " + music;
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
    return;
  }
  const double scale = 1.0 / kUnitsPerSpace;
  for (const char* name : kGlyphNames) {
    const FT_UInt index = FT_Get_Name_Index(face, const_cast<FT_String*>(name));
    Glyph glyph;
    // Index 0 is FreeType's answer for an unknown name. Such a glyph is left out of the map and
    // later reads as empty.
    if (index != 0 && ReadOutline(face, index, scale, glyph.outline, glyph.advance)) glyphs_[name] = glyph;
  }
  FT_Done_Face(face);
  // Only these two glyphs decide whether the font counts as loaded; others may be missing.
  loaded_ = glyphs_.count("noteheads.s2") && glyphs_.count("clefs.G");
  if (!loaded_) error_ = "the notation font lacks its noteheads or clefs";
  // The braces come in many heights; each is kept at its own height in staff spaces.
  const std::string braceFile = folder + "/emmentaler-brace.otf";
  // A missing brace file is no error: the map stays empty and Brace returns an empty path.
  if (FT_New_Face(library, braceFile.c_str(), 0, &face) == 0) {
    // Takes every eighth name, brace0 to brace568, which is at most 72 outlines.
    for (int i = 0; i < 576; i += 8) {
      const std::string name = "brace" + std::to_string(i);
      const FT_UInt index = FT_Get_Name_Index(face, const_cast<FT_String*>(name.c_str()));
      QPainterPath path;
      double advance = 0;
      if (index == 0 || !ReadOutline(face, index, scale, path, advance)) continue;
      const QRectF box = path.boundingRect();
      // A brace 4.126 spaces high gets the key 413. It is moved so that its right edge is at x 0
      // and its top at y 0; a later one with the same key replaces it.
      braces_[static_cast<int>(std::lround(box.height() * 100))] = path.translated(-box.right(), -box.top());
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
}

const QPainterPath& NotationFont::Outline(const std::string& name) const {
  // A static path gives the returned reference something lasting to point to.
  static const QPainterPath empty;
  const auto it = glyphs_.find(name);
  return it == glyphs_.end() ? empty : it->second.outline;
}

double NotationFont::Advance(const std::string& name) const {
  const auto it = glyphs_.find(name);
  return it == glyphs_.end() ? 0 : it->second.advance;
}

QPainterPath NotationFont::Brace(double spaces) const {
  if (braces_.empty() || spaces <= 0) return {};
  // The brace drawn for the nearest height, stretched to the exact one.
  auto it = braces_.lower_bound(static_cast<int>(spaces * 100));
  // The search yields the first brace at least as tall as asked; beyond the tallest, the tallest
  // is used.
  if (it == braces_.end()) --it;
  // For 10 spaces and a brace keyed 1050, the stretch is 1000 / 1050, about 0.95. The width
  // changes by its square root, about 0.98, so the shape thickens or thins less than the height
  // changes. Scaling about the origin keeps the right edge and top in place.
  const double stretch = spaces * 100 / it->first;
  QTransform t;
  t.scale(std::sqrt(stretch), stretch);
  return t.map(it->second);
}

std::string NotationGlyphName(int glyph) {
  using namespace NotationGlyph;
  if (glyph == TrebleClef) return "clefs.G";
  if (glyph == BassClef) return "clefs.F";
  if (glyph == ArticulationBase + 0) return "scripts.staccato";
  if (glyph == ArticulationBase + 1) return "scripts.sforzato";
  if (glyph == ArticulationBase + 2) return "scripts.tenuto";
  if (glyph == ArticulationBase + 3) return "scripts.ufermata";
  if (glyph == FermataBelow) return "scripts.dfermata";
  return {};
}

// The width of 0 stands for each digit, and the pixel size makes it independent of the screen's
// resolution.
int FontNotationMetrics::BarNumberDigitWidth(int size) const {
  QFont font("DejaVu Sans");
  font.setPixelSize(NotationSize(size).barNumberFontHeight);
  return QFontMetrics(font).horizontalAdvance(QLatin1Char('0'));
}

// Rounds up so that the glyph fits its box: 1.3 spaces at a line distance of 8 is 10.4, so 11.
int FontNotationMetrics::GlyphWidth(int size, int glyph) const {
  const std::string name = NotationGlyphName(glyph);
  const QPainterPath& path = font_.Outline(name);
  if (name.empty() || path.isEmpty()) return builtIn_.GlyphWidth(size, glyph);
  return static_cast<int>(std::ceil(path.boundingRect().width() * NotationSize(size).lineDistance));
}

int FontNotationMetrics::GlyphHeight(int size, int glyph) const {
  const std::string name = NotationGlyphName(glyph);
  const QPainterPath& path = font_.Outline(name);
  if (name.empty() || path.isEmpty()) return builtIn_.GlyphHeight(size, glyph);
  return static_cast<int>(std::ceil(path.boundingRect().height() * NotationSize(size).lineDistance));
}

// Marker text is not measured from the font; the built-in table answers for each kind.
int FontNotationMetrics::MarkerTextHeight(int size, int kind, int value, const std::string& text) const {
  return builtIn_.MarkerTextHeight(size, kind, value, text);
}
