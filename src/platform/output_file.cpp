/*
 * Writes a file through a C stream and keeps the first failure in error_. From then on Write and
 * Flush do nothing, and Close turns the kept code into its message. WriteWholeFile is the whole
 * path in one call: Create, one Write, then Close.
 */
#include "platform/output_file.h"

#include <cerrno>
#include <cstring>

namespace pitlane::platform {

Result<std::unique_ptr<OutputFile>> OutputFile::Create(const std::filesystem::path& file,
                                                       std::string_view what) {
  std::FILE* stream = std::fopen(file.c_str(), "wb");
  if (stream == nullptr)
    return Error{std::string(what) + " " + file.string() + ": cannot be written (" +
                 std::strerror(errno) + ")"};
  // The constructor is private, so std::make_unique could not reach it.
  return std::unique_ptr<OutputFile>(new OutputFile(stream, file, std::string(what)));
}

OutputFile::~OutputFile() {
  // Runs only when Close was not called; the result of fclose is dropped here, so a caller that
  // needs it must call Close first.
  if (stream_ != nullptr) std::fclose(stream_);
}

void OutputFile::Fail(int error) {
  // A failing stream may leave errno unset; the full disk is by far the likeliest cause.
  if (error_ == 0) error_ = error != 0 ? error : ENOSPC;
}

void OutputFile::Write(std::string_view bytes) {
  if (stream_ == nullptr || error_ != 0 || bytes.empty()) return;
  // Successful library calls do not reset errno, so an old value could otherwise be reported as
  // the cause.
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) Fail(errno);
}

void OutputFile::Flush() {
  if (stream_ == nullptr || error_ != 0) return;
  errno = 0;
  if (std::fflush(stream_) != 0) Fail(errno);
}

Status OutputFile::Close() {
  if (stream_ != nullptr) {
    Flush();
    errno = 0;
    const int closed = std::fclose(stream_);
    // Keeps a second Close and the destructor from closing the stream again.
    stream_ = nullptr;
    if (closed != 0) Fail(errno);
  }
  if (error_ != 0)
    return Error{what_ + " " + file_.string() + ": could not be written whole (" +
                 std::strerror(error_) + ")"};
  return Ok{};
}

Status WriteWholeFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                      std::string_view what) {
  auto out = OutputFile::Create(file, what);
  if (!out) return out.error();
  (*out)->Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return (*out)->Close();
}

}  // namespace pitlane::platform
