/*
 * Decides whether two games can race together, by comparing the version text and a hash per
 * content file, and cleans up player names. ContentDigests builds a name-sorted list through
 * HashFile; JoinRefusal looks up the host's needed entries in the joining game's list with
 * FindDigest and returns the first difference as text. Nothing is kept between calls.
 */
#include "net/join_check.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace pitlane::net {

namespace {

std::uint64_t HashFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
  char byte = 0;
  bool any = false;
  while (in.get(byte)) {
    any = true;
    hash ^= static_cast<unsigned char>(byte);
    hash *= 1099511628211ull;
  }
  // 0 stands for a file that is missing, unreadable or empty.
  return any ? hash : 0;
}

// The result points into the list, so it holds only while the list is alive and unchanged.
const ContentDigest* FindDigest(const std::vector<ContentDigest>& list, std::string_view name) {
  for (const ContentDigest& entry : list)
    if (entry.name == name) return &entry;
  return nullptr;
}

}  // namespace

std::string GameVersion() {
  return "Pitlane 0.9 (protocol " + std::to_string(kProtocolVersion) + ")";
}

std::vector<ContentDigest> ContentDigests(const std::filesystem::path& contentRoot,
                                          const std::vector<std::string>& tracks) {
  std::vector<ContentDigest> digests;
  for (const std::string& track : tracks)
    digests.push_back({"track " + track, HashFile(contentRoot / "scenes" / (track + ".json"))});
  // With the error code, a missing cars folder adds no entries instead of throwing.
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator(contentRoot / "templates" / "cars", error)) {
    if (entry.path().extension() != ".json") continue;
    digests.push_back({"car " + entry.path().stem().string(), HashFile(entry.path())});
  }
  // Directory order is unspecified, so the sort has to come before the cut below.
  std::sort(digests.begin(), digests.end(),
            [](const ContentDigest& a, const ContentDigest& b) { return a.name < b.name; });
  if (digests.size() > kMaxContentEntries) digests.resize(kMaxContentEntries);
  return digests;
}

std::string JoinRefusal(const Hello& hello, std::string_view game,
                        const std::vector<ContentDigest>& content, std::string_view track) {
  if (hello.protocol != kProtocolVersion || hello.game != game)
    return "the host runs " + std::string(game) + ", this game is " +
           (hello.game.empty() ? std::string("of an unknown version") : hello.game);
  const std::string raced = "track " + std::string(track);
  for (const ContentDigest& mine : content) {
    // Every car counts but only the raced track does: racing "A", a different "track B" is no
    // obstacle.
    const bool needed = mine.name == raced || mine.name.starts_with("car ");
    if (!needed) continue;
    const ContentDigest* theirs = FindDigest(hello.content, mine.name);
    if (theirs == nullptr) return "this game has no " + mine.name + ", which the host races";
    if (theirs->hash != mine.hash) return mine.name + " differs from the host's";
  }
  return {};
}

std::string SanitizeName(std::string_view raw, int slot) {
  std::string name;
  for (const char c : raw) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-' || c == '.' || c == ' ';
    if (!keep) continue;
    // Tests the name built so far, not the raw text, so "A ! B" becomes "A B".
    if (c == ' ' && (name.empty() || name.back() == ' ')) continue;
    name += c;
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  // The cut can leave a space at the end, hence the second trim.
  if (name.size() > kMaxNameBytes) name.resize(kMaxNameBytes);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name.empty() ? "Player " + std::to_string(slot + 1) : name;
}

}  // namespace pitlane::net
