#include "platform/audio_stream.h"

// The stand-in for builds without libvorbisfile (the browser's): no piece of music opens, so
// every source that streams one stays silent, with one warning naming the piece.

namespace pitlane::platform {

bool DecodesMusic() {
  return false;
}

Result<std::shared_ptr<const AudioStream>> OpenAudioStream(const std::filesystem::path&,
                                                           std::string, std::string_view fileLabel) {
  return Error{std::string(fileLabel) + ": this build plays no music (built without Ogg Vorbis)"};
}

std::unique_ptr<AudioStreamDecoder> StartDecoding(const AudioStream&) {
  return nullptr;
}

}  // namespace pitlane::platform
