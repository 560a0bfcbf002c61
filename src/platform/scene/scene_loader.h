#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/content_file.h"
#include "platform/core/result.h"
#include "platform/scene/fields.h"

namespace pitlane::platform {

class Scene;
class SceneHost;
class SceneManager;

// Content files read and parsed ahead of building (on a worker thread for background loads),
// by their path relative to the content folder ("scenes/Boot.json").
struct PreparedFiles {
  std::map<std::string, nlohmann::json, std::less<>> documents;
  std::string error;  // the first read or parse error, if any
};

// Reads a content file and every template and data asset it names, recursively.
// `onFile` is told after each file (for load progress).
void PrepareContent(const std::filesystem::path& root, const std::string& relativePath,
                    PreparedFiles& files, const std::function<void(int done, int known)>& onFile);

// PrepareContent one file at a time, for loading without a worker thread (the browser): each
// Step reads the next file into `files`.
class ContentPreparation {
 public:
  ContentPreparation(std::filesystem::path root, const std::string& relativePath);
  // Reads one file; false once every file is read or one failed (`files.error` says which).
  bool Step(PreparedFiles& files);
  int done() const { return static_cast<int>(next_); }
  int known() const { return static_cast<int>(queue_.size()); }

 private:
  std::filesystem::path root_;
  std::vector<std::string> queue_;
  std::set<std::string> seen_;
  std::size_t next_ = 0;
};

// Builds scenes, templates and data assets from prepared documents. Runs on the main thread.
class SceneLoader {
 public:
  SceneLoader(SceneHost& host, SceneManager& manager, PreparedFiles& files);

  // Fills `scene` with the objects of "scenes/<name>.json"; components wake when it returns.
  Status BuildScene(const std::string& relativePath, Scene& scene);
  Result<GameObject*> BuildTemplate(const std::string& name);
  Result<std::unique_ptr<Object>> BuildAsset(const std::string& name);

 private:
  struct Place;
  struct PendingFields;
  Result<const nlohmann::json*> Document(const std::string& relativePath);
  Status CreateTree(const nlohmann::json& node, Scene& scene, GameObject* parent, Place place,
                    std::vector<PendingFields>& pending, GameObject*& created);
  Status ApplyObjectFields(Object& object, const nlohmann::json& fields, const Place& place);
  // Applies `fields` (name → value) to the collected fields; `owner` prefixes messages.
  Status ApplyFieldMap(const FieldCollector& collector, const nlohmann::json& fields,
                       const Place& place, const std::string& owner, bool componentEntry);
  Status ApplyValue(const FieldRef& field, const nlohmann::json& value, const Place& place,
                    const std::string& fieldPath);
  Result<Object*> ResolveReference(const nlohmann::json& value, bool (*accepts)(Object*),
                                   Object* (*pickOn)(GameObject&), const Place& place,
                                   const std::string& fieldPath);
  Status ApplyCalls(PersistentCallList& calls, const nlohmann::json& value, const Place& place,
                    const std::string& fieldPath);

  SceneHost& host_;
  SceneManager& manager_;
  PreparedFiles& files_;
  // Objects this loader made, template copies included, against kMaxObjectsPerScene.
  std::size_t objectsMade_ = 0;
  int templateDepth_ = 0;
};

}  // namespace pitlane::platform
