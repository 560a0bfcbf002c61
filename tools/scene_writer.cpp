/*
 * Turns a JSON tree into text laid out by its values and their order alone, and builds small
 * objects for such trees. Serialise starts Emit at column zero; Emit renders a value on one line
 * through Inline, keeps that if it fits, and otherwise packs short entries into lines or calls
 * itself for each entry. All text is appended to one string passed down by reference, and the
 * ordered JSON type keeps fields in insertion order.
 */
#include "scene_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace scene_writer {

double Round3(double value) {
  const double rounded = std::round(value * 1000.0) / 1000.0;
  // Negative zero also equals 0.0, so -0.0004, which rounds to -0.0, comes back as plain 0.0.
  return rounded == 0.0 ? 0.0 : rounded;
}

namespace {

constexpr std::size_t kLineWidth = 100;

std::string FormatNumber(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", Round3(value));
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  // Zeros are stripped only as far as the point, so 100 goes from "100.000" to "100." to "100",
  // and 1.5 from "1.500" to "1.5".
  if (out.back() == '.') out.pop_back();
  return out == "-0" ? "0" : out;
}

std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Inline(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return std::to_string(value.get<long long>());
    case json::value_t::number_float:
      return FormatNumber(value.get<double>());
    case json::value_t::string:
      return Quote(value.get<std::string>());
    case json::value_t::array: {
      std::string out = "[";
      for (std::size_t i = 0; i < value.size(); ++i) out += (i ? ", " : "") + Inline(value[i]);
      return out + "]";
    }
    case json::value_t::object: {
      std::string out = "{";
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        out += (first ? "" : ", ") + Quote(key) + ": " + Inline(item);
        first = false;
      }
      return out + "}";
    }
    default:
      return "null";
  }
}

// Plain values, or short lists of plain values such as [x, y, z]: packed several to a line.
bool Packable(const json& value) {
  if (!value.is_structured()) return true;
  if (!value.is_array()) return false;
  return std::all_of(value.begin(), value.end(), [](const json& v) { return !v.is_structured(); });
}

// Objects and lists go on one line when they fit and hold no list of objects.
bool Flat(const json& value) {
  if (!value.is_structured()) return true;
  for (const json& item : value)
    if (item.is_array() && !item.empty() && item.front().is_object()) return false;
  return std::all_of(value.begin(), value.end(), [](const json& item) {
    return !item.is_structured() || Packable(item) || (item.is_object() && item.size() <= 2);
  });
}

// `column` is how much of the current line the caller has already filled, `indent` the depth of
// the closing bracket. Widths are counted in bytes.
void Emit(const json& value, std::size_t indent, std::size_t column, std::string& out) {
  const std::string flat = Inline(value);
  // A reference or another one-field record stays whole even past the line's width.
  const bool single = value.is_object() && value.size() == 1 && !value.front().is_structured();
  // The extra 1 leaves room for the comma the caller may add: at column 10, a flat text of 89
  // bytes still fits and one of 90 is broken up.
  if (!value.is_structured() || value.empty() || single ||
      (Flat(value) && column + flat.size() + 1 <= kLineWidth)) {
    out += flat;
    return;
  }
  const std::string inner(indent + 2, ' ');
  if (value.is_array() && std::all_of(value.begin(), value.end(), Packable)) {
    out += "[\n";
    std::string line;
    for (std::size_t i = 0; i < value.size(); ++i) {
      const std::string item = Inline(value[i]) + (i + 1 < value.size() ? "," : "");
      // An item too wide for any line still gets its own; the empty check avoids writing a blank
      // line before it.
      if (!line.empty() && inner.size() + line.size() + 1 + item.size() > kLineWidth) {
        out += inner + line + "\n";
        line.clear();
      }
      line += (line.empty() ? "" : " ") + item;
    }
    out += inner + line + "\n" + std::string(indent, ' ') + "]";
    return;
  }
  if (value.is_array()) {
    out += "[\n";
    for (std::size_t i = 0; i < value.size(); ++i) {
      out += inner;
      Emit(value[i], indent + 2, inner.size(), out);
      out += i + 1 < value.size() ? ",\n" : "\n";
    }
    out += std::string(indent, ' ') + "]";
    return;
  }
  out += "{\n";
  std::size_t i = 0;
  for (const auto& [key, item] : value.items()) {
    // The key counts towards the width, so the value's fit is tested from where it really starts.
    const std::string head = inner + Quote(key) + ": ";
    out += head;
    Emit(item, indent + 2, head.size(), out);
    out += ++i < value.size() ? ",\n" : "\n";
  }
  out += std::string(indent, ' ') + "}";
}

}  // namespace

std::string Serialise(const json& scene) {
  std::string out;
  Emit(scene, 0, 0, out);
  return out + "\n";
}

json Ref(const std::string& path) {
  // The library reads a braced list of string-and-value pairs as an object, hence the doubled
  // braces.
  return json{{"ref", path}};
}

json Object(const std::string& name) {
  return json{{"name", name}};
}

json Single(const std::string& name, json component) {
  json object = Object(name);
  object["components"] = json::array({std::move(component)});
  return object;
}

}  // namespace scene_writer
