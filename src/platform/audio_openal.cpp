#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <vector>

#include <dlfcn.h>

#include "platform/audio.h"
#include "platform/log.h"

// The OpenAL Soft back-end, the only file that includes OpenAL; it calls the loopback and
// deferred-update extensions directly. The browser's OpenAL (emscripten's, on the page's audio
// context) has neither: there is no offline device, and updates apply one by one.
#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#if __has_include(<AL/alext.h>)
#include <AL/alext.h>
#define PITLANE_OPENAL_SOFT 1
#else
#define PITLANE_OPENAL_SOFT 0
#endif

namespace pitlane::platform {
namespace {

// The world is left-handed (x right, y up, z forward); OpenAL is right-handed with -z ahead.
// Flipping z maps one onto the other, so "right of the listener" stays right.
std::array<ALfloat, 3> ToAl(const Vec3& v) {
  return {v.x, v.y, -v.z};
}
// The flip undoes itself: (1, 2, 3) goes to OpenAL as (1, 2, -3) and comes back as (1, 2, 3).
Vec3 FromAl(const std::array<ALfloat, 3>& v) {
  return {v[0], v[1], -v[2]};
}

class OpenAlAudio final : public AudioSystem {
  // A streamed voice's share of the device: its decoder and the buffers it keeps queued.
  // 8 buffers of 4096 sample frames: about a second of music at 32 kHz queued ahead.
  static constexpr int kStreamBuffers = 8;
  static constexpr std::size_t kStreamFrames = 4096;
  struct Stream {
    ALuint source = 0;
    std::shared_ptr<const AudioStream> playing;
    std::unique_ptr<AudioStreamDecoder> decoder;
    std::array<ALuint, kStreamBuffers> buffers{};
    std::vector<std::int16_t> samples;
    bool ended = false;
  };
 public:
  OpenAlAudio(ALCdevice* device, ALCcontext* context, bool offline)
      : device_(device), context_(context), offline_(offline) {
    MakeCurrent();
    // Distance attenuation and the spatial blend are worked out by the AudioSystem, identically
    // for every back-end; OpenAL only pans and mixes.
    alDistanceModel(AL_NONE);
    alDopplerFactor(0.0f);
    deferred_ = alIsExtensionPresent("AL_SOFT_deferred_updates") == AL_TRUE;
    // Room for every voice that may end in one frame, so ending one allocates nothing.
    draining_.reserve(64);
  }

  ~OpenAlAudio() override {
    MakeCurrent();
    ReleaseAllVoices();
    for (ALuint id : draining_) Delete(id);
    while (!streams_.empty()) Delete(streams_.begin()->first);
    draining_.clear();
    for (auto& [clip, buffer] : buffers_) alDeleteBuffers(1, &buffer.id);
    buffers_.clear();
    if (alcGetCurrentContext() == context_) alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
    alcCloseDevice(device_);
  }

  std::string_view backendName() const override { return offline_ ? "OpenAL offline" : "OpenAL"; }

  bool Render(std::span<float> stereoSamples) override {
    if (!offline_) return false;
    MakeCurrent();
#if PITLANE_OPENAL_SOFT
    alcRenderSamplesSOFT(device_, stereoSamples.data(),
                         static_cast<ALCsizei>(stereoSamples.size() / 2));
#else
    (void)stereoSamples;
#endif
    return true;
  }

  std::optional<DeviceVoiceState> DeviceState(const AudioSource& source) const override {
    const AudioVoice& voice = VoiceOf(source);
    // Zero means no source has been made for the voice, so there is nothing to query.
    if (voice.device == 0) return std::nullopt;
    MakeCurrent();
    DeviceVoiceState state;
    ALint playState = AL_INITIAL;
    ALint looping = AL_FALSE;
    std::array<ALfloat, 3> position{};
    alGetSourcei(voice.device, AL_SOURCE_STATE, &playState);
    alGetSourcei(voice.device, AL_LOOPING, &looping);
    alGetSourcef(voice.device, AL_GAIN, &state.gain);
    alGetSourcef(voice.device, AL_PITCH, &state.pitch);
    alGetSourcef(voice.device, AL_SEC_OFFSET, &state.seconds);
    alGetSource3f(voice.device, AL_POSITION, &position[0], &position[1], &position[2]);
    alGetListenerf(AL_GAIN, &state.masterGain);
    state.playing = playState == AL_PLAYING;
    state.paused = playState == AL_PAUSED;
    state.looping = looping == AL_TRUE;
    state.position = FromAl(position);
    return state;
  }

 protected:
  bool makesSound() const override {
    return true;
  }

  void BeginMix(const ListenerPose& listener, float masterVolume) override {
    MakeCurrent();
    // Voices that played to their end go once the device has played their last samples.
    std::erase_if(draining_, [this](ALuint id) {
      ALint state = AL_STOPPED;
      alGetSourcei(id, AL_SOURCE_STATE, &state);
      if (state == AL_PLAYING) return false;
      Delete(id);
      return true;
    });
    // The whole frame's changes reach the mixer together.
#if PITLANE_OPENAL_SOFT
    if (deferred_) alDeferUpdatesSOFT();
#endif
    const auto position = ToAl(listener.position);
    const auto ahead = ToAl(listener.rotation * kForward);
    const auto up = ToAl(listener.rotation * kUp);
    const std::array<ALfloat, 6> orientation{ahead[0], ahead[1], ahead[2], up[0], up[1], up[2]};
    alListenerf(AL_GAIN, masterVolume);
    alListener3f(AL_POSITION, position[0], position[1], position[2]);
    alListenerfv(AL_ORIENTATION, orientation.data());
  }

  void MixVoice(AudioVoice& voice, const VoiceMix& mix) override {
    bool start = voice.deviceSerial != voice.serial;
    if (voice.device == 0) {
      ALuint id = 0;
      alGetError();
      alGenSources(1, &id);
      if (alGetError() != AL_NO_ERROR || id == 0) {
        if (!warnedNoSource_)
          Log::Warning("Sound: OpenAL has no free source; some sounds are not heard");
        warnedNoSource_ = true;
        return;
      }
      voice.device = id;
      start = true;
    }
    const ALuint id = voice.device;
    const auto position = ToAl(mix.position);
    alSourcef(id, AL_GAIN, mix.gain);
    alSourcef(id, AL_PITCH, mix.pitch);
    alSource3f(id, AL_POSITION, position[0], position[1], position[2]);
    if (voice.stream != nullptr) {
      MixStream(voice, mix, start);
      return;
    }
    alSourcei(id, AL_LOOPING, mix.loop ? AL_TRUE : AL_FALSE);
    if (start) {
      // Rewind rather than stop: a voice started while its source is paused stays in the
      // initial state and begins, from the offset, when the pause ends.
      alSourceRewind(id);
      alSourcei(id, AL_BUFFER, static_cast<ALint>(BufferFor(voice.clip)));
      alSourcef(id, AL_SEC_OFFSET, static_cast<ALfloat>(voice.time));
      voice.deviceSerial = voice.serial;
      if (!mix.paused) alSourcePlay(id);
      return;
    }
    // A voice the device finished before game time did (the game ran slow) stays finished.
    ALint state = AL_INITIAL;
    alGetSourcei(id, AL_SOURCE_STATE, &state);
    if (mix.paused && state == AL_PLAYING)
      alSourcePause(id);
    else if (!mix.paused && (state == AL_PAUSED || state == AL_INITIAL))
      alSourcePlay(id);
  }

  void EndMix() override {
#if PITLANE_OPENAL_SOFT
    if (deferred_) alProcessUpdatesSOFT();
#endif
  }

  void ReleaseVoice(AudioVoice& voice) override {
    MakeCurrent();
    Delete(voice.device);
  }

  // A streamed voice keeps a few short buffers queued and refills each as the device finishes
  // it, a second or so ahead of what plays, from a decoder of its own.
  void MixStream(AudioVoice& voice, const VoiceMix& mix, bool start) {
    const ALuint id = voice.device;
    alSourcei(id, AL_LOOPING, AL_FALSE);
    Stream& stream = streams_[id];
    stream.source = id;
    if (start) {
      alSourceStop(id);
      alSourcei(id, AL_BUFFER, 0);
      if (stream.buffers[0] == 0) alGenBuffers(kStreamBuffers, stream.buffers.data());
      if (stream.playing != voice.stream) {
        stream.decoder = StartDecoding(*voice.stream);
        stream.playing = voice.stream;
      }
      if (stream.decoder == nullptr || !stream.decoder->Seek(voice.time)) {
        WarnStream(*voice.stream);
        stream.decoder = nullptr;
        voice.deviceSerial = voice.serial;
        return;
      }
      stream.ended = false;
      for (ALuint buffer : stream.buffers)
        if (!Refill(stream, buffer, mix.loop)) break;
      voice.deviceSerial = voice.serial;
      if (!mix.paused) alSourcePlay(id);
      return;
    }
    if (stream.decoder == nullptr) return;
    ALint processed = 0;
    alGetSourcei(id, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) {
      ALuint buffer = 0;
      alSourceUnqueueBuffers(id, 1, &buffer);
      if (!Refill(stream, buffer, mix.loop)) break;
    }
    ALint state = AL_INITIAL;
    ALint queued = 0;
    alGetSourcei(id, AL_SOURCE_STATE, &state);
    alGetSourcei(id, AL_BUFFERS_QUEUED, &queued);
    if (mix.paused && state == AL_PLAYING) {
      alSourcePause(id);
    } else if (!mix.paused && queued > 0 && state != AL_PLAYING) {
      // Also when the device ran dry while the game stood still (a long frame).
      alSourcePlay(id);
    }
  }

  // Decodes the next stretch into `buffer` and queues it; false at the end of a piece that
  // does not loop, or when the file fails.
  bool Refill(Stream& stream, ALuint buffer, bool loop) {
    if (stream.ended || stream.decoder == nullptr) return false;
    const int channels = stream.playing->channels();
    const std::size_t wanted = kStreamFrames * static_cast<std::size_t>(channels);
    stream.samples.resize(wanted);
    std::size_t frames = 0;
    // A looping piece goes on from its start; one that gives nothing twice running has failed.
    int emptyReads = 0;
    while (frames < kStreamFrames) {
      const std::size_t read = stream.decoder->Read(
          std::span(stream.samples).subspan(frames * static_cast<std::size_t>(channels)));
      frames += read;
      emptyReads = read == 0 ? emptyReads + 1 : 0;
      if (frames == kStreamFrames || !loop || emptyReads == 2 || !stream.decoder->Seek(0.0)) break;
    }
    if (frames == 0) {
      stream.ended = true;
      return false;
    }
    alBufferData(buffer, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16,
                 stream.samples.data(),
                 static_cast<ALsizei>(frames * static_cast<std::size_t>(channels) * 2),
                 stream.playing->sampleRate());
    alSourceQueueBuffers(stream.source, 1, &buffer);
    if (frames < kStreamFrames) stream.ended = true;
    return true;
  }

  void WarnStream(const AudioStream& piece) {
    if (warnedStream_ == piece.name()) return;
    warnedStream_ = piece.name();
    Log::Warning("Sound: the music \"" + piece.name() + "\" can no longer be decoded; it stays silent");
  }

  void DrainVoice(AudioVoice& voice) override {
    draining_.push_back(voice.device);
  }

 private:
  struct Buffer {
    std::shared_ptr<const AudioClip> clip;  // keeps the address from being reused
    ALuint id = 0;
  };

  void MakeCurrent() const {
    if (alcGetCurrentContext() != context_) alcMakeContextCurrent(context_);
  }

  void Delete(ALuint id) {
    alSourceStop(id);
    alSourcei(id, AL_BUFFER, 0);
    alDeleteSources(1, &id);
    if (auto it = streams_.find(id); it != streams_.end()) {
      if (it->second.buffers[0] != 0) alDeleteBuffers(kStreamBuffers, it->second.buffers.data());
      streams_.erase(it);
    }
  }

  // Once per clip, at the first start of a voice that plays it.
  ALuint BufferFor(const std::shared_ptr<const AudioClip>& clip) {
    // Refused clips are found here too, with id 0, so each is tried and warned about once.
    if (auto it = buffers_.find(clip.get()); it != buffers_.end()) return it->second.id;
    ALuint id = 0;
    alGetError();
    alGenBuffers(1, &id);
    const auto& samples = clip->samples();
    // The format requires 16-bit mono samples, and OpenAL pans only mono buffers. The size is in
    // bytes, so 1000 samples are passed as 2000. OpenAL copies the data during the call.
    alBufferData(id, AL_FORMAT_MONO16, samples.data(),
                 static_cast<ALsizei>(samples.size() * sizeof(samples[0])), clip->sampleRate());
    if (alGetError() != AL_NO_ERROR) {
      Log::Warning("Sound: OpenAL refused the samples of \"" + clip->name() + "\"");
      alDeleteBuffers(1, &id);
      id = 0;
    }
    buffers_.emplace(clip.get(), Buffer{clip, id});
    return id;
  }

  ALCdevice* device_;
  ALCcontext* context_;
  bool offline_;
  bool deferred_ = false;
  bool warnedNoSource_ = false;
  std::map<const AudioClip*, Buffer> buffers_;
  // The streamed voices, by their OpenAL source.
  std::map<ALuint, Stream> streams_;
  std::string warnedStream_;
  // Sources left to play out the end of their voice.
  std::vector<ALuint> draining_;
};

// Where ALSA would print its own error lines.
[[maybe_unused]] void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Keeps the sound libraries' own complaints out of the player's terminal, where the game says
// what matters in one line of its own: OpenAL Soft logs its errors unless told otherwise (a
// player's own ALSOFT_LOGLEVEL is kept), and ALSA, which OpenAL loads at run time, prints a
// dozen "ALSA lib" lines on a machine with no sound card. Runs before the first OpenAL call.
void QuietSoundLibraries() {
  static const bool quiet = [] {
    setenv("ALSOFT_LOGLEVEL", "0", 0);
#if PITLANE_OPENAL_SOFT  // the browser's OpenAL loads no ALSA (and a page cannot load a library)
    // Left loaded: OpenAL's own dlopen of the library finds this copy and its handler.
    if (void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL)) {
      using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
      using SetHandler = int (*)(Handler);
      if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(&IgnoreAlsaError);
    }
#endif
    return true;
  }();
  (void)quiet;
}

// Takes over the device: it is closed here if no context can be made, and otherwise by the
// returned object. Callers must not close it after a null result.
std::unique_ptr<AudioSystem> Open(ALCdevice* device, const ALCint* attributes, bool offline) {
  ALCcontext* context = alcCreateContext(device, attributes);
  if (context == nullptr) {
    alcCloseDevice(device);
    return nullptr;
  }
  return std::make_unique<OpenAlAudio>(device, context, offline);
}

}  // namespace

std::unique_ptr<AudioSystem> CreateOpenAlAudio() {
  QuietSoundLibraries();
  ALCdevice* device = alcOpenDevice(nullptr);
  if (device == nullptr) {
    Log::Info("Sound: no audio device can be opened; the game runs silent");
    return nullptr;
  }
  const char* name = alcGetString(device, ALC_DEVICE_SPECIFIER);
  const std::string deviceName = name != nullptr ? name : "";
  auto audio = Open(device, nullptr, false);
  if (audio == nullptr) {
    Log::Info("Sound: the audio device \"" + deviceName + "\" cannot play; the game runs silent");
    return nullptr;
  }
  Log::Info("Sound: playing on \"" + deviceName + "\"");
  return audio;
}

std::unique_ptr<AudioSystem> CreateOpenAlOfflineAudio(int sampleRate) {
#if !PITLANE_OPENAL_SOFT
  (void)sampleRate;
  return nullptr;
#else
  QuietSoundLibraries();
  if (sampleRate <= 0 || alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE)
    return nullptr;
  ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
  if (device == nullptr) return nullptr;
  if (alcIsRenderFormatSupportedSOFT(device, sampleRate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT) !=
      ALC_TRUE) {
    alcCloseDevice(device);
    return nullptr;
  }
  // No head-related filtering and no limiter, so tests measure plain gains and pans.
  const std::array<ALCint, 13> attributes{ALC_FORMAT_CHANNELS_SOFT,
                                          ALC_STEREO_SOFT,
                                          ALC_FORMAT_TYPE_SOFT,
                                          ALC_FLOAT_SOFT,
                                          ALC_FREQUENCY,
                                          sampleRate,
                                          ALC_HRTF_SOFT,
                                          ALC_FALSE,
                                          ALC_OUTPUT_LIMITER_SOFT,
                                          ALC_FALSE,
                                          0,
                                          0,
                                          0};
  return Open(device, attributes.data(), true);
#endif
}

}  // namespace pitlane::platform
