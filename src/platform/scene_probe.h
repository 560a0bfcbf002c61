#pragma once

// Questions about one object of a scene file, answered without parsing the whole file: listings
// ask them of every scene of the build list at once (which scenes are tracks, how long their
// routes are), and a track scene is mostly collision meshes nobody needs for that.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/result.h"

namespace pitlane::platform {

// What a scene file's text says of the object named `name`:
//  - found: a scene document holding only that object ({"objects": [<the object>]}), when it is
//    one of the scene's top-level objects and `name` occurs nowhere else in the text;
//  - absent: `name` occurs nowhere in the text and the scene instances no template (which could
//    bring an object of that name);
//  - unsure (an error): anything else, such as the name also named elsewhere, the object nested
//    in another or text that is not laid out as a scene: the caller loads the scene instead.
struct SceneProbe {
  std::optional<nlohmann::json> document;  // empty: absent
};
Result<SceneProbe> ProbeSceneObject(std::string_view text, std::string_view name,
                                    const std::string& shownName);

}  // namespace pitlane::platform
