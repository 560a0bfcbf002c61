// The code's layout as the README draws it: every source folder named in its layout section,
// and the includes running the way the order written there says.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = PITLANE_SOURCE_DIR;

std::string Read(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The README's "How the code is laid out" section, up to the next section of its level.
std::string LayoutSection() {
  const std::string readme = Read(kRoot / "README.md");
  // The leading newline ties the match to the start of a line. A missing heading gives an empty
  // section, which the tests report as a failure of its own.
  const std::size_t begin = readme.find("\n## How the code is laid out");
  if (begin == std::string::npos) return {};
  // Searching from begin + 1 steps past this heading's own newline, or the search would find the
  // heading itself. Deeper headings such as "\n### " do not match, so they stay inside the
  // section.
  const std::size_t end = readme.find("\n## ", begin + 1);
  return readme.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The game folders' levels from the section's one line of arrows,
// "data, audio → vehicle, ai → …": a folder may include its own level and those before it.
std::map<std::string, int> WrittenOrder(const std::string& section) {
  std::map<std::string, int> level;
  const std::string arrow = "→";
  for (const std::string& line : Lines(section)) {
    if (line.find(arrow) == std::string::npos) continue;
    int at = 0;
    std::size_t start = 0;
    while (true) {
      const std::size_t stop = line.find(arrow, start);
      // On the last step stop is npos; the length is then larger than what is left, and substr
      // cuts it at the end of the line.
      const std::string step = line.substr(start, stop - start);
      // Each run of lowercase letters counts as a folder, so the line of arrows must hold folder
      // names and no other words. "data, audio → vehicle, ai" gives data and audio 0, vehicle and
      // ai 1.
      static const std::regex kName("[a-z_]+");
      for (auto it = std::sregex_iterator(step.begin(), step.end(), kName);
           it != std::sregex_iterator(); ++it)
        level[it->str()] = at;
      if (stop == std::string::npos) break;
      // The arrow takes several bytes in UTF-8, so its whole size is skipped, not one character.
      start = stop + arrow.size();
      ++at;
    }
    break;
  }
  return level;
}

struct Include {
  std::string file;  // relative to the checkout
  std::string target;
};

// The quoted includes of every source file under `folder`.
std::vector<Include> IncludesUnder(const fs::path& folder) {
  // The backslash before the last quote keeps the raw string open: a bracket followed directly by
  // a quote would end it. Includes in angle brackets do not match and are left out.
  static const std::regex kInclude(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::vector<Include> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
    // Forward slashes on each platform: the tests below cut and count paths by them.
    const std::string file = fs::relative(entry.path(), kRoot).generic_string();
    for (const std::string& line : Lines(Read(entry.path()))) {
      std::smatch match;
      if (std::regex_search(line, match, kInclude)) found.push_back({file, match[1].str()});
    }
  }
  // Directory iteration has no set order; sorting keeps the lines of one file together in a
  // failure's text.
  std::sort(found.begin(), found.end(),
            [](const Include& a, const Include& b) { return a.file < b.file; });
  return found;
}

// "net/protocol.h" gives "net". A path without a slash comes back whole, since substr then runs to
// the end.
std::string FirstFolder(const std::string& path) {
  return path.substr(0, path.find('/'));
}

TEST(Layout, TheReadmeNamesEveryFolderOfTheSourcesAndNoOther) {
  const std::string section = LayoutSection();
  ASSERT_FALSE(section.empty()) << "README.md has no \"How the code is laid out\" section";
  // Entries of the layout block start their line with the folder's path.
  static const std::regex kEntry(R"(^(src/[a-z_/]+)/\s)");
  std::set<std::string> named;
  for (const std::string& line : Lines(section)) {
    std::smatch match;
    if (std::regex_search(line, match, kEntry)) named.insert(match[1].str());
  }
  std::set<std::string> present;
  for (const auto& entry : fs::recursive_directory_iterator(kRoot / "src"))
    if (entry.is_directory()) present.insert(fs::relative(entry.path(), kRoot).generic_string());
  EXPECT_EQ(named, present);
}

TEST(Layout, GameFoldersIncludeOnlyTheirOwnLevelAndTheLevelsBefore) {
  const std::map<std::string, int> level = WrittenOrder(LayoutSection());
  ASSERT_FALSE(level.empty()) << "the README's layout section writes down no order";
  // Breaches are gathered as text and compared once at the end, so a single run lists them all.
  std::string againstTheOrder;
  for (const auto& entry : fs::directory_iterator(kRoot / "src")) {
    const std::string folder = entry.path().filename().string();
    if (!entry.is_directory() || folder == "platform") continue;
    const auto own = level.find(folder);
    // Without a level of its own a folder's includes cannot be judged, so the folder itself is
    // reported and skipped.
    if (own == level.end()) {
      againstTheOrder += "src/" + folder + "/ is not in the written order\n";
      continue;
    }
    for (const Include& include : IncludesUnder(entry.path())) {
      const auto target = level.find(FirstFolder(include.target));
      // Targets outside the written order pass, and so does the same level. With data at 0 and
      // vehicle at 1, data including vehicle is reported (1 > 0), the reverse is not.
      if (target != level.end() && target->second > own->second)
        againstTheOrder += include.file + " includes " + include.target + "\n";
    }
  }
  EXPECT_EQ(againstTheOrder, "");
}

TEST(Layout, TheEnginesServicesNeedNeitherTheEngineNorTheGame) {
  std::string wrong;
  for (const Include& include : IncludesUnder(kRoot / "src/platform")) {
    // "src/platform/engine.h" has two slashes and "src/platform/core/log.h" three, so more than
    // two means a file inside a service's folder. Files directly in src/platform may include the
    // engine.
    const bool inService = std::count(include.file.begin(), include.file.end(), '/') > 2;
    if (FirstFolder(include.target) != "platform")
      wrong += include.file + " includes " + include.target + "\n";
    else if (inService && include.target == "platform/engine.h")
      wrong += include.file + " includes the engine it is a part of\n";
  }
  EXPECT_EQ(wrong, "");
}

}  // namespace
