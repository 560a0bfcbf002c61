#pragma once

// Writing scene files the way the content tools lay them out: compact, diff-friendly JSON
// (numbers to three decimals, short lists and small records on one line, everything else one
// entry a line within 100 columns), and the building blocks every scene file uses.

#include <string>

#include <nlohmann/json.hpp>

namespace scene_writer {

using json = nlohmann::ordered_json;

// To three decimals, the precision every written number has; never -0.
double Round3(double value);

// The scene (or template) as the file's text, ending with a newline.
std::string Serialise(const json& scene);

// A reference to an object by its path in the scene: {"ref": "Root/Child"}.
json Ref(const std::string& path);
// An object with only a name.
json Object(const std::string& name);
// An object with a name and one component.
json Single(const std::string& name, json component);

}  // namespace scene_writer
