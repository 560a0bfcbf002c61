#pragma once

// Objects and texts of the running scenes named by path: the root object's name, then the
// path below it ("Canvas_MainMenu/Panel/Txt_Title").

#include <string>

#include "platform/engine.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace pitlane::e2e {

inline platform::GameObject* ObjectAt(platform::Engine& engine, const std::string& path) {
  const std::size_t slash = path.find('/');
  platform::GameObject* root = engine.Find(path.substr(0, slash));
  if (root == nullptr || slash == std::string::npos) return root;
  return root->transform().Find(path.substr(slash + 1));
}

inline std::string TextAt(platform::Engine& engine, const std::string& path) {
  platform::GameObject* object = ObjectAt(engine, path);
  const auto* text = object ? object->GetComponent<platform::Text>() : nullptr;
  return text ? text->text : "(no text at " + path + ")";
}

}  // namespace pitlane::e2e
