/*
 * Turns UTF-8 text into positioned quads over a single-channel distance-field atlas. Loading
 * stores the font bytes, has them checked and keeps stb_truetype's view of them; glyphs are baked
 * later, when GlyphFor first meets a character, and stay cached with their atlas rectangle.
 * LayoutText decodes the runs, breaks them into lines by advance and then places the glyphs, so it
 * can itself bake glyphs and raise the atlas version. The atlas is therefore up to date for a text
 * only after its layout. Metrics are kept at kBakeSize and scaled by fontSize / kBakeSize during
 * layout.
 */
#include "platform/render_text.h"

#include <algorithm>
#include <cmath>

#include <stb_truetype.h>

#include "platform/content_file.h"
#include "platform/font_tables.h"

namespace pitlane::platform {

// stbtt_fontinfo keeps a pointer into bytes without owning it, so bytes must not be resized or
// replaced while info is in use.
struct Font::Impl {
  std::vector<std::uint8_t> bytes;
  stbtt_fontinfo info{};
  float scale = 1.0f;  // font units to pixels at kBakeSize
};

Result<std::unique_ptr<Font>> Font::Load(const std::filesystem::path& file) {
  const std::string label = "font " + file.filename().string();
  // Through the content-file checks: a folder, a FIFO or a device is refused, as is a file
  // larger than any font.
  Result<std::string> bytes = ReadContentFile(file, label);
  if (!bytes) return bytes.error();
  return FromBytes(std::vector<std::uint8_t>(bytes->begin(), bytes->end()), label);
}

Result<std::unique_ptr<Font>> Font::FromBytes(std::vector<std::uint8_t> bytes,
                                              std::string_view label) {
  // The constructor is private, which std::make_unique cannot reach, hence the plain new.
  std::unique_ptr<Font> font(new Font());
  font->impl_ = std::make_unique<Impl>();
  Impl& impl = *font->impl_;
  // The bytes move to their final home before stbtt_InitFont runs, because info will point at this
  // very buffer.
  impl.bytes = std::move(bytes);
  // The font library trusts every offset in the file: all it will read is checked first.
  if (Status checked = CheckFontTables(impl.bytes, label); !checked) return checked.error();
  if (stbtt_InitFont(&impl.info, impl.bytes.data(), 0) == 0)
    return Error{std::string(label) + ": is not a TrueType font"};
  impl.scale = stbtt_ScaleForPixelHeight(&impl.info, kBakeSize);
  int ascent = 0;
  int descent = 0;
  int lineGap = 0;
  stbtt_GetFontVMetrics(&impl.info, &ascent, &descent, &lineGap);
  font->ascent_ = static_cast<float>(ascent) * impl.scale;
  font->descent_ = static_cast<float>(descent) * impl.scale;
  font->lineGap_ = static_cast<float>(lineGap) * impl.scale;
  font->atlas_.assign(static_cast<std::size_t>(kAtlasSize) * kAtlasSize, 0);
  return font;
}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares it.
Font::~Font() = default;

// Returns the cached glyph or bakes a new one. The reference stays valid while later glyphs are
// added, since a std::map does not move its entries.
const Font::Glyph& Font::GlyphFor(char32_t codepoint) {
  if (auto it = glyphs_.find(codepoint); it != glyphs_.end()) return it->second;
  Impl& impl = *impl_;
  // A character map may name glyphs the font does not have; those read as missing.
  int index = stbtt_FindGlyphIndex(&impl.info, static_cast<int>(codepoint));
  if (index < 0 || index >= impl.info.numGlyphs) index = 0;
  // A missing character stores a copy of the '?' glyph under its own code, so both share one atlas
  // rectangle. The test against '?' ends the recursion: a font without '?' goes on with glyph 0.
  if (codepoint != U'?' && index == 0) return glyphs_[codepoint] = GlyphFor(U'?');
  Glyph glyph;
  int advance = 0;
  int bearing = 0;
  stbtt_GetGlyphHMetrics(&impl.info, index, &advance, &bearing);
  glyph.advance = static_cast<float>(advance) * impl.scale;
  int width = 0;
  int height = 0;
  int xoff = 0;
  int yoff = 0;
  // A glyph no letter is like (from a damaged font: a huge box, a huge outline) is left blank
  // rather than baked: each texel of the distance field looks at every edge of the outline.
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  stbtt_GetGlyphBitmapBox(&impl.info, index, impl.scale, impl.scale, &x0, &y0, &x1, &y1);
  // Widened before subtracting, because the corners of a damaged glyph could overflow an int. The
  // padding counts on both sides, as the distance field is that much larger than the outline.
  const long long texelsWide = static_cast<long long>(x1) - x0 + 2 * kPadding;
  const long long texelsHigh = static_cast<long long>(y1) - y0 + 2 * kPadding;
  bool bakeable = texelsWide <= kMaxGlyphPixels && texelsHigh <= kMaxGlyphPixels;
  if (bakeable) {
    stbtt_vertex* outline = nullptr;
    const int edges = stbtt_GetGlyphShape(&impl.info, index, &outline);
    stbtt_FreeShape(&impl.info, outline);
    // The side limit was tested first, so this product stays small enough for a long long. A 60 by
    // 60 glyph may have up to 4444 edges (16,000,000 / 3600), one of 256 by 256 only 244.
    bakeable = texelsWide * texelsHigh * edges <= kMaxBakeWork;
  }
  // Distance 128 is the edge; each pixel away from it changes the value by 128 / padding.
  unsigned char* sdf = bakeable
                           ? stbtt_GetGlyphSDF(&impl.info, impl.scale, index, kPadding, 128,
                                               128.0f / kPadding, &width, &height, &xoff, &yoff)
                           : nullptr;
  if (sdf != nullptr) {
    // Glyphs fill the atlas in rows from left to right with one empty texel between them, so that
    // filtering does not mix neighbours. At shelfX_ 1000 a glyph 40 wide would need 1041 texels of
    // 1024, so a new row starts below the tallest glyph of this one.
    if (shelfX_ + width + 1 > kAtlasSize) {
      shelfX_ = 1;
      shelfY_ += shelfHeight_ + 1;
      shelfHeight_ = 0;
    }
    // When no height is left the glyph keeps width 0 but has its advance: LayoutText then draws
    // nothing for it and still leaves its space. That result is cached like any other.
    if (shelfY_ + height + 1 <= kAtlasSize) {
      for (int row = 0; row < height; ++row)
        std::copy_n(
            sdf + row * width, width,
            atlas_.begin() + static_cast<std::ptrdiff_t>(shelfY_ + row) * kAtlasSize + shelfX_);
      glyph.atlasX = shelfX_;
      glyph.atlasY = shelfY_;
      glyph.width = width;
      glyph.height = height;
      glyph.left = static_cast<float>(xoff);
      // stb_truetype measures yoff downwards from the baseline; the sign is turned because top
      // counts upwards.
      glyph.top = static_cast<float>(-yoff);
      shelfX_ += width + 1;
      shelfHeight_ = std::max(shelfHeight_, height);
      ++atlasVersion_;
    }
    stbtt_FreeSDF(sdf, nullptr);
  }
  return glyphs_[codepoint] = glyph;
}

float Font::Kerning(char32_t left, char32_t right) const {
  return static_cast<float>(stbtt_GetCodepointKernAdvance(&impl_->info, static_cast<int>(left),
                                                          static_cast<int>(right))) *
         impl_->scale;
}

// The two halves of the name are read separately and each keeps its middle value of 1 when nothing
// matches: "LowerCenter" sets vertical to 2 and leaves horizontal at 1.
TextAlignment TextAlignment::FromName(std::string_view name) {
  TextAlignment alignment;
  if (name.starts_with("Upper"))
    alignment.vertical = 0;
  else if (name.starts_with("Lower"))
    alignment.vertical = 2;
  if (name.ends_with("Left"))
    alignment.horizontal = 0;
  else if (name.ends_with("Right"))
    alignment.horizontal = 2;
  return alignment;
}

namespace {

// Decodes one UTF-8 character at `i` and moves past it; malformed bytes read as '?'.
char32_t NextCodepoint(std::string_view text, std::size_t& i) {
  const auto byte = static_cast<unsigned char>(text[i++]);
  if (byte < 0x80) return byte;
  int extra = 0;
  char32_t code = 0;
  if ((byte & 0xE0) == 0xC0) {
    extra = 1;
    code = byte & 0x1F;
  } else if ((byte & 0xF0) == 0xE0) {
    extra = 2;
    code = byte & 0x0F;
  } else if ((byte & 0xF8) == 0xF0) {
    extra = 3;
    code = byte & 0x07;
  } else {
    return U'?';
  }
  for (int k = 0; k < extra; ++k) {
    if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return U'?';
    code = (code << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
  }
  return code;
}

struct Letter {
  char32_t code;
  Color color;
};

}  // namespace

std::vector<PlacedGlyph> LayoutText(Font& font, const std::vector<TextRun>& runs, float fontSize,
                                    const ScreenRect& rect, TextAlignment alignment) {
  std::vector<PlacedGlyph> placed;
  // Written as a negated comparison so that a NaN size is turned away as well.
  if (!(fontSize > 0.0f)) return placed;
  const float scale = fontSize / Font::kBakeSize;
  std::vector<Letter> letters;
  for (const TextRun& run : runs)
    for (std::size_t i = 0; i < run.text.size();)
      letters.push_back({NextCodepoint(run.text, i), run.color});

  // Break into lines: at '\n', and at the last space before a letter that would pass the
  // rect's right edge.
  const float maxWidth = rect.size().x;
  std::vector<std::pair<std::size_t, std::size_t>> lines;  // [begin, end) into letters
  std::size_t lineStart = 0;
  std::size_t lastSpace = std::string::npos;
  float penX = 0.0f;
  for (std::size_t i = 0; i < letters.size(); ++i) {
    const char32_t code = letters[i].code;
    if (code == U'\n') {
      lines.push_back({lineStart, i});
      lineStart = i + 1;
      lastSpace = std::string::npos;
      penX = 0.0f;
      continue;
    }
    // A space never starts a new line itself, so trailing spaces may hang over the edge.
    if (code == U' ') lastSpace = i;
    const float advance = font.GlyphFor(code).advance * scale;
    if (penX + advance > maxWidth && code != U' ' && lastSpace != std::string::npos &&
        lastSpace > lineStart) {
      // The space is left out of both lines and the letters after it are measured again. With
      // advances of 10 and a width of 45, "ab cd" breaks at d (50): the first line is "ab", and
      // penX restarts at 20 for "cd".
      lines.push_back({lineStart, lastSpace});
      lineStart = lastSpace + 1;
      lastSpace = std::string::npos;
      penX = 0.0f;
      for (std::size_t k = lineStart; k <= i; ++k)
        penX += font.GlyphFor(letters[k].code).advance * scale;
      continue;
    }
    penX += advance;
  }
  // The rest always forms a line, even an empty one, so a text ending in '\n' is one line taller.
  lines.push_back({lineStart, letters.size()});

  const float lineHeight = font.lineHeight() * scale;
  const float ascent = font.ascent() * scale;
  const float blockHeight = lineHeight * static_cast<float>(lines.size());
  float top = rect.max.y;
  // y grows upwards, so top is the upper edge of the whole block. Two lines of 20 in a rect from 0
  // to 100 give 70 when centred and 40 when lowered.
  if (alignment.vertical == 1) top = rect.center().y + blockHeight * 0.5f;
  if (alignment.vertical == 2) top = rect.min.y + blockHeight;
  for (std::size_t line = 0; line < lines.size(); ++line) {
    const auto [begin, end] = lines[line];
    float width = 0.0f;
    for (std::size_t i = begin; i < end; ++i) {
      width += font.GlyphFor(letters[i].code).advance * scale;
      if (i + 1 < end) width += font.Kerning(letters[i].code, letters[i + 1].code) * scale;
    }
    float x = rect.min.x;
    if (alignment.horizontal == 1) x = rect.center().x - width * 0.5f;
    if (alignment.horizontal == 2) x = rect.max.x - width;
    const float baseline = top - ascent - lineHeight * static_cast<float>(line);
    for (std::size_t i = begin; i < end; ++i) {
      const Font::Glyph& glyph = font.GlyphFor(letters[i].code);
      if (glyph.width > 0 && letters[i].code != U' ') {
        PlacedGlyph g;
        g.quad.min = {x + glyph.left * scale, baseline + (glyph.top - glyph.height) * scale};
        g.quad.max = {x + (glyph.left + glyph.width) * scale, baseline + glyph.top * scale};
        g.atlasMin = {static_cast<float>(glyph.atlasX), static_cast<float>(glyph.atlasY)};
        g.atlasMax = {static_cast<float>(glyph.atlasX + glyph.width),
                      static_cast<float>(glyph.atlasY + glyph.height)};
        g.color = letters[i].color;
        placed.push_back(g);
      }
      x += glyph.advance * scale;
      if (i + 1 < end) x += font.Kerning(letters[i].code, letters[i + 1].code) * scale;
    }
  }
  return placed;
}

}  // namespace pitlane::platform
