#pragma once

// The checks every content file passes before anything is built from it: what kind of file it
// is, its size, how deep it nests, whether its numbers fit, and whether the names in it are
// names. The engine's loaders and the content tools share them, so a tool never writes a file
// the game would refuse, and both say why in the same words.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/result.h"

namespace pitlane::platform {

// Limits on content, far above any real scene (the largest track is about 0.6 MB, nests 14
// levels deep and builds about 550 objects), so that a mistyped or hostile file ends in one
// message instead of running out of memory or stack.
inline constexpr std::size_t kMaxContentFileBytes = 64u << 20;
inline constexpr int kMaxContentNesting = 128;
inline constexpr std::size_t kMaxObjectsPerScene = 200000;
// Templates that instance templates, this many deep at most.
inline constexpr int kMaxTemplateDepth = 32;

// Reads a content file (scene, template, data asset, timeline, build list) whole. Refuses what is
// not a regular file (a folder, a FIFO, a device) and files over kMaxContentFileBytes; messages
// start with `shownName`.
Result<std::string> ReadContentFile(const std::filesystem::path& file,
                                    const std::string& shownName);
// Parses JSON text, refusing nesting deeper than kMaxContentNesting and numbers a double cannot
// hold; messages start with `shownName` and give the line and column.
Result<nlohmann::json> ParseContentJson(std::string_view text, const std::string& shownName);
// The byte at which lists and objects in JSON text nest deeper than kMaxContentNesting, or npos.
std::size_t ContentNestingTooDeepAt(std::string_view text);
// A value as the author wrote it, cut to `maxLength` characters for a one-line message.
std::string DescribeContentValue(const nlohmann::json& value, std::size_t maxLength = 60);
// Whether a value is a number that a float field holds: whole numbers, and finite numbers within
// the float range (a larger one would turn into infinity when read).
bool IsContentFloat(const nlohmann::json& value);

// A content name ("cars/Car_01") is plain: relative, no "..", no backslashes, no empty parts,
// only letters, digits, "_", "-", "." and spaces, parts of at most kMaxContentNamePart bytes and
// at most kMaxContentName in all.
inline constexpr std::size_t kMaxContentNamePart = 128;
inline constexpr std::size_t kMaxContentName = 256;
bool IsSafeContentName(std::string_view name);
// Whether `file` (which may not exist) stays inside the content folder `root` once every link on
// the way is followed: a link out of the folder is refused like a ".." in a name.
bool IsInsideContent(const std::filesystem::path& root, const std::filesystem::path& file);

}  // namespace pitlane::platform
