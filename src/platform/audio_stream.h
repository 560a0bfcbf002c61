#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace pitlane::platform {

// A piece of music that is streamed from its file while it plays (Ogg Vorbis): only what it is
// stays in memory, and each voice that plays it decodes its own way through the file.
class AudioStream {
 public:
  AudioStream(std::string name, std::filesystem::path file, int sampleRate, int channels,
              double length)
      : name_(std::move(name)),
        file_(std::move(file)),
        sampleRate_(sampleRate),
        channels_(channels),
        length_(length) {}

  // The content name it was opened by ("race_1" for music/race_1.ogg).
  const std::string& name() const { return name_; }
  const std::filesystem::path& file() const { return file_; }
  int sampleRate() const { return sampleRate_; }
  // 1 or 2; stereo music is played as it is, never panned.
  int channels() const { return channels_; }
  // Seconds at pitch 1.
  double length() const { return length_; }

 private:
  std::string name_;
  std::filesystem::path file_;
  int sampleRate_;
  int channels_;
  double length_;
};

// Decodes one voice's way through a stream, 16-bit samples interleaved by channel.
class AudioStreamDecoder {
 public:
  virtual ~AudioStreamDecoder() = default;
  // Moves to `seconds` into the piece (clamped into it); false when the file will not seek.
  virtual bool Seek(double seconds) = 0;
  // Fills `samples` from the current position on; returns the sample frames written, fewer
  // than asked for only at the end of the piece (0 there) or when the file turns out damaged.
  virtual std::size_t Read(std::span<std::int16_t> samples) = 0;
};

// Opens a piece and reads what it is; errors start with `fileLabel` and say what is wrong. A
// build without a decoder (the browser's) refuses every piece, saying so.
Result<std::shared_ptr<const AudioStream>> OpenAudioStream(const std::filesystem::path& file,
                                                           std::string name,
                                                           std::string_view fileLabel);
// A decoder at the start of `stream`; nullptr when the file can no longer be opened.
std::unique_ptr<AudioStreamDecoder> StartDecoding(const AudioStream& stream);
// Whether this build decodes music at all.
bool DecodesMusic();

}  // namespace pitlane::platform
