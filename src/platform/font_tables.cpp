/*
 * Validates the bytes of a TrueType font and describes the first problem it meets as text. One
 * pass runs in steps over shared members: the table directory is collected first, then the head,
 * maxp, hhea and hmtx fields give the glyph count and location format, and those drive the outline
 * checks. The character map and kerning steps need just the collected tables. Each step returns an
 * empty string when it finds nothing wrong, and the entry point turns any other string into an
 * error that starts with the caller's label. Within a step, a range is tested with InFile or In
 * before the unchecked U16, S16 and U32 reads touch it.
 */
#include "platform/font_tables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace pitlane::platform {
namespace {

// Where a table lies in the file. The font library takes an offset of 0 for a missing table.
struct Table {
  // Directory fills both from 32-bit fields, so their sum in end() cannot overflow 64 bits.
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  bool present() const { return offset != 0; }
  std::uint64_t end() const { return offset + length; }
};

// One glyph's outline as the library will read it, and what it makes.
struct Glyph {
  // One component of a composite glyph, still unresolved: glyph is an index that may lie beyond
  // the font's glyph count, which Resolve handles.
  struct Part {
    std::uint16_t glyph = 0;
    // The library's placement: x' = m (a x + c y + e), y' = n (b x + d y + f).
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  };
  // Set by ReadParts. Resolve returns at once for a glyph without it, which covers simple and
  // empty outlines.
  bool composite = false;
  std::vector<Part> parts;
  // Outline points and the vertices the library may make of them (points and two a contour).
  int vertices = 0;
  // The outline's coordinates, and the origin (a straight edge's unused control point).
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  // Doubles as the cycle detector and the memo of Resolve: meeting a 1 means the recursion came
  // back to a glyph still being worked on, and a 2 means its box and vertex count can be used as
  // they are.
  int state = 0;  // composites: 0 not resolved, 1 resolving, 2 resolved
};

// Packs four letters with the first in the highest byte, the order U32 gives for a tag read from
// the file, so the two compare directly. The casts through unsigned char keep a letter above 127
// from spreading its sign into the other bytes.
constexpr std::uint32_t Tag(const char (&name)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(name[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(name[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(name[2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(name[3]));
}

// Tags come straight from the file, so bytes outside printable ASCII become '?' to keep the
// message readable.
std::string TagName(std::uint32_t tag) {
  std::string name;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((tag >> shift) & 0xff);
    name += c >= 0x20 && c < 0x7f ? c : '?';
  }
  return name;
}

// Holds a view of the font, not a copy: the bytes must stay alive and unchanged while Run works.
class FontCheck {
 public:
  FontCheck(std::span<const std::uint8_t> bytes, std::string_view label)
      : bytes_(bytes), label_(label) {}

  // The order matters: Directory fills tables_, which the others look up, and Metrics sets glyphs_
  // and locaFormat_, which Outlines needs. The first problem ends the run, so later steps can rely
  // on what earlier ones established.
  std::string Run() {
    for (auto step : {&FontCheck::Directory, &FontCheck::Metrics, &FontCheck::Outlines,
                      &FontCheck::CharacterMap, &FontCheck::Kerning})
      if (std::string problem = (this->*step)(); !problem.empty()) return problem;
    return {};
  }

 private:
  std::uint64_t size() const { return bytes_.size(); }
  // Compares count with what is left after at, not at + count with the size, so a huge count
  // cannot wrap round and pass.
  bool InFile(std::uint64_t at, std::uint64_t count) const {
    return at <= size() && count <= size() - at;
  }
  // Same test as InFile but against a table's own bounds. Directory has already placed each table
  // within the file, so a range inside the table is inside the file too.
  static bool In(const Table& table, std::uint64_t at, std::uint64_t count) {
    return at >= table.offset && at <= table.end() && count <= table.end() - at;
  }
  // Reads whose place was checked first.
  std::uint16_t U16(std::uint64_t at) const {
    // TrueType numbers are big-endian: bytes 0x01 0x2C read as 300.
    return static_cast<std::uint16_t>(bytes_[at] << 8 | bytes_[at + 1]);
  }
  std::int16_t S16(std::uint64_t at) const { return static_cast<std::int16_t>(U16(at)); }
  std::uint32_t U32(std::uint64_t at) const {
    return static_cast<std::uint32_t>(U16(at)) << 16 | U16(at + 2);
  }

  // Fills tables_ from the 16-byte records that follow the 12-byte header. In each record the tag
  // is at 0, the offset at 8 and the length at 12.
  std::string Directory() {
    if (size() < 12) return "is cut short (" + std::to_string(size()) + " bytes)";
    const std::uint32_t version = U32(0);
    if (version == Tag("OTTO"))
      return "has PostScript outlines; only fonts with TrueType outlines are read";
    if (version == Tag("ttcf")) return "is a collection of fonts; give one font";
    if (version != 0x00010000u && version != Tag("true")) return "is not a TrueType font";
    const std::uint64_t count = U16(4);
    // The count is 16 bits wide, so 16 * count stays small. With 10 tables the file must hold at
    // least 12 + 160 = 172 bytes.
    if (!InFile(12, 16 * count))
      return "lists " + std::to_string(count) + " tables, more than its " +
             std::to_string(size()) + " bytes hold";
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t record = 12 + 16 * i;
      const std::uint32_t tag = U32(record);
      const Table table{U32(record + 8), U32(record + 12)};
      if (!InFile(table.offset, table.length))
        return "its \"" + TagName(tag) + "\" table (" + std::to_string(table.length) +
               " bytes at " + std::to_string(table.offset) + ") reaches past the end of the file (" +
               std::to_string(size()) + " bytes)";
      // The library takes the first table of a name.
      tables_.emplace(tag, table);
    }
    for (const char* required : {"cmap", "head", "hhea", "hmtx", "maxp", "loca", "glyf"}) {
      // Tag accepts only an array of five chars, so the name behind the pointer is copied into
      // one.
      const char name[5] = {required[0], required[1], required[2], required[3], 0};
      // A table recorded at offset 0 counts as missing here, just as one that is not listed.
      if (!Find(Tag(name)).present()) return "has no \"" + std::string(required) + "\" table";
    }
    return {};
  }

  // Gives an empty Table, whose present() is false, for a tag the directory lacks, so callers need
  // no separate lookup test.
  Table Find(std::uint32_t tag) const {
    const auto it = tables_.find(tag);
    return it == tables_.end() ? Table{} : it->second;
  }

  // Each length test covers the highest field read from that table: 54 bytes for head, whose
  // location format is at 50, 6 for maxp and 36 for hhea.
  std::string Metrics() {
    const Table head = Find(Tag("head"));
    const Table maxp = Find(Tag("maxp"));
    const Table hhea = Find(Tag("hhea"));
    const Table hmtx = Find(Tag("hmtx"));
    if (head.length < 54) return "its head table is cut short";
    locaFormat_ = U16(head.offset + 50);
    if (locaFormat_ > 1)
      return "its head table gives glyph location format " + std::to_string(locaFormat_) +
             ", not 0 or 1";
    if (maxp.length < 6) return "its maxp table is cut short";
    glyphs_ = U16(maxp.offset + 4);
    if (glyphs_ == 0) return "has no glyphs";
    if (hhea.length < 36) return "its hhea table is cut short";
    // The library scales by the line height, so it must not be 0 or upside down.
    if (S16(hhea.offset + 4) - S16(hhea.offset + 6) < 1)
      return "its line height (ascent minus descent) is not above 0";
    // The number of glyphs with a full 4-byte entry in hmtx. The glyphs after them store 2 bytes
    // each and share the last full entry's width, which is why 0 is refused.
    const std::uint64_t longMetrics = U16(hhea.offset + 34);
    if (longMetrics == 0) return "its hhea table gives no glyph widths";
    // For 10 glyphs and 3 long entries this is 4 * 3 + 2 * 7 = 26 bytes. The min and the
    // conditional keep the sum right when the font claims more long entries than it has glyphs.
    const std::uint64_t needed = 4 * std::min<std::uint64_t>(longMetrics, glyphs_) +
                                 2 * (glyphs_ > longMetrics ? glyphs_ - longMetrics : 0);
    if (hmtx.length < needed)
      return "its hmtx table holds " + std::to_string(hmtx.length) + " bytes, its " +
             std::to_string(glyphs_) + " glyphs need " + std::to_string(needed);
    return {};
  }

  // Works in two passes because a composite may name a glyph that comes later: every outline is
  // read first, and the parts are resolved once all boxes and vertex counts are known.
  std::string Outlines() {
    const Table loca = Find(Tag("loca"));
    const Table glyf = Find(Tag("glyf"));
    const std::uint64_t entry = locaFormat_ == 0 ? 2 : 4;
    // loca has one entry more than there are glyphs, since a glyph's end is the next glyph's
    // start. That is also what makes location(g + 1) readable for the last glyph.
    if (loca.length < (glyphs_ + 1) * entry)
      return "its loca table holds " + std::to_string(loca.length) + " bytes, its " +
             std::to_string(glyphs_) + " glyphs need " + std::to_string((glyphs_ + 1) * entry);
    const auto location = [&](std::uint64_t g) -> std::uint64_t {
      // The short format stores half the offset, so an entry of 150 means byte 300. The long
      // format stores the offset itself.
      return locaFormat_ == 0 ? 2ull * U16(loca.offset + 2 * g) : U32(loca.offset + 4 * g);
    };
    // Sized once, before the references that ReadGlyph and Resolve take into it. Growing it later
    // would leave those dangling.
    glyph_.resize(glyphs_);
    for (std::uint64_t g = 0; g < glyphs_; ++g) {
      const std::uint64_t from = location(g);
      const std::uint64_t to = location(g + 1);
      // Testing to against the table length is enough, because from is no greater than to.
      if (from > to || to > glyf.length)
        return "glyph " + std::to_string(g) + "'s outline (bytes " + std::to_string(from) + " to " +
               std::to_string(to) + ") lies outside its glyf table (" +
               std::to_string(glyf.length) + " bytes)";
      if (from == to) continue;  // an empty glyph: nothing is read
      if (std::string problem = ReadGlyph(g, Table{glyf.offset + from, to - from});
          !problem.empty())
        return "glyph " + std::to_string(g) + " " + problem;
    }
    for (std::uint64_t g = 0; g < glyphs_; ++g)
      if (std::string problem = Resolve(static_cast<std::uint16_t>(g), 0); !problem.empty())
        return "glyph " + std::to_string(g) + " " + problem;
    return {};
  }

  // Reads one non-empty outline, whose table covers just this glyph's bytes, so running into the
  // next glyph's data counts as cut short. A simple outline gets its vertex count and box here; a
  // composite gets its list of parts and waits for Resolve.
  std::string ReadGlyph(std::uint64_t index, const Table& outline) {
    if (outline.length < 10) return "is cut short";
    Glyph& glyph = glyph_[index];
    const std::uint64_t at = outline.offset;
    // Signed on purpose: a negative count marks a composite glyph.
    const int contours = S16(at);
    if (S16(at + 2) > S16(at + 6) || S16(at + 4) > S16(at + 8)) return "has an upside-down box";
    // No contours means no vertices, so Resolve passes over such a glyph when it is used as a
    // part.
    if (contours == 0) return {};
    if (contours < 0) return ReadParts(glyph, outline);

    // Where the contour end indices stop and the 2-byte instruction length lies. The range tested
    // next includes those two bytes.
    const std::uint64_t points = at + 10 + 2ull * static_cast<unsigned>(contours);
    if (!In(outline, at + 10, 2ull * static_cast<unsigned>(contours) + 2)) return "is cut short";
    std::vector<int> ends(static_cast<std::size_t>(contours));
    int last = -1;
    for (int c = 0; c < contours; ++c) {
      ends[static_cast<std::size_t>(c)] = U16(at + 10 + 2ull * static_cast<unsigned>(c));
      // Each end index must exceed the one before, so every contour has at least one point. As
      // last starts at -1, the count below is at least 1 and flags is not empty.
      if (ends[static_cast<std::size_t>(c)] <= last) return "has its contours out of order";
      last = ends[static_cast<std::size_t>(c)];
    }
    const int count = last + 1;
    if (count > kMaxGlyphPoints)
      return "has " + std::to_string(count) + " points, more than " +
             std::to_string(kMaxGlyphPoints);
    // Skips the instructions without a test of their own: if their length leads past the outline,
    // the first flag read below fails.
    std::uint64_t pos = points + 2 + U16(points);
    std::vector<std::uint8_t> flags(static_cast<std::size_t>(count));
    for (int i = 0; i < count;) {
      if (!In(outline, pos, 1)) return "is cut short in its point flags";
      const std::uint8_t flag = bytes_[pos++];
      flags[static_cast<std::size_t>(i++)] = flag;
      // Bit 8 says that a byte follows with the number of extra uses of this flag: a repeat of 3
      // covers four points. Repeats beyond the last point are dropped so that flags is not
      // overrun.
      if (flag & 8) {
        if (!In(outline, pos, 1)) return "is cut short in its point flags";
        for (int repeat = bytes_[pos++]; repeat > 0 && i < count; --repeat)
          flags[static_cast<std::size_t>(i++)] = flag;
      }
    }
    // The coordinates as the library builds them: sums of steps, kept as 16-bit values.
    std::vector<std::int16_t> xs(static_cast<std::size_t>(count));
    std::vector<std::int16_t> ys(static_cast<std::size_t>(count));
    // All x steps come before all y steps in the file, so pos carries over from the first round to
    // the second. The numbers are the flag bits for a one-byte step and for same-or-positive on
    // each axis.
    for (const auto& [short_, same, into] :
         {std::tuple{2, 16, &xs}, std::tuple{4, 32, &ys}}) {
      // Wide enough not to overflow: at most 8192 steps of at most 32768 make about 268 million.
      // The narrowing happens when each sum is stored.
      int sum = 0;
      for (int i = 0; i < count; ++i) {
        const std::uint8_t flag = flags[static_cast<std::size_t>(i)];
        if (flag & short_) {
          if (!In(outline, pos, 1)) return "is cut short in its coordinates";
          const int step = bytes_[pos++];
          // For a one-byte step the second bit is its sign. Steps of 10 with the bit set and 30
          // without it give the coordinates 10 and -20.
          sum += (flag & same) ? step : -step;
        } else if (!(flag & same)) {
          if (!In(outline, pos, 2)) return "is cut short in its coordinates";
          sum += S16(pos);
          pos += 2;
        }
        (*into)[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(sum);
      }
    }
    // A contour that starts off the curve makes the library look at the point after it.
    const int lastStart = contours > 1 ? ends[static_cast<std::size_t>(contours - 2)] + 1 : 0;
    if (!(flags[static_cast<std::size_t>(lastStart)] & 1) && lastStart + 1 >= count)
      return "ends with a contour of one point off the curve";
    glyph.vertices = count + 2 * contours;
    // The box starts at the origin and grows, so it contains (0, 0) even when no point lies there.
    glyph.minX = glyph.maxX = glyph.minY = glyph.maxY = 0.0f;
    for (int i = 0; i < count; ++i) {
      glyph.minX = std::min<float>(glyph.minX, xs[static_cast<std::size_t>(i)]);
      glyph.maxX = std::max<float>(glyph.maxX, xs[static_cast<std::size_t>(i)]);
      glyph.minY = std::min<float>(glyph.minY, ys[static_cast<std::size_t>(i)]);
      glyph.maxY = std::max<float>(glyph.maxY, ys[static_cast<std::size_t>(i)]);
    }
    glyph.state = 2;
    return {};
  }

  // Reads part records until one lacks the flag for more (32). Every record takes at least 6
  // bytes, and each read is tested, so the loop ends within the outline. Whether the named glyphs
  // exist is left to Resolve.
  std::string ReadParts(Glyph& glyph, const Table& outline) {
    glyph.composite = true;
    std::uint64_t pos = outline.offset + 10;
    std::uint16_t flags = 0;
    do {
      if (!In(outline, pos, 4)) return "is cut short in its parts";
      flags = U16(pos);
      Glyph::Part part;
      part.glyph = U16(pos + 2);
      pos += 4;
      // Placing a part by matching points is something the library does not do.
      if (!(flags & 2)) return "places a part by matching points, which is not read";
      // Bit 1 makes the two offsets 16-bit values instead of signed bytes. The scale that follows
      // has one, two or four 2-byte numbers, or none, by the first of the bits 8, 64 and 128 that
      // is set.
      const int arguments = (flags & 1) ? 4 : 2;
      const int scale = (flags & 8) ? 2 : (flags & 64) ? 4 : (flags & 128) ? 8 : 0;
      if (!In(outline, pos, static_cast<std::uint64_t>(arguments + scale)))
        return "is cut short in its parts";
      if (flags & 1) {
        part.e = S16(pos);
        part.f = S16(pos + 2);
      } else {
        part.e = static_cast<std::int8_t>(bytes_[pos]);
        part.f = static_cast<std::int8_t>(bytes_[pos + 1]);
      }
      pos += static_cast<std::uint64_t>(arguments);
      // Scale numbers are fixed point with 14 fraction bits: 24576 reads as 1.5, and the range
      // runs from -2 to just under 2.
      const auto fixed = [this](std::uint64_t at) { return S16(at) / 16384.0f; };
      if (flags & 8) {
        part.a = part.d = fixed(pos);
      } else if (flags & 64) {
        part.a = fixed(pos);
        part.d = fixed(pos + 2);
      } else if (flags & 128) {
        // The file stores the four numbers in the order a, b, c, d. Swapping b and c would shear
        // or rotate the part the wrong way.
        part.a = fixed(pos);
        part.b = fixed(pos + 2);
        part.c = fixed(pos + 4);
        part.d = fixed(pos + 6);
      }
      pos += static_cast<std::uint64_t>(scale);
      glyph.parts.push_back(part);
      if (glyph.parts.size() > 256) return "has more than 256 parts";
    } while (flags & 32);
    return {};
  }

  // A composite glyph's parts, resolved: no cycles, not too deep, not too many points, and every
  // part placed within the coordinates the library keeps in 16 bits.
  std::string Resolve(std::uint16_t index, int depth) {
    Glyph& glyph = glyph_[index];
    if (glyph.state == 2 || !glyph.composite) return {};
    if (glyph.state == 1) return "is a part of itself";
    if (depth > kMaxComponentDepth)
      return "has parts nested more than " + std::to_string(kMaxComponentDepth) + " deep";
    // Set before the recursion, so a part that leads back here is found. It becomes 2 only after
    // the last part; a problem leaves it at 1, which does no harm as Run stops there.
    glyph.state = 1;
    bool any = false;
    for (const Glyph::Part& part : glyph.parts) {
      // A part that is no glyph of the font is left out by the library.
      if (part.glyph >= glyphs_) continue;
      // The part must be resolved first, because its box and vertex count are read just below.
      if (std::string problem = Resolve(part.glyph, depth + 1); !problem.empty()) return problem;
      const Glyph& piece = glyph_[part.glyph];
      if (piece.vertices == 0) continue;
      // The library multiplies the offset by these lengths too. With a = d = 0.5, b = c = 0 and e
      // = 100, a point at x = 200 lands at 0.5 * (0.5 * 200 + 100) = 100.
      const float m = std::sqrt(part.a * part.a + part.b * part.b);
      const float n = std::sqrt(part.c * part.c + part.d * part.d);
      // Placement is affine, so the extremes of the placed box are at its corners and testing them
      // covers every point inside. The origin is added because unused control points are moved
      // along with the rest.
      const std::array<std::array<float, 2>, 5> corners = {{{piece.minX, piece.minY},
                                                            {piece.minX, piece.maxY},
                                                            {piece.maxX, piece.minY},
                                                            {piece.maxX, piece.maxY},
                                                            {0.0f, 0.0f}}};
      for (const auto& [x, y] : corners) {
        const float placedX = m * (part.a * x + part.c * y + part.e);
        const float placedY = n * (part.b * x + part.d * y + part.f);
        // Written as a negated comparison so that a value that is not a number would be refused as
        // well.
        if (!(std::abs(placedX) <= 32767.0f) || !(std::abs(placedY) <= 32767.0f))
          return "places a part outside the coordinates an outline can hold";
        // Drops the fraction, as storing the value in 16 bits does, so an outer composite starts
        // from the coordinates that are kept.
        const float keptX = std::trunc(placedX);
        const float keptY = std::trunc(placedY);
        // The first corner replaces the default box of zeros, which would otherwise stretch the
        // result to a point the parts may not reach.
        if (!any) {
          glyph.minX = glyph.maxX = keptX;
          glyph.minY = glyph.maxY = keptY;
          any = true;
        }
        glyph.minX = std::min(glyph.minX, keptX);
        glyph.maxX = std::max(glyph.maxX, keptX);
        glyph.minY = std::min(glyph.minY, keptY);
        glyph.maxY = std::max(glyph.maxY, keptY);
      }
      glyph.vertices += piece.vertices;
      // Vertices are points plus two a contour, and each contour has at least one point. A total
      // above 3 * 8192 = 24576 therefore means more than 8192 points.
      if (glyph.vertices > 3 * kMaxGlyphPoints)
        return "makes more than " + std::to_string(kMaxGlyphPoints) + " points of its parts";
    }
    glyph.state = 2;
    return {};
  }

  // Picks the map as the library does and then tests the arrays of its format. Formats with a
  // plain array need one length test; format 4 goes to SegmentMap.
  std::string CharacterMap() {
    const Table cmap = Find(Tag("cmap"));
    if (cmap.length < 4) return "its cmap table is cut short";
    const std::uint64_t records = U16(cmap.offset + 2);
    if (!In(cmap, cmap.offset + 4, 8 * records)) return "its cmap table is cut short";
    // The library takes the last map of Unicode it finds, at the place it works out in 32 bits.
    std::uint32_t chosen = 0;
    for (std::uint64_t i = 0; i < records; ++i) {
      const std::uint64_t record = cmap.offset + 4 + 8 * i;
      const std::uint16_t platform = U16(record);
      const std::uint16_t encoding = U16(record + 2);
      // Later records overwrite earlier ones, so the last match wins. The sum is kept in 32 bits
      // to land where the library's does, and In then refuses a place outside cmap.
      if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10)))
        chosen = static_cast<std::uint32_t>(cmap.offset) + U32(record + 4);
    }
    if (chosen == 0) return "has no map of Unicode characters to glyphs";
    const std::uint64_t map = chosen;
    const std::string cut = "its character map is cut short or lies outside its cmap table";
    if (!In(cmap, map, 2)) return cut;
    const std::uint16_t format = U16(map);
    switch (format) {
      case 0: {
        if (!In(cmap, map, 6)) return cut;
        const std::uint16_t length = U16(map + 2);
        // The stored length includes the 6-byte header, so 262 means 256 bytes of map. The first
        // condition keeps the unsigned subtraction from wrapping for a length below 6.
        if (length > 6 && !In(cmap, map + 6, length - 6u)) return cut;
        return {};
      }
      case 6:
        if (!In(cmap, map, 10) || !In(cmap, map + 10, 2ull * U16(map + 8))) return cut;
        return {};
      case 12:
      case 13:
        // Each group is 12 bytes. The multiplication is done in 64 bits, since a 32-bit count
        // times 12 could wrap and look small.
        if (!In(cmap, map, 16) || !In(cmap, map + 16, 12ull * U32(map + 12))) return cut;
        return {};
      case 4:
        return SegmentMap(cmap, map);
      default:
        return "has a character map of format " + std::to_string(format) +
               ", which is not read (0, 4, 6, 12 and 13 are)";
    }
  }

  // Format 4 stores parallel arrays of 2-byte entries: last characters from byte 14, first
  // characters after a 2-byte gap, then deltas, then range offsets. That makes 16 + 8 * segments
  // bytes before any glyph array.
  std::string SegmentMap(const Table& cmap, std::uint64_t map) {
    const std::string cut = "its character map is cut short or lies outside its cmap table";
    if (!In(cmap, map, 14)) return cut;
    const std::uint64_t segments = U16(map + 6) >> 1;
    if (segments == 0) return "its character map has no segments";
    if (!In(cmap, map, 16 + 8 * segments)) return cut;
    // The library's search trusts these three fields: they must be the ones the segment count
    // gives, or it reads outside the segments.
    std::uint64_t power = 1;
    int log = 0;
    while (power * 2 <= segments) {
      power *= 2;
      ++log;
    }
    if ((U16(map + 8) >> 1) != power || U16(map + 10) != log ||
        (U16(map + 12) >> 1) != segments - power)
      return "its character map's search fields do not fit its " + std::to_string(segments) +
             " segments";
    for (std::uint64_t item = 0; item < segments; ++item) {
      const std::uint16_t last = U16(map + 14 + 2 * item);
      const std::uint16_t first = U16(map + 16 + 2 * segments + 2 * item);
      const std::uint64_t rangeOffset = map + 16 + 6 * segments + 2 * item;
      const std::uint16_t offset = U16(rangeOffset);
      // An offset of 0 means the glyph comes from the delta with no further read, and a reversed
      // range holds no characters.
      if (offset == 0 || first > last) continue;
      // The offset counts from its own field, so testing the last character's entry covers the
      // lower ones. For characters 65 to 90 with offset 20, that entry starts 20 + 50 = 70 bytes
      // after the field.
      if (!In(cmap, rangeOffset + offset + 2ull * (last - first), 2))
        return "its character map sends characters " + std::to_string(first) + " to " +
               std::to_string(last) + " outside its cmap table";
    }
    return {};
  }

  // Both tables are optional. A kern table is followed just when its first subtable is of the kind
  // that is read; otherwise its contents are left alone.
  std::string Kerning() {
    const Table gpos = Find(Tag("GPOS"));
    // The library reads the positioning table when there is one, else the kerning table.
    if (gpos.present()) return Positioning(gpos);
    const Table kern = Find(Tag("kern"));
    if (!kern.present()) return {};
    const std::string cut = "its kern table is cut short";
    if (kern.length < 4) return cut;
    if (U16(kern.offset + 2) < 1) return {};
    if (kern.length < 12) return cut;
    if (U16(kern.offset + 8) != 1) return {};
    // The pairs start at byte 18 and take 6 bytes each, so 100 pairs need 600 bytes from there.
    if (!In(kern, kern.offset + 18, 6ull * U16(kern.offset + 10))) return cut;
    return {};
  }

  // Walks from the lookup list to the lookups to their subtables. Each offset counts from the
  // start of the structure that holds it, not from the table, so every level is tested before the
  // next is followed.
  std::string Positioning(const Table& gpos) {
    const std::string cut = "its GPOS table is cut short or points outside itself";
    if (gpos.length < 4) return cut;
    if (U16(gpos.offset) != 1 || U16(gpos.offset + 2) != 0) return {};  // not read
    if (gpos.length < 10) return cut;
    const std::uint64_t list = gpos.offset + U16(gpos.offset + 8);
    if (!In(gpos, list, 2)) return cut;
    const std::uint64_t lookups = U16(list);
    if (!In(gpos, list + 2, 2 * lookups)) return cut;
    for (std::uint64_t i = 0; i < lookups; ++i) {
      const std::uint64_t lookup = list + U16(list + 2 + 2 * i);
      if (!In(gpos, lookup, 6)) return cut;
      if (U16(lookup) != 2) continue;  // only pair adjustments are read
      const std::uint64_t subtables = U16(lookup + 4);
      if (!In(gpos, lookup + 6, 2 * subtables)) return cut;
      for (std::uint64_t k = 0; k < subtables; ++k) {
        const std::uint64_t table = lookup + U16(lookup + 6 + 2 * k);
        // PairAdjustment reads the format and the coverage offset before any test of its own and
        // relies on these four bytes.
        if (!In(gpos, table, 4)) return cut;
        if (std::string problem = PairAdjustment(gpos, table); !problem.empty()) return problem;
      }
    }
    return {};
  }

  // The highest index a coverage table can give, or -1 when it gives none.
  std::int64_t CoverageReach(const Table& gpos, std::uint64_t coverage, bool& inside) const {
    inside = In(gpos, coverage, 4);
    if (!inside) return -1;
    const std::uint64_t count = U16(coverage + 2);
    switch (U16(coverage)) {
      case 1:
        inside = In(gpos, coverage + 4, 2 * count);
        return static_cast<std::int64_t>(count) - 1;
      case 2: {
        inside = In(gpos, coverage + 4, 6 * count);
        if (!inside) return -1;
        std::int64_t reach = -1;
        for (std::uint64_t r = 0; r < count; ++r) {
          const std::uint64_t range = coverage + 4 + 6 * r;
          const std::uint16_t first = U16(range);
          const std::uint16_t last = U16(range + 2);
          // A range covering glyphs 10 to 14 that starts at index 3 reaches index 7. Reversed
          // ranges match no glyph and are passed over.
          if (first <= last)
            reach = std::max<std::int64_t>(reach, U16(range + 4) + (last - first));
        }
        return reach;
      }
      default:
        return -1;
    }
  }

  // Format 1 has 2 bytes a glyph after a 6-byte header, format 2 has 6-byte ranges after a 4-byte
  // one.
  bool ClassTableInside(const Table& gpos, std::uint64_t classes) const {
    if (!In(gpos, classes, 2)) return false;
    switch (U16(classes)) {
      case 1:
        return In(gpos, classes, 6) && In(gpos, classes + 6, 2ull * U16(classes + 4));
      case 2:
        return In(gpos, classes, 4) && In(gpos, classes + 4, 6ull * U16(classes + 2));
      default:
        return true;  // read as no class at all
    }
  }

  // Tests one pair subtable for the single value layout that is read: 2 bytes for the first glyph
  // and none for the second. Subtables with nothing to look up or another layout return early
  // without a problem.
  std::string PairAdjustment(const Table& gpos, std::uint64_t table) {
    const std::string cut = "its GPOS table is cut short or points outside itself";
    bool inside = false;
    const std::int64_t reach = CoverageReach(gpos, table + U16(table + 2), inside);
    if (!inside) return cut;
    if (reach < 0) return {};
    const std::uint16_t format = U16(table);
    if (format != 1 && format != 2) return {};
    if (!In(gpos, table, 8)) return cut;
    if (U16(table + 4) != 4 || U16(table + 6) != 0) return {};  // other value formats: not read
    if (format == 1) {
      // The library reads a pair set's place (and its first field) for any index the coverage
      // gives, before comparing that index with the count of pair sets.
      if (!In(gpos, table + 8, 2 + 2 * static_cast<std::uint64_t>(reach + 1))) return cut;
      const std::uint64_t sets = U16(table + 8);
      for (std::int64_t index = 0; index <= reach; ++index) {
        const std::uint64_t pairs = table + U16(table + 10 + 2 * static_cast<std::uint64_t>(index));
        if (!In(gpos, pairs, 2)) return cut;
        // Sets within the count are searched, so their pairs, 4 bytes each, must fit too. Beyond
        // the count, the 2-byte field tested above is enough.
        if (static_cast<std::uint64_t>(index) < sets && !In(gpos, pairs + 2, 4ull * U16(pairs)))
          return cut;
      }
      return {};
    }
    if (!In(gpos, table, 16)) return cut;
    if (!ClassTableInside(gpos, table + U16(table + 8)) ||
        !ClassTableInside(gpos, table + U16(table + 10)))
      return cut;
    // The values form a grid of first classes by second classes, 2 bytes a cell: 5 by 8 classes
    // need 80 bytes after the 16-byte header. Widening before the multiplication keeps two large
    // 16-bit counts from overflowing.
    const std::uint64_t cells = static_cast<std::uint64_t>(U16(table + 12)) * U16(table + 14);
    if (!In(gpos, table + 16, 2 * cells)) return cut;
    return {};
  }

  std::span<const std::uint8_t> bytes_;
  std::string_view label_;
  std::map<std::uint32_t, Table> tables_;
  // Both are set by Metrics and hold no usable value before it has run.
  std::uint16_t locaFormat_ = 0;
  std::uint64_t glyphs_ = 0;
  std::vector<Glyph> glyph_;
};

}  // namespace

// Problems are worded to follow the label, so a label of "menu.ttf" gives "menu.ttf: has no
// glyphs".
Status CheckFontTables(std::span<const std::uint8_t> font, std::string_view label) {
  if (std::string problem = FontCheck(font, label).Run(); !problem.empty())
    return Error{std::string(label) + ": " + problem};
  return Ok{};
}

}  // namespace pitlane::platform
