#include <cstdio>
#include <system_error>

#include "platform/audio_stream.h"

// Ogg Vorbis through libvorbisfile, on the game's own file callbacks (the header's static ones
// would be copied into this file unused).
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

namespace pitlane::platform {
namespace {

// Far beyond any piece the game ships (a few hundred kilobytes each).
constexpr std::uintmax_t kMaxMusicBytes = 64u << 20;

std::size_t ReadFile(void* into, std::size_t size, std::size_t count, void* file) {
  return std::fread(into, size, count, static_cast<std::FILE*>(file));
}
int SeekFile(void* file, ogg_int64_t offset, int whence) {
  return std::fseek(static_cast<std::FILE*>(file), static_cast<long>(offset), whence);
}
int CloseFile(void* file) {
  return std::fclose(static_cast<std::FILE*>(file));
}
long TellFile(void* file) {
  return std::ftell(static_cast<std::FILE*>(file));
}
constexpr ov_callbacks kCallbacks{ReadFile, SeekFile, CloseFile, TellFile};

std::string VorbisError(int code) {
  switch (code) {
    case OV_ENOTVORBIS:
      return "not an Ogg Vorbis file";
    case OV_EVERSION:
      return "a Vorbis version this decoder does not know";
    case OV_EBADHEADER:
      return "a damaged Vorbis header";
    case OV_EREAD:
      return "cannot be read";
    default:
      return "damaged (Vorbis error " + std::to_string(code) + ")";
  }
}

// An opened file; closes it with the decoder.
class VorbisDecoder final : public AudioStreamDecoder {
 public:
  ~VorbisDecoder() override {
    if (open_) ov_clear(&file_);
  }

  // An error message, empty when the file opened.
  std::string Open(const std::filesystem::path& path) {
    std::FILE* handle = std::fopen(path.c_str(), "rb");
    if (handle == nullptr) return "cannot be read";
    const int opened = ov_open_callbacks(handle, &file_, nullptr, 0, kCallbacks);
    if (opened != 0) {
      std::fclose(handle);
      return VorbisError(opened);
    }
    open_ = true;
    const vorbis_info* info = ov_info(&file_, -1);
    if (info == nullptr) return "no stream information";
    channels_ = info->channels;
    rate_ = static_cast<int>(info->rate);
    // Chained files may change their format midway; the game's pieces are one stream.
    if (ov_streams(&file_) != 1) return "holds " + std::to_string(ov_streams(&file_)) + " streams";
    if (channels_ != 1 && channels_ != 2)
      return std::to_string(channels_) + " channels (expects mono or stereo)";
    if (rate_ < 8000 || rate_ > 192000)
      return "sample rate " + std::to_string(rate_) + " Hz is out of range";
    const double length = ov_time_total(&file_, -1);
    if (!(length > 0.0)) return "no samples, or a length that cannot be read";
    length_ = length;
    return {};
  }

  bool Seek(double seconds) override {
    const double at = seconds < 0.0 ? 0.0 : seconds > length_ ? length_ : seconds;
    const auto frame = static_cast<ogg_int64_t>(at * rate_);
    return ov_pcm_seek(&file_, frame) == 0;
  }

  std::size_t Read(std::span<std::int16_t> samples) override {
    const std::size_t wanted = samples.size() - samples.size() % static_cast<std::size_t>(channels_);
    std::size_t done = 0;
    while (done < wanted) {
      int section = 0;
      const long bytes =
          ov_read(&file_, reinterpret_cast<char*>(samples.data() + done),
                  static_cast<int>((wanted - done) * sizeof(std::int16_t)), 0, 2, 1, &section);
      // 0 is the end; OV_HOLE is a skip in the data, which the next read continues after; any
      // other negative value is a damaged file: what was read stands.
      if (bytes == OV_HOLE) continue;
      if (bytes <= 0) break;
      done += static_cast<std::size_t>(bytes) / sizeof(std::int16_t);
    }
    return done / static_cast<std::size_t>(channels_);
  }

  int channels() const { return channels_; }
  int rate() const { return rate_; }
  double length() const { return length_; }

 private:
  OggVorbis_File file_{};
  bool open_ = false;
  int channels_ = 1;
  int rate_ = 0;
  double length_ = 0.0;
};

}  // namespace

bool DecodesMusic() {
  return true;
}

Result<std::shared_ptr<const AudioStream>> OpenAudioStream(const std::filesystem::path& file,
                                                           std::string name,
                                                           std::string_view fileLabel) {
  const std::string label(fileLabel);
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error))
    return Error{label + ": cannot be read (" + (error ? error.message() : "not a file") + ")"};
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error) return Error{label + ": cannot be read (" + error.message() + ")"};
  if (size > kMaxMusicBytes) return Error{label + ": larger than 64 MB"};
  VorbisDecoder decoder;
  if (std::string why = decoder.Open(file); !why.empty()) return Error{label + ": " + why};
  return std::make_shared<const AudioStream>(std::move(name), file, decoder.rate(),
                                             decoder.channels(), decoder.length());
}

std::unique_ptr<AudioStreamDecoder> StartDecoding(const AudioStream& stream) {
  auto decoder = std::make_unique<VorbisDecoder>();
  // The file was checked when the stream was opened; one changed since then is not played.
  if (!decoder->Open(stream.file()).empty() || decoder->channels() != stream.channels() ||
      decoder->rate() != stream.sampleRate())
    return nullptr;
  return decoder;
}

}  // namespace pitlane::platform
