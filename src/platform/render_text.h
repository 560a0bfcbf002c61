#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/math.h"
#include "platform/result.h"
#include "platform/ui.h"

namespace pitlane::platform {

// A TrueType font drawn from a signed-distance atlas: each glyph is baked once, the first time
// it is needed, at kBakeSize pixels, and scales to any size with sharp edges (and cheap
// outlines). The atlas is a single-channel picture the renderer uploads when it changes.
class Font {
 public:
  static constexpr float kBakeSize = 48.0f;
  static constexpr int kPadding = 6;
  static constexpr int kAtlasSize = 1024;
  // The largest glyph baked, in atlas texels on each side (a letter is about 60).
  static constexpr int kMaxGlyphPixels = 256;
  // Texels times outline edges of the largest glyph baked (a letter is some 400,000; this is a
  // few milliseconds of baking).
  static constexpr long long kMaxBakeWork = 16'000'000;

  struct Glyph {
    // Atlas rectangle in texels, and where the quad sits relative to the pen on the baseline, in
    // pixels at kBakeSize (y up).
    int atlasX = 0, atlasY = 0, width = 0, height = 0;
    float left = 0.0f, top = 0.0f;
    float advance = 0.0f;
  };

  // A TrueType font file, read through the content-file checks; its tables are checked before
  // the font library reads anything (see CheckFontTables), so a damaged file is an error naming
  // it, never a crash.
  static Result<std::unique_ptr<Font>> Load(const std::filesystem::path& file);
  // A font from TTF bytes held in memory (kept), checked the same way.
  static Result<std::unique_ptr<Font>> FromBytes(std::vector<std::uint8_t> bytes,
                                                 std::string_view label);
  ~Font();

  // The glyph of a character; characters the font lacks use '?'.
  const Glyph& GlyphFor(char32_t codepoint);
  // Extra advance between two characters at kBakeSize.
  float Kerning(char32_t left, char32_t right) const;
  // Baseline to top and to bottom (negative), and the line height, at kBakeSize.
  float ascent() const { return ascent_; }
  float descent() const { return descent_; }
  float lineHeight() const { return ascent_ - descent_ + lineGap_; }

  const std::vector<std::uint8_t>& atlas() const { return atlas_; }
  // Grows whenever a glyph is baked into the atlas.
  std::uint32_t atlasVersion() const { return atlasVersion_; }

 private:
  Font() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::vector<std::uint8_t> atlas_;
  std::uint32_t atlasVersion_ = 0;
  std::map<char32_t, Glyph> glyphs_;
  float ascent_ = 0.0f, descent_ = 0.0f, lineGap_ = 0.0f;
  int shelfX_ = 1, shelfY_ = 1, shelfHeight_ = 0;
};

// How a text sits in its rect: "UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft",
// "MiddleCenter", "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight". Horizontal and
// vertical are 0 (left / upper), 1 (centre / middle) or 2 (right / lower); an unknown name reads
// as MiddleCenter.
struct TextAlignment {
  int horizontal = 1;
  int vertical = 1;
  static TextAlignment FromName(std::string_view name);
};

// One glyph placed on the canvas: its quad in canvas units (y up) and atlas texels.
struct PlacedGlyph {
  ScreenRect quad;
  Vec2 atlasMin{0.0f};  // texel coordinates, top-left origin
  Vec2 atlasMax{0.0f};
  Color color{1.0f};
};

// Lays out coloured runs in `rect` at `fontSize` canvas units: lines break at '\n' and, when a
// line would leave the rect, at the last space before that (a word longer than the line stays
// whole). Text is UTF-8.
std::vector<PlacedGlyph> LayoutText(Font& font, const std::vector<TextRun>& runs, float fontSize,
                                    const ScreenRect& rect, TextAlignment alignment);

}  // namespace pitlane::platform
