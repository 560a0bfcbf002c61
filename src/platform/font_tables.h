#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/result.h"

namespace pitlane::platform {

// The font library reads a TrueType file trusting every offset, count and length in it. Before a
// font is handed to it, every part it reads is checked against the file: the table directory,
// the tables it needs (cmap, head, hhea, hmtx, maxp, loca, glyf) and those it reads when present
// (kern, GPOS), the character map it would use, every glyph's outline and every composite glyph's
// parts (no cycles, at most kMaxComponentDepth deep, at most kMaxGlyphPoints points in all, every
// part's placement within the outline coordinates). A font that passes can be read in full
// without a single read outside the file.
inline constexpr int kMaxComponentDepth = 8;
inline constexpr int kMaxGlyphPoints = 8192;

// Ok, or an error starting with `label` that says what is wrong and where.
Status CheckFontTables(std::span<const std::uint8_t> font, std::string_view label);

}  // namespace pitlane::platform
