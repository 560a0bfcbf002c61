/*
 * Reads content files, parses their JSON, and tests the numbers, names and paths they hold.
 * ParseContentJson works on text already in memory, such as ReadContentFile returns, and scans the
 * nesting before the JSON library builds a tree. Both hand refusals back as an Error led by the
 * shown name, while the remaining checks answer with a bool or an offset and leave the wording to
 * the caller. No state is kept between calls.
 */
#include "platform/content_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pitlane::platform {

using nlohmann::json;

namespace {

// The dots count toward the limit: with 160, a longer text keeps 157 bytes plus "...". `maxLength`
// must be at least 3, or the subtraction wraps.
std::string Cut(std::string text, std::size_t maxLength) {
  if (text.size() > maxLength) text = text.substr(0, maxLength - 3) + "...";
  return text;
}

std::string LineAndColumn(const std::string& text, std::size_t byte) {
  int line = 1;
  int column = 1;
  for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

// Brackets inside strings are text and do not count. The result is the offset of the bracket that
// opens level 129. Mismatched brackets are not reported here; the parser refuses them.
std::size_t ContentNestingTooDeepAt(std::string_view text) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // The byte after a backslash is skipped, so an escaped quote does not end the string.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxContentNesting) return i;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return std::string_view::npos;
}

bool IsContentFloat(const json& value) {
  if (!value.is_number()) return false;
  // Integers pass unchecked: even the largest 64-bit one, about 1.8e19, is far below the float
  // limit of about 3.4e38.
  if (!value.is_number_float()) return true;
  const double number = value.get<double>();
  return std::isfinite(number) && std::fabs(number) <= std::numeric_limits<float>::max();
}

Result<std::string> ReadContentFile(const std::filesystem::path& file,
                                    const std::string& shownName) {
  // Not blocking: opening a FIFO for reading would otherwise wait for a writer forever.
  const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Error{shownName + ": cannot be read (" + std::strerror(errno) + ")"};
  struct stat info {};
  std::string text;
  std::string problem;
  // Asks about the open descriptor, not the path, so the checks hold for the very file that is
  // read even if the path is replaced meanwhile.
  if (fstat(fd, &info) != 0) {
    problem = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    problem = S_ISDIR(info.st_mode) ? "is a folder, not a file"
                                    : "is not a regular file (a FIFO, a device or a socket)";
  } else if (static_cast<std::uint64_t>(info.st_size) > kMaxContentFileBytes) {
    problem = "is " + std::to_string(info.st_size) + " bytes, over the limit of " +
              std::to_string(kMaxContentFileBytes) + " for a content file";
  } else {
    // The size is fixed here, so a file that grows during the read is still taken only up to the
    // size that passed the limit.
    text.resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = read(fd, text.data() + got, text.size() - got);
      // A signal interrupted the call before any data arrived; the read is simply tried again.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    // A file that shrank while being read is read as far as it went.
    text.resize(got);
  }
  // The branches above record a problem instead of returning, so that each of them reaches this
  // close. The errno text was saved first because close may change errno.
  close(fd);
  if (!problem.empty()) return Error{shownName + ": " + problem};
  return text;
}

Result<json> ParseContentJson(std::string_view text, const std::string& shownName) {
  const std::string_view view(text);
  if (const std::size_t at = ContentNestingTooDeepAt(view); at != std::string_view::npos)
    return Error{shownName + ": " + LineAndColumn(std::string(view.substr(0, at + 1)), at) +
                 ": lists and objects nest deeper than " + std::to_string(kMaxContentNesting) +
                 " levels"};
  try {
    // parse_error derives from json::exception, so its handler must come first for syntax errors
    // to get their line and column.
    return json::parse(view.begin(), view.end());
  } catch (const json::parse_error& error) {
    std::string what = error.what();
    // Drops the library's prefix with its own position, since LineAndColumn supplies one.
    const std::size_t detail = what.find("syntax error");
    if (detail != std::string::npos) what = what.substr(detail);
    // The library counts bytes from 1, LineAndColumn from 0: a reported 5 becomes offset 4. A 0
    // stays 0 rather than wrapping.
    const std::size_t byte = error.byte == 0 ? 0 : error.byte - 1;
    return Error{shownName + ": " +
                 LineAndColumn(std::string(view.substr(0, std::min(byte + 1, view.size()))), byte) +
                 ": " + Cut(what, 160)};
  } catch (const json::exception& error) {
    // A number too large for a double, above all.
    std::string what = error.what();
    // Strips the bracketed exception id that the library puts in front of its message.
    const std::size_t detail = what.find("] ");
    if (detail != std::string::npos) what = what.substr(detail + 2);
    return Error{shownName + ": " + Cut(what, 160)};
  }
}

std::string DescribeContentValue(const json& value, std::size_t maxLength) {
  // Deep or large values are summed up rather than written out whole.
  if (value.is_array() && value.size() > maxLength)
    return "a list of " + std::to_string(value.size()) + " values";
  if (value.is_object() && value.size() > maxLength)
    return "an object of " + std::to_string(value.size()) + " fields";
  // With the replace handler, invalid UTF-8 in a string is written as a replacement character; the
  // default handler would throw while a message is being built.
  return Cut(value.dump(-1, ' ', false, json::error_handler_t::replace), maxLength);
}

bool IsInsideContent(const std::filesystem::path& root, const std::filesystem::path& file) {
  std::error_code error;
  // weakly_canonical follows links in the part of the path that exists and only tidies the rest,
  // which is why a missing file can be judged. A path that cannot be resolved counts as outside.
  const std::filesystem::path base = std::filesystem::weakly_canonical(root, error);
  if (error) return false;
  const std::filesystem::path target = std::filesystem::weakly_canonical(file, error);
  if (error) return false;
  // Compares whole path elements, not characters, so "/data/content2" is not inside
  // "/data/content". The root itself counts as inside.
  const auto [stop, rest] = std::mismatch(base.begin(), base.end(), target.begin(), target.end());
  return stop == base.end();
}

bool IsSafeContentName(std::string_view name) {
  if (name.empty() || name.size() > kMaxContentName || name.front() == '/' || name.back() == '/')
    return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t slash = name.find('/', start);
    const std::string_view part = name.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // Two slashes in a row give an empty part here, so "cars//a" is refused.
    if (part.empty() || part.size() > kMaxContentNamePart || part == "." || part == "..")
      return false;
    // The cast matters because isalnum is undefined for negative values, which bytes above 127
    // become where char is signed.
    for (char c : part)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' ||
            c == ' '))
        return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

}  // namespace pitlane::platform
