/*
 * Answers a question about one named object by searching the raw text for the name and parsing
 * only the array element that holds it. A plain text search comes first and settles the absent and
 * repeated cases without any walk. Otherwise a forward-only cursor steps over the top-level keys
 * to the "objects" array, then over its elements until one spans the position found. Only that
 * element goes to the JSON parser, and whatever the walk cannot confirm ends as an error.
 */
#include "platform/scene_probe.h"

#include <array>

#include "platform/content_file.h"

namespace pitlane::platform {
namespace {

// Walks JSON text structurally, without making values of what it skips: strings are only
// looked through for their end, numbers and words for the next delimiter.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::size_t at() const { return at_; }

  void Space() {
    while (at_ < text_.size() && std::string_view(" \t\r\n").find(text_[at_]) != npos) ++at_;
  }

  // Leading whitespace is consumed even when the character does not match, so a failed call can be
  // followed by another attempt at the same token.
  bool Take(char c) {
    Space();
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  // A string's raw text between its quotes (escapes as they stand).
  std::optional<std::string_view> String() {
    Space();
    if (at_ >= text_.size() || text_[at_] != '"') return std::nullopt;
    const std::size_t start = ++at_;
    while (at_ < text_.size()) {
      if (text_[at_] == '\\') {
        // Stepping over the escaped character keeps \" from ending the string. A backslash at the
        // very end moves the position past the text, which is why bounds are tested with < or >=.
        at_ += 2;
      } else if (text_[at_] == '"') {
        return text_.substr(start, at_++ - start);
      } else {
        ++at_;
      }
    }
    return std::nullopt;
  }

  // One value of any kind; false where the text ends first.
  bool Skip() {
    Space();
    if (at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '"') return String().has_value();
    if (c == '{' || c == '[') {
      // Most of a scene is lists of numbers: only quotes and brackets stop the walk.
      static constexpr auto kStops = [] {
        std::array<bool, 256> stops{};
        for (const unsigned char stop : {'"', '{', '[', '}', ']'}) stops[stop] = true;
        return stops;
      }();
      // Both bracket kinds share one count, so mismatched pairs go unnoticed here: {"a":[1]} runs
      // 1, 2, 1, 0.
      int depth = 0;
      while (at_ < text_.size()) {
        const char d = text_[at_];
        if (!kStops[static_cast<unsigned char>(d)]) {
          ++at_;
          continue;
        }
        if (d == '"') {
          if (!String()) return false;
          continue;
        }
        if (d == '{' || d == '[') ++depth;
        if ((d == '}' || d == ']') && --depth == 0) {
          ++at_;
          return true;
        }
        ++at_;
      }
      return false;
    }
    const std::size_t start = at_;
    while (at_ < text_.size() && std::string_view(",]} \t\r\n").find(text_[at_]) == npos) ++at_;
    // False when no character was consumed, as at the ] of an empty array, which ends the caller's
    // loop.
    return at_ > start;
  }

 private:
  static constexpr std::size_t npos = std::string_view::npos;

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

Result<SceneProbe> ProbeSceneObject(std::string_view text, std::string_view name,
                                    const std::string& shownName) {
  const std::string unsure = shownName + ": \"" + std::string(name) + "\" ";
  const std::size_t named = text.find(name);
  if (named == std::string_view::npos) {
    if (text.find("\"template\"") != std::string_view::npos)
      return Error{unsure + "could come from a template the scene instances"};
    return SceneProbe{};
  }
  // Searching from named + 1 also counts overlapping matches and longer names: "Car" beside
  // "Car_01" is unsure.
  if (text.find(name, named + 1) != std::string_view::npos)
    return Error{unsure + "occurs more than once"};

  Reader reader(text);
  if (!reader.Take('{')) return Error{unsure + "is in a file that is not a scene"};
  while (true) {
    const std::optional<std::string_view> key = reader.String();
    if (!key || !reader.Take(':')) break;
    if (*key == "objects" && reader.Take('[')) {
      while (true) {
        reader.Space();
        const std::size_t begin = reader.at();
        if (!reader.Skip()) break;
        // Offsets are half-open: an element spanning 20 to 80 holds a match at 35, not one at 80.
        if (begin <= named && named < reader.at()) {
          Result<nlohmann::json> object =
              ParseContentJson(text.substr(begin, reader.at() - begin), shownName);
          if (!object) return object.error();
          const auto own = object->is_object() ? object->find("name") : object->end();
          // Rejects a match in a nested object, another field or part of a longer name.
          if (own == object->end() || *own != name)
            return Error{unsure + "is not the name of a top-level object"};
          SceneProbe probe;
          probe.document = nlohmann::json{{"objects", nlohmann::json::array({std::move(*object)})}};
          return probe;
        }
        if (!reader.Take(',')) break;
      }
      break;
    }
    if (!reader.Skip() || !reader.Take(',')) break;
  }
  return Error{unsure + "is not the name of a top-level object"};
}

}  // namespace pitlane::platform
