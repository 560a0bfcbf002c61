#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace pitlane::platform {

// A file the game writes for the player (a screenshot, a trace). Every write, the flushes and
// the close are checked, so a full disk or a device that refuses data ends in an error naming
// the file and the reason, never in a short file reported as written.
class OutputFile {
 public:
  // Creates or truncates `file`. `what` names it in messages ("trace", "screenshot").
  static Result<std::unique_ptr<OutputFile>> Create(const std::filesystem::path& file,
                                                    std::string_view what);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Appends `bytes`. After the first failure nothing more is written; `Close` reports it.
  void Write(std::string_view bytes);
  // Hands what was written so far to the file system.
  void Flush();
  // True once a write or a flush failed.
  bool failed() const { return error_ != 0; }
  // Flushes and closes the file: the first failure of any write, flush or the close itself, or
  // Ok when every byte reached the file. Closing twice reports the first result again.
  Status Close();

 private:
  OutputFile(std::FILE* stream, std::filesystem::path file, std::string what)
      : stream_(stream), file_(std::move(file)), what_(std::move(what)) {}
  void Fail(int error);

  std::FILE* stream_;
  std::filesystem::path file_;
  std::string what_;
  int error_ = 0;
};

// Writes `bytes` as the whole of `file` with every step checked (see OutputFile).
Status WriteWholeFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                      std::string_view what);

}  // namespace pitlane::platform
