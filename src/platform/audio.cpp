/*
 * Turns 16-bit PCM WAV bytes into mono clips, keeps the play state of every registered source, and
 * hands its voices to an output back-end once a frame. Sources look their sounds up by name
 * through the system, which caches results per content folder; Play, Stop and the rest mostly
 * change state that the next Update picks up. Update first mixes what is playing against the
 * listener's pose, then moves the play positions on. A component's system_ pointer is non-null
 * just while it is registered, so Awake has to run before a source can play, and removal on
 * destruction keeps the system's raw pointers valid.
 */
#include "platform/audio.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/engine.h"
#include "platform/fields.h"
#include "platform/log.h"
#include "platform/scene_loader.h"
#include "platform/scene_manager.h"

namespace pitlane::platform {
namespace {

// Applied both where positions advance and where the device's pitch is set, so the two run at the
// same speed.
constexpr float kMaxPitch = 3.0f;
// Far beyond any sound the game ships; refuses to read a stray huge file into memory.
constexpr std::uintmax_t kMaxWavBytes = 64u << 20;

// std::clamp lets a NaN through, because its comparisons are all false, so finiteness is tested
// first. An infinity also gives the fallback, not the nearer limit.
float Clamped(float value, float low, float high, float fallback) {
  return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

// Little-endian: bytes 44 AC 00 00 (hex) give 68 + 172 * 256 = 44100. Each byte is widened before
// its shift, so the top one cannot overflow a signed int. The caller must have checked that four
// bytes exist at this offset.
std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Bounds are the caller's duty here too. The result is unsigned; for a sample DecodeWav casts it
// on to a signed value, so FF FF reads as -1.
std::uint16_t ReadU16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Compares without a length check, so the caller must make sure the id fits at this offset.
bool HasId(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view id) {
  return std::equal(id.begin(), id.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

}  // namespace

// --- Clips ----------------------------------------------------------------------------------

AudioClip::AudioClip(std::string name, int sampleRate, std::vector<std::int16_t> samples)
    : name_(std::move(name)),
      sampleRate_(sampleRate),
      samples_(std::move(samples)),
      length_(sampleRate > 0 ? static_cast<float>(samples_.size()) / sampleRate : 0.0f) {
  assert(sampleRate > 0 && "a clip needs a positive sample rate");
  assert(!samples_.empty() && "a clip needs samples");
}

// Walks the chunks first and only notes where the format and data lie, then validates the format,
// then mixes down to one channel. The chunks may therefore come in either order, and unknown ones
// are skipped. The spans point into the caller's bytes; only the finished samples are copied out.
Result<std::shared_ptr<const AudioClip>> DecodeWav(std::span<const std::uint8_t> bytes,
                                                   std::string name, std::string_view fileLabel) {
  const std::string file(fileLabel);
  auto fail = [&file](const std::string& why) { return Error{file + ": " + why}; };
  // The size test has to come first: it guards the two id reads that follow it.
  if (bytes.size() < 12 || !HasId(bytes, 0, "RIFF") || !HasId(bytes, 8, "WAVE"))
    return fail("not a RIFF/WAVE file");

  std::span<const std::uint8_t> format;
  std::span<const std::uint8_t> data;
  bool haveFormat = false;
  bool haveData = false;
  std::size_t at = 12;
  // Fewer than eight trailing bytes cannot hold a chunk header and are ignored. The loop also ends
  // cleanly when an odd-sized last chunk lacks its padding byte and the offset lands one past the
  // end.
  while (at + 8 <= bytes.size()) {
    const std::string id(reinterpret_cast<const char*>(bytes.data() + at), 4);
    const std::uint32_t size = ReadU32(bytes, at + 4);
    at += 8;
    // Compared by subtraction, so a huge declared size cannot wrap a sum. The loop condition
    // guarantees that the offset is not past the end here.
    if (size > bytes.size() - at) return fail("chunk \"" + id + "\" runs past the end of the file");
    if (id == "fmt ") {
      format = bytes.subspan(at, size);
      haveFormat = true;
    } else if (id == "data") {
      data = bytes.subspan(at, size);
      haveData = true;
    }
    // Chunks are padded to an even length.
    at += size + (size & 1u);
  }
  // The flags tell a missing chunk from one that is present but empty, which the spans alone could
  // not.
  if (!haveFormat) return fail("no \"fmt \" chunk");
  if (!haveData) return fail("no \"data\" chunk");
  // Sixteen bytes cover the furthest fixed field read below, the two bytes at offset 14.
  if (format.size() < 16) return fail("\"fmt \" chunk is too short");

  const std::uint16_t tag = ReadU16(format, 0);
  const std::uint16_t channels = ReadU16(format, 2);
  const std::uint32_t sampleRate = ReadU32(format, 4);
  const std::uint16_t blockAlign = ReadU16(format, 12);
  const std::uint16_t bits = ReadU16(format, 14);
  // The extensible header carries the real format in the first two bytes of its sub-format.
  const bool extensiblePcm = tag == 0xFFFE && format.size() >= 26 && ReadU16(format, 24) == 1;
  if (tag != 1 && !extensiblePcm)
    return fail("format " + std::to_string(tag) + " is not PCM (expects 16-bit PCM)");
  if (bits != 16) return fail(std::to_string(bits) + "-bit samples (expects 16-bit PCM)");
  if (channels != 1 && channels != 2)
    return fail(std::to_string(channels) + " channels (expects mono or stereo)");
  if (sampleRate < 1000 || sampleRate > 384000)
    return fail("sample rate " + std::to_string(sampleRate) + " Hz is out of range");
  // After this check the block size is 2 or 4, so it can be used as a divisor below.
  if (blockAlign != channels * 2)
    return fail("block size " + std::to_string(blockAlign) + " does not match " +
                std::to_string(channels) + " channel(s) of 16 bits");
  if (data.empty()) return fail("no samples");
  if (data.size() % blockAlign != 0)
    return fail("\"data\" chunk of " + std::to_string(data.size()) +
                " bytes is not a whole number of sample frames");

  const std::size_t frames = data.size() / blockAlign;
  std::vector<std::int16_t> samples(frames);
  // Averages the channels of each frame: left 1000 and right -500 give 250. The sum is an int
  // because two samples can exceed 16 bits (32767 + 32767 = 65534), while their average fits
  // again. Division rounds toward zero.
  for (std::size_t i = 0; i < frames; ++i) {
    int sum = 0;
    for (std::size_t c = 0; c < channels; ++c)
      sum += static_cast<std::int16_t>(ReadU16(data, i * blockAlign + c * 2));
    samples[i] = static_cast<std::int16_t>(sum / channels);
  }
  return std::make_shared<const AudioClip>(std::move(name), static_cast<int>(sampleRate),
                                           std::move(samples));
}

Result<std::shared_ptr<const AudioClip>> LoadWav(const std::filesystem::path& file,
                                                 std::string name, std::string_view fileLabel) {
  const std::string label(fileLabel);
  std::error_code error;
  // The size is taken before anything is allocated, so the limit below is enforced without reading
  // the file.
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  // If the size query failed, the second test is skipped and its error message survives. A path
  // that exists but is no regular file leaves the error clear and is reported as "not a file".
  if (error || !std::filesystem::is_regular_file(file, error))
    return Error{label + ": cannot be read (" + (error ? error.message() : "not a file") + ")"};
  if (size > kMaxWavBytes) return Error{label + ": larger than 64 MB"};
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  // A read that comes up short counts as a failure, so a file that shrank after it was measured is
  // not decoded with zeros at its end.
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
    return Error{label + ": cannot be read"};
  return DecodeWav(bytes, std::move(name), label);
}

// --- AudioSource ----------------------------------------------------------------------------

AudioSource::~AudioSource() {
  // Covers a source destroyed without OnDestroy. After OnDestroy the pointer is already null and
  // nothing happens.
  if (system_ != nullptr) system_->Remove(*this);
}

void AudioSource::Fields(FieldVisitor& v) {
  v("clip", clip);
  v("music", music);
  v("volume", volume);
  v("pitch", pitch);
  v("mute", mute);
  v("loop", loop);
  v("playOnAwake", playOnAwake);
  v("spatialBlend", spatialBlend);
  v("minDistance", minDistance);
  v("maxDistance", maxDistance);
}

void AudioSource::Methods(MethodVisitor& v) {
  v("Play", &AudioSource::Play);
  v("Stop", &AudioSource::Stop);
  v("Pause", &AudioSource::Pause);
  v("UnPause", &AudioSource::UnPause);
  // PlayOneShot has two overloads, so the entry binds a separately named method under the same
  // public name.
  v("PlayOneShot", &AudioSource::PlayOneShotByName);
}

void AudioSource::Awake() {
  // Room for the usual handful of overlapping one-shots, so playing one does not allocate.
  oneShots_.reserve(4);
  // Registration comes first because ResolveClip and Play both do nothing without a system.
  engine().audio().Add(*this);
  // Marks the activation as handled; otherwise the first Advance would see the source as newly
  // active and start it a second time.
  wasActive_ = true;
  // Loads the sound now even when it is not played at once, so a later Play need not wait for the
  // file.
  ResolveClip();
  if (playOnAwake) Play();
}

void AudioSource::OnDestroy() {
  if (system_ != nullptr) system_->Remove(*this);
}

// An empty result means the fields are valid; empty names are allowed. Long names are cut to 60
// characters in the message.
std::string AudioSource::Validate() const {
  if (!clip.empty() && !IsSafeContentName(clip))
    return "field \"clip\": not a sound name: \"" + clip.substr(0, 60) +
           (clip.size() > 60 ? "...\"" : "\"");
  if (!music.empty() && !IsSafeContentName(music))
    return "field \"music\": not a music name: \"" + music.substr(0, 60) +
           (music.size() > 60 ? "...\"" : "\"");
  return {};
}

void AudioSource::ResolveClip() {
  // An unusable name stays resolved to nothing, so it is warned about once.
  if (system_ == nullptr || (resolvedName_ == clip && resolvedMusic_ == music)) return;
  resolvedName_ = clip;
  resolvedMusic_ = music;
  voice_.clip = nullptr;
  voice_.stream = nullptr;
  // Music wins when both names are set, and unusable music does not fall back to the clip.
  if (!music.empty()) {
    auto opened = system_->Music(music);
    if (!opened) {
      Log::Warning("AudioSource on \"" + gameObject().Path() + "\": music \"" + music +
                   "\" is unusable (" + opened.error().message + "); the source stays silent");
      return;
    }
    voice_.stream = *opened;
    return;
  }
  if (clip.empty()) return;
  auto loaded = system_->Clip(clip);
  if (!loaded) {
    Log::Warning("AudioSource on \"" + gameObject().Path() + "\": clip \"" + clip +
                 "\" is unusable (" + loaded.error().message + "); the source stays silent");
    return;
  }
  voice_.clip = *loaded;
}

void AudioSource::EndVoice(AudioVoice& voice) {
  if (system_ != nullptr) system_->EndVoice(voice);
}

// Restarts a voice that is already playing. The pause is shared with the one-shots, so this
// resumes them as well, even when the source has no sound of its own.
void AudioSource::Play() {
  if (system_ == nullptr || !isActiveAndEnabled()) return;
  // The name fields can be changed between plays. The old voice is released before ResolveClip
  // replaces the sound it refers to.
  if (resolvedName_ != clip || resolvedMusic_ != music) {
    if (playing_) EndVoice(voice_);
    playing_ = false;
    ResolveClip();
  }
  paused_ = false;
  // A playing voice thus has a positive length, which Advance needs when it wraps a loop with
  // fmod.
  if (voice_.length() <= 0.0) return;
  playing_ = true;
  voice_.time = 0.0;
  // The new serial marks a fresh start, so a restart can be told from a voice that simply
  // continues; SetTime does the same for a jump.
  ++voice_.serial;
}

// Ends the one-shots too, and works on an inactive source, which is how Advance silences one that
// was just switched off.
void AudioSource::Stop() {
  if (playing_) EndVoice(voice_);
  playing_ = false;
  paused_ = false;
  voice_.time = 0.0;
  for (AudioVoice& shot : oneShots_) EndVoice(shot);
  oneShots_.clear();
}

void AudioSource::Pause() {
  // An idle source does not take the pause; if it did, a later one-shot would sit silent until
  // UnPause. One-shots added during a pause do wait for it.
  if (playing_ || !oneShots_.empty()) paused_ = true;
}

void AudioSource::UnPause() {
  paused_ = false;
}

void AudioSource::PlayOneShot(std::string_view clipName, float volumeScale) {
  if (system_ == nullptr || !isActiveAndEnabled() || clipName.empty()) return;
  auto loaded = system_->Clip(clipName);
  if (!loaded) {
    // Remembers the last name that failed, so a sound triggered over and over warns once. A
    // different failing name warns again.
    if (failedOneShot_ != clipName) {
      failedOneShot_ = clipName;
      Log::Warning("AudioSource on \"" + gameObject().Path() + "\": one-shot clip \"" +
                   failedOneShot_ + "\" is unusable (" + loaded.error().message + ")");
    }
    return;
  }
  PlayOneShot(*loaded, volumeScale);
}

void AudioSource::PlayOneShot(std::shared_ptr<const AudioClip> shot, float volumeScale) {
  if (system_ == nullptr || !isActiveAndEnabled() || shot == nullptr || shot->length() <= 0.0f)
    return;
  // One-shots are kept in the order they began, so at the limit the front one, the oldest, is cut
  // off to make room.
  if (oneShots_.size() == kMaxOneShots) {
    EndVoice(oneShots_.front());
    oneShots_.erase(oneShots_.begin());
  }
  AudioVoice& voice = oneShots_.emplace_back();
  voice.clip = std::move(shot);
  // A scale that is not finite makes the shot silent, not loud.
  voice.volumeScale = Clamped(volumeScale, 0.0f, 1.0f, 0.0f);
  voice.serial = 1;
}

// A paused source reports false, and a source with only one-shots sounding reports true.
bool AudioSource::isPlaying() const {
  return !paused_ && (playing_ || !oneShots_.empty());
}

// Seeks the main voice only, and also while it is paused. A stopped source ignores the call, since
// Play starts from zero anyway.
void AudioSource::SetTime(float seconds) {
  if (!playing_ || voice_.length() <= 0.0 || !std::isfinite(seconds)) return;
  // The last sample is as far as a position can go.
  const double last =
      voice_.clip != nullptr
          ? static_cast<double>(voice_.clip->samples().size() - 1) / voice_.clip->sampleRate()
          : voice_.length() - 1.0 / voice_.stream->sampleRate();
  // With 48000 samples at 48000 Hz the furthest position is 47999 / 48000 s, so seeking past the
  // end still leaves the ending or the loop to Advance.
  voice_.time = std::clamp(static_cast<double>(seconds), 0.0, last);
  ++voice_.serial;
}

// Stops the main voice without starting the new clip; one-shots play on. A failure is returned to
// the caller and not logged.
Status AudioSource::SetClip(std::string_view clipName) {
  if (playing_) EndVoice(voice_);
  playing_ = false;
  voice_.time = 0.0;
  clip = clipName;
  // Recording the name as resolved keeps Play from looking it up again.
  resolvedName_ = clip;
  music.clear();
  resolvedMusic_.clear();
  voice_.clip = nullptr;
  voice_.stream = nullptr;
  if (clip.empty()) return Ok{};
  if (system_ == nullptr)
    return Error{"AudioSource on \"" + gameObject().Path() + "\" is not awake"};
  auto loaded = system_->Clip(clip);
  if (!loaded) return loaded.error();
  voice_.clip = *loaded;
  return Ok{};
}

void AudioSource::SetClip(std::shared_ptr<const AudioClip> newClip) {
  if (playing_) EndVoice(voice_);
  playing_ = false;
  voice_.time = 0.0;
  clip = newClip != nullptr ? newClip->name() : std::string();
  // Marks the name as resolved, so Play keeps the clip handed in and does not load a file of that
  // name. This lets a clip made in memory be used.
  resolvedName_ = clip;
  music.clear();
  resolvedMusic_.clear();
  voice_.stream = nullptr;
  voice_.clip = std::move(newClip);
}

// --- AudioListener --------------------------------------------------------------------------

AudioListener::~AudioListener() {
  if (system_ != nullptr) system_->Remove(*this);
}

void AudioListener::Awake() {
  engine().audio().Add(*this);
}

void AudioListener::OnDestroy() {
  if (system_ != nullptr) system_->Remove(*this);
}

// The volume is held by the audio system, so it outlives the listeners of a scene.
float AudioListener::volume(Engine& engine) {
  return engine.audio().masterVolume();
}

void AudioListener::SetVolume(Engine& engine, float volume) {
  engine.audio().SetMasterVolume(volume);
}

// --- AudioSystem ----------------------------------------------------------------------------

AudioSystem::~AudioSystem() {
  // Only reached with registrations left when the engine goes down without its scenes; the
  // components must not call back into a dead system.
  for (AudioSource* source : sources_) source->system_ = nullptr;
  for (AudioListener* listener : listeners_) listener->system_ = nullptr;
}

// The base class has no device, but Update still advances the positions, so sounds end and loop as
// they would with one.
std::unique_ptr<AudioSystem> AudioSystem::CreateSilent() {
  return std::make_unique<AudioSystem>();
}

void AudioSystem::SetMasterVolume(float volume) {
  // A value that is not finite leaves the volume as it was.
  if (!std::isfinite(volume)) return;
  masterVolume_ = std::clamp(volume, 0.0f, 1.0f);
}

void AudioSystem::SetMusicVolume(float volume) {
  if (std::isfinite(volume)) musicVolume_ = std::clamp(volume, 0.0f, 1.0f);
}

void AudioSystem::SetEffectsVolume(float volume) {
  if (std::isfinite(volume)) effectsVolume_ = std::clamp(volume, 0.0f, 1.0f);
}

// Shared by Clip and Music. Failed loads are cached as well, so a missing or broken file is not
// tried again until the content folder changes.
template <typename Loaded, typename Load>
Result<Loaded> AudioSystem::Cached(std::map<std::string, Result<Loaded>, std::less<>>& cache,
                                   std::string_view name, const std::string& label, Load load) {
  if (engine_ == nullptr || engine_->scenes().contentRoot().empty())
    return Error{label + ": no content folder is set"};
  const std::filesystem::path& root = engine_->scenes().contentRoot();
  // Names are relative to the content folder, so a new folder makes both caches stale, whichever
  // one is being asked. Voices hold shared pointers and keep their sounds.
  if (root != cacheRoot_) {
    clips_.clear();
    music_.clear();
    cacheRoot_ = root;
  }
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  if (!IsInsideContent(root, root / label))
    return Error{label + ": a link that leads out of the content folder"};
  Result<Loaded> loaded = load(root / label);
  // For a missing file, replaces the loader's error with one that names the folder searched.
  if (!loaded && !std::filesystem::exists(root / label))
    loaded = Error{label + ": cannot be read in the content folder \"" + root.string() + "\""};
  return cache.emplace(std::string(name), std::move(loaded)).first->second;
}

// The name is checked before it becomes part of a path; "click" then leads to sounds/click.wav.
Result<std::shared_ptr<const AudioClip>> AudioSystem::Clip(std::string_view name) {
  if (!IsSafeContentName(name))
    return Error{"Sound \"" + std::string(name) + "\" is not a content name"};
  const std::string label = "sounds/" + std::string(name) + ".wav";
  return Cached(clips_, name, label, [&](const std::filesystem::path& file) {
    return LoadWav(file, std::string(name), label);
  });
}

// Sources that ask for the same name share one stream object through the cache.
Result<std::shared_ptr<const AudioStream>> AudioSystem::Music(std::string_view name) {
  if (!IsSafeContentName(name))
    return Error{"Music \"" + std::string(name) + "\" is not a content name"};
  const std::string label = "music/" + std::string(name) + ".ogg";
  return Cached(music_, name, label, [&](const std::filesystem::path& file) {
    return OpenAudioStream(file, std::string(name), label);
  });
}

// Moves the whole state, caches and registrations included, to this system, so scenes keep running
// when the output is exchanged.
void AudioSystem::TakeOver(AudioSystem& previous) {
  // Must come first: device voices belong to the old back-end, and it can find them only while it
  // still has its sources.
  previous.ReleaseAllVoices();
  engine_ = previous.engine_;
  masterVolume_ = previous.masterVolume_;
  musicVolume_ = previous.musicVolume_;
  effectsVolume_ = previous.effectsVolume_;
  cacheRoot_ = std::move(previous.cacheRoot_);
  clips_ = std::move(previous.clips_);
  music_ = std::move(previous.music_);
  sources_ = std::move(previous.sources_);
  listeners_ = std::move(previous.listeners_);
  // The old system's destructor clears the system pointer of each component it still lists, so its
  // lists must be empty before it goes.
  previous.sources_.clear();
  previous.listeners_.clear();
  for (AudioSource* source : sources_) {
    source->system_ = this;
    // A new back-end starts every voice afresh from its kept play position.
    ++source->voice_.serial;
  }
  for (AudioListener* listener : listeners_) listener->system_ = this;
}

// Registering twice has no effect, and a source known to another system leaves that one first, so
// it is advanced by one system only.
void AudioSystem::Add(AudioSource& source) {
  if (source.system_ == this) return;
  if (source.system_ != nullptr) source.system_->Remove(source);
  source.system_ = this;
  sources_.push_back(&source);
}

void AudioSystem::Remove(AudioSource& source) {
  if (source.system_ != this) return;
  // The device voices must be ended while the source still has them; clearing the one-shots first
  // would lose their handles.
  if (source.playing_) EndVoice(source.voice_);
  for (AudioVoice& shot : source.oneShots_) EndVoice(shot);
  source.oneShots_.clear();
  source.playing_ = false;
  source.paused_ = false;
  source.system_ = nullptr;
  std::erase(sources_, &source);
}

void AudioSystem::Add(AudioListener& listener) {
  if (listener.system_ == this) return;
  listener.system_ = this;
  // Two heard at once is an authoring slip; one put away while another is in use (a replay's
  // camera taking over from the player's) is not.
  const AudioListener* other = nullptr;
  // Searched before the new listener joins the list, so it cannot be found as its own rival. The
  // earliest active one is kept.
  for (const AudioListener* candidate : listeners_)
    if (candidate->isActiveAndEnabled()) other = other != nullptr ? other : candidate;
  listeners_.push_back(&listener);
  // Limited to the second registration, so further listeners do not repeat the warning.
  if (other != nullptr && listeners_.size() == 2)
    Log::Warning("AudioListener on \"" + listener.gameObject().Path() +
                 "\": there is already one on \"" + other->gameObject().Path() +
                 "\"; the first one active is used");
}

void AudioSystem::Remove(AudioListener& listener) {
  if (listener.system_ != this) return;
  listener.system_ = nullptr;
  std::erase(listeners_, &listener);
}

// Gives up the device side at once; the clip and the play position stay, which lets TakeOver
// resume a voice. Device 0 means none is held, so a second call does nothing.
void AudioSystem::EndVoice(AudioVoice& voice) {
  if (voice.device != 0) ReleaseVoice(voice);
  voice.device = 0;
  voice.deviceSerial = 0;
}

// For a sound that reached its end by itself: it is drained instead of released, as the device may
// still be playing its last part.
void AudioSystem::FinishVoice(AudioVoice& voice) {
  if (voice.device != 0) DrainVoice(voice);
  voice.device = 0;
  voice.deviceSerial = 0;
}

void AudioSystem::ReleaseAllVoices() {
  for (AudioSource* source : sources_) {
    EndVoice(source->voice_);
    for (AudioVoice& shot : source->oneShots_) EndVoice(shot);
  }
}

// Without a device the buffer is left untouched, and false says so.
bool AudioSystem::Render(std::span<float> stereoSamples) {
  (void)stereoSamples;
  return false;
}

std::optional<DeviceVoiceState> AudioSystem::DeviceState(const AudioSource& source) const {
  (void)source;
  return std::nullopt;
}

// Registration order decides; when the first listener is switched off, the next active one takes
// over. Null when none is active.
AudioListener* AudioSystem::listener() const {
  for (AudioListener* candidate : listeners_)
    if (candidate->isActiveAndEnabled()) return candidate;
  return nullptr;
}

// With no active listener the default pose stands in, so mixing needs no special case.
AudioSystem::ListenerPose AudioSystem::CurrentPose() const {
  ListenerPose pose;
  if (const AudioListener* current = listener()) {
    pose.position = current->transform().position();
    pose.rotation = current->transform().rotation();
  }
  return pose;
}

void AudioSystem::Advance(AudioSource& source, double seconds) {
  if (!source.isActiveAndEnabled()) {
    // Stops once, on the frame the source goes inactive. When it comes back it plays from the
    // start if playOnAwake is set, and otherwise stays silent.
    if (source.wasActive_) {
      source.Stop();
      source.wasActive_ = false;
    }
    return;
  }
  if (!source.wasActive_) {
    source.wasActive_ = true;
    if (source.playOnAwake) source.Play();
  }
  if (source.paused_) return;
  // Positions move in sound time: at pitch 2 a frame of 0.016 s advances them by 0.032 s. Pitch 0
  // holds them still, and negative pitch counts as 0.
  const double step = seconds * Clamped(source.pitch, 0.0f, kMaxPitch, 1.0f);
  if (source.playing_) {
    AudioVoice& voice = source.voice_;
    const double length = voice.length();
    voice.time += step;
    if (voice.time >= length) {
      if (source.loop) {
        // The remainder carries over, so the loop keeps its timing even when a step exceeds the
        // whole sound: 5.3 s into a 2 s loop becomes 1.3 s.
        voice.time = std::fmod(voice.time, length);
      } else {
        source.playing_ = false;
        voice.time = 0.0;
        FinishVoice(voice);
      }
    }
  }
  // Finished shots give up their device voice here, before the erase below drops the handles. Both
  // steps must use the same end test.
  for (AudioVoice& shot : source.oneShots_) {
    shot.time += step;
    if (shot.time >= shot.clip->length()) FinishVoice(shot);
  }
  std::erase_if(source.oneShots_,
                [](const AudioVoice& shot) { return shot.time >= shot.clip->length(); });
}

AudioSystem::VoiceMix AudioSystem::MixOf(const AudioSource& source, const AudioVoice& voice,
                                         const ListenerPose& listener) const {
  VoiceMix mix{};
  mix.pitch = Clamped(source.pitch, 0.0f, kMaxPitch, 1.0f);
  // Told apart by address, so the caller has to pass the source's own voice, not a copy. One-shots
  // do not loop.
  mix.loop = source.loop && &voice == &source.voice_;
  mix.paused = source.paused_;

  const float blend = Clamped(source.spatialBlend, 0.0f, 1.0f, 0.0f);
  const Vec3 offset = source.transform().position() - listener.position;
  // The small floor keeps the division below away from zero, and the farthest distance is raised
  // to at least this, as std::clamp requires ordered limits.
  const float nearest = std::max(Clamped(source.minDistance, 0.0f, 1e9f, 1.0f), 1e-3f);
  const float farthest = std::max(Clamped(source.maxDistance, 0.0f, 1e9f, 500.0f), nearest);
  const float distance = std::clamp(glm::length(offset), nearest, farthest);
  // With a nearest distance of 2, a source 8 away gets 0.25. Beyond the farthest distance the
  // value stops falling, so the sound does not fade out entirely.
  const float attenuation = nearest / distance;

  const float volume = source.mute ? 0.0f : Clamped(source.volume, 0.0f, 1.0f, 0.0f);
  // One-shots carry no stream and so follow the effects volume, even on a source that plays music.
  const float group = voice.stream != nullptr ? musicVolume_ : effectsVolume_;
  // Blend 0 ignores distance and blend 1 applies it fully: at blend 0.5 an attenuation of 0.25
  // gives a factor of 0.5 + 0.125 = 0.625.
  mix.gain = std::clamp(
      volume * voice.volumeScale * group * ((1.0f - blend) + blend * attenuation), 0.0f, 1.0f);

  // The position carries direction only, one unit from the listener, because distance is already
  // in the gain. At blend 0 the sound sits straight ahead.
  const Vec3 ahead = listener.rotation * kForward;
  Vec3 toward = SafeNormalize(Blend(ahead, SafeNormalize(offset), blend));
  // The directions can cancel out, as for a source directly behind at blend 0.5; straight ahead is
  // used then.
  if (glm::length(toward) < 0.5f) toward = ahead;
  mix.position = listener.position + toward;
  return mix;
}

// Reports the main voice only. The master volume is multiplied in here because MixOf leaves it
// out; Update passes it to BeginMix instead.
float AudioSystem::HeardVolume(const AudioSource& source) const {
  if (source.system_ != this || !source.playing_ || source.paused_) return 0.0f;
  return masterVolume_ * MixOf(source, source.voice_, CurrentPose()).gain;
}

void AudioSystem::Update(float frameSeconds) {
  // A negative or non-finite frame time counts as zero, so positions cannot run backward or turn
  // into NaN.
  const double seconds = std::isfinite(frameSeconds) ? std::max(frameSeconds, 0.0f) : 0.0;
  // The output first, then the play positions: a sound started this frame reaches the device
  // from its first sample, and the positions then move on by the frame the device plays next.
  // (The other way round every sound began a frame late, and one shorter than a frame, like a
  // button's click, ended before it was ever heard.)
  if (makesSound()) {
    // Taken once, so all voices of the frame are placed against the same listener.
    const ListenerPose pose = CurrentPose();
    BeginMix(pose, masterVolume_);
    for (AudioSource* source : sources_) {
      // One going inactive this frame is stopped below, not heard.
      if (!source->isActiveAndEnabled()) continue;
      // Paused voices are passed on too, with the pause flag set in their mix.
      if (source->playing_) MixVoice(source->voice_, MixOf(*source, source->voice_, pose));
      for (AudioVoice& shot : source->oneShots_) MixVoice(shot, MixOf(*source, shot, pose));
    }
    EndMix();
  }
  // Advancing never adds or removes sources (no game code runs here), so plain iteration holds.
  for (AudioSource* source : sources_) Advance(*source, seconds);
}

}  // namespace pitlane::platform
