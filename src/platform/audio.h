#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio_stream.h"
#include "platform/component.h"
#include "platform/math.h"
#include "platform/result.h"

namespace pitlane::platform {

class AudioListener;
class AudioSource;
class AudioSystem;
class Engine;

// A decoded sound: mono 16-bit samples at their own sample rate. Immutable once made, shared
// by every source that plays it.
class AudioClip {
 public:
  // `sampleRate` must be positive; `samples` must not be empty.
  AudioClip(std::string name, int sampleRate, std::vector<std::int16_t> samples);

  // The content name it was loaded by ("engine_loop"), or the name it was made with.
  const std::string& name() const { return name_; }
  int sampleRate() const { return sampleRate_; }
  const std::vector<std::int16_t>& samples() const { return samples_; }
  // Sample `index` scaled to -1..1.
  float SampleAt(std::size_t index) const { return samples_[index] / 32768.0f; }
  // Seconds at pitch 1.
  float length() const { return length_; }

 private:
  std::string name_;
  int sampleRate_;
  std::vector<std::int16_t> samples_;
  float length_;
};

// Decodes a WAV file held in memory: PCM 16-bit, mono or stereo (stereo is mixed down to mono,
// since positional sound needs mono). `fileLabel` names the file in error messages.
Result<std::shared_ptr<const AudioClip>> DecodeWav(std::span<const std::uint8_t> bytes,
                                                   std::string name, std::string_view fileLabel);
// Reads and decodes a WAV file; errors name `fileLabel` and say what is wrong.
Result<std::shared_ptr<const AudioClip>> LoadWav(const std::filesystem::path& file,
                                                 std::string name, std::string_view fileLabel);

// One sound being played by a source: the source's own clip or piece of music, or one of its
// one-shots.
struct AudioVoice {
  std::shared_ptr<const AudioClip> clip;
  // A piece of music streamed in place of a clip (the own voice only).
  std::shared_ptr<const AudioStream> stream;
  // Play position in seconds of the clip, 0..length.
  double time = 0.0;
  // Extra gain of a one-shot, 0..1; 1 for the source's own clip.
  float volumeScale = 1.0f;
  // Changes whenever playback starts over or jumps, so a back-end knows to seek.
  std::uint32_t serial = 0;
  // Owned by the back-end that plays the voice (an OpenAL source and the serial it applied);
  // 0 while no back-end holds it.
  std::uint32_t device = 0;
  std::uint32_t deviceSerial = 0;

  // Seconds at pitch 1 of what the voice plays.
  double length() const {
    return stream != nullptr ? stream->length() : clip != nullptr ? clip->length() : 0.0;
  }
};

// A sound emitter on an object. Its fields are authored in scene files under these names.
//
// Operations change the source's state at once (isPlaying, time); the output follows at the
// end of the frame, when the AudioSystem brings the device up to date with every source (a sound
// started this frame from its first sample) and then advances play positions by game time
// (frame time × pitch). Positions follow game time whatever the
// back-end, so the game behaves the same with or without a sound card and tests can assert on
// sound. Changing volume, pitch or mute, and pausing, are plain stores: cheap enough for every
// physics step.
//
// A source on an inactive object, or a disabled source, is silent: it stops when it goes
// inactive and, with playOnAwake, starts again when it comes back.
class AudioSource final : public Component {
  PITLANE_TYPE(AudioSource)

 public:
  // Content name of the clip under content/sounds ("engine_loop" for sounds/engine_loop.wav),
  // loaded at Awake, and again by Play() when the text has changed since. Empty: no clip.
  std::string clip;
  // Content name of a piece of music under content/music ("race_1" for music/race_1.ogg),
  // streamed from its file as it plays rather than loaded whole; when set it is played in
  // place of `clip`. Music is heard at the system's music volume, other sounds at its effects
  // volume.
  std::string music;
  float volume = 1.0f;  // 0..1
  // Playback speed, 0..3: 2 plays an octave up and twice as fast. One-shots follow it too.
  float pitch = 1.0f;
  bool mute = false;  // keeps playing, unheard
  bool loop = false;  // the own clip only; one-shots never loop
  bool playOnAwake = false;
  // 0: plain stereo, the same wherever the source is; 1: fully positional (panned toward the
  // source and quieter with distance); in between blends the two.
  float spatialBlend = 0.0f;
  // World units. Positional sound keeps its full volume up to minDistance, then falls off as
  // minDistance / distance, and stops falling off at maxDistance.
  float minDistance = 1.0f;
  float maxDistance = 500.0f;

  AudioSource() = default;
  ~AudioSource() override;

  void Fields(FieldVisitor& v) override;
  // "Play", "Stop", "Pause", "UnPause" and "PlayOneShot" (text: a clip name) for button wiring.
  void Methods(MethodVisitor& v) override;
  // A clip or music name that is no plain content name stops the load, naming the file and
  // object.
  std::string Validate() const override;
  void Awake() override;
  void OnDestroy() override;

  // Starts the own clip (or music) from the beginning (over again when it already plays) and
  // ends a pause. Does nothing without a usable clip, or on an inactive or disabled source.
  void Play();
  // Ends the own clip and every one-shot; the play position goes back to 0.
  void Stop();
  // Holds the own clip and the one-shots where they are; one-shots started while paused wait
  // too. Does nothing when nothing plays.
  void Pause();
  // Continues from where Pause held; not a restart.
  void UnPause();
  // Plays a clip once on top of whatever this source plays, at volume × volumeScale (0..1).
  // One-shots overlap; at most kMaxOneShots play at once, the oldest ends to make room.
  // By name looks the clip up in the AudioSystem's cache: hot paths keep the clip instead.
  void PlayOneShot(std::string_view clipName, float volumeScale = 1.0f);
  void PlayOneShot(std::shared_ptr<const AudioClip> clip, float volumeScale = 1.0f);
  static constexpr std::size_t kMaxOneShots = 16;

  // True while the own clip or a one-shot plays and the source is not paused.
  bool isPlaying() const;
  bool isPaused() const { return paused_; }
  // Play position of the own clip in seconds; 0 when it is stopped.
  float time() const { return static_cast<float>(voice_.time); }
  // Moves the play position of the own clip while it plays or is paused (clamped into the
  // clip); on a stopped source there is nothing to move and nothing happens.
  void SetTime(float seconds);
  std::size_t playingOneShots() const { return oneShots_.size(); }

  // The own clip as loaded; null when `clip` is empty or unusable, or music plays instead.
  const std::shared_ptr<const AudioClip>& loadedClip() const { return voice_.clip; }
  // The piece of music as opened; null when `music` is empty or unusable.
  const std::shared_ptr<const AudioStream>& loadedMusic() const { return voice_.stream; }
  // Sets the own clip by content name or directly; stops the own clip if it played.
  Status SetClip(std::string_view clipName);
  void SetClip(std::shared_ptr<const AudioClip> clip);

 private:
  friend class AudioSystem;
  void PlayOneShotByName(const std::string& clipName) { PlayOneShot(clipName, 1.0f); }
  // Brings voice_.clip in line with the `clip` text; warns once per unusable name.
  void ResolveClip();
  void EndVoice(AudioVoice& voice);

  AudioSystem* system_ = nullptr;  // set while registered
  AudioVoice voice_;
  std::vector<AudioVoice> oneShots_;
  std::string resolvedName_;   // the `clip` text voice_.clip was resolved from
  std::string resolvedMusic_;  // the `music` text voice_.stream was resolved from
  std::string failedOneShot_;  // last unusable one-shot name, warned about once
  bool playing_ = false;
  bool paused_ = false;
  bool wasActive_ = false;
};

// Where the sound is heard from: one per scene, usually on the camera. Positional sources are
// panned and attenuated relative to its object's world position and rotation. With several
// listeners the first active one created is used; with none, the world origin facing +z.
//
// The master volume belongs to the AudioSystem, not to a listener, so it survives scene loads;
// the static accessors reach it through the engine.
class AudioListener final : public Component {
  PITLANE_TYPE(AudioListener)

 public:
  ~AudioListener() override;
  void Awake() override;
  void OnDestroy() override;

  // The master volume, 0..1 (see AudioSystem::masterVolume).
  static float volume(Engine& engine);
  static void SetVolume(Engine& engine, float volume);

 private:
  friend class AudioSystem;
  AudioSystem* system_ = nullptr;
};

// What an audio device holds for a source's own clip, read back from the device (tests).
// Position in world coordinates.
struct DeviceVoiceState {
  bool playing = false;
  bool paused = false;
  bool looping = false;
  float gain = 0.0f;
  float pitch = 0.0f;
  Vec3 position{0.0f};
  float seconds = 0.0f;     // the device's play position
  float masterGain = 0.0f;  // the gain of the whole output
};

// The sound output: the master volume, the clip cache, and the back-end that plays sources.
// This base class is the silent back-end: it keeps every source's state and play position but
// makes no sound (tests, headless runs) and costs a few additions per source per frame.
class AudioSystem {
 public:
  AudioSystem() = default;
  virtual ~AudioSystem();
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  // Keeps every source's state and play position but makes no sound (tests, headless runs).
  static std::unique_ptr<AudioSystem> CreateSilent();

  virtual std::string_view backendName() const { return "silent"; }

  // 0..1, applied on top of every source's volume. Non-finite values are ignored.
  float masterVolume() const { return masterVolume_; }
  void SetMasterVolume(float volume);
  // 0..1 each, under the master volume: sources that play music are heard at the music volume,
  // every other sound at the effects volume. Both 1 until set.
  float musicVolume() const { return musicVolume_; }
  float effectsVolume() const { return effectsVolume_; }
  void SetMusicVolume(float volume);
  void SetEffectsVolume(float volume);

  // A clip by content name from the content folder's sounds/ ("engine_loop" reads
  // sounds/engine_loop.wav), loaded once and kept; failures are kept too, so a bad name costs
  // one read. Names are plain content names, never paths.
  Result<std::shared_ptr<const AudioClip>> Clip(std::string_view name);
  // A piece of music by content name from the content folder's music/ ("race_1" opens
  // music/race_1.ogg), opened once to read what it is and kept, like clips.
  Result<std::shared_ptr<const AudioStream>> Music(std::string_view name);

  // Advances every source by one frame and hands the result to the back-end. Called by the
  // frame loop once per frame, after drawing.
  void Update(float frameSeconds);

  // The listener positional sound is heard from; null when there is none.
  AudioListener* listener() const;
  // How loud the source's own clip reaches the output now, 0..1: volume, mute, distance blended
  // by spatialBlend, the music or effects volume and the master volume; 0 while it is stopped
  // or paused.
  float HeardVolume(const AudioSource& source) const;

  // Renders the next frames of output into interleaved stereo samples, for back-ends that
  // render on demand (offline tests); false for the others.
  virtual bool Render(std::span<float> stereoSamples);
  // What the device holds for the source's own clip; nullopt for the silent back-end or when
  // no device voice plays it.
  virtual std::optional<DeviceVoiceState> DeviceState(const AudioSource& source) const;

  // --- Used by the engine -------------------------------------------------------------------
  // The engine whose content folder clips come from.
  void Attach(Engine& engine) { engine_ = &engine; }
  // Takes over the sources, listeners, clip cache and master volume of the system it replaces.
  void TakeOver(AudioSystem& previous);

 protected:
  struct ListenerPose {
    Vec3 position{0.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  };
  // What a back-end is asked to play for one voice this frame.
  struct VoiceMix {
    // 0..1: volume, one-shot scale, mute, distance and the music or effects volume; not the
    // master volume.
    float gain;
    float pitch;
    bool loop;
    bool paused;
    // World position to pan the voice from: one unit from the listener, toward the source as
    // far as spatialBlend says and straight ahead (centred) otherwise.
    Vec3 position;
  };

  // False for back-ends that make no sound: Update then only advances play positions.
  virtual bool makesSound() const { return false; }
  virtual void BeginMix(const ListenerPose& /*listener*/, float /*masterVolume*/) {}
  // Called once per frame for every voice that plays or is paused.
  virtual void MixVoice(AudioVoice& /*voice*/, const VoiceMix& /*mix*/) {}
  virtual void EndMix() {}
  // The voice will not be mixed again (stopped, source gone): free its device part at once.
  virtual void ReleaseVoice(AudioVoice& /*voice*/) {}
  // The voice came to its end in game time: the device, which plays it in real time a little
  // behind, finishes its last samples and then frees it. By default as ReleaseVoice.
  virtual void DrainVoice(AudioVoice& voice) { ReleaseVoice(voice); }
  // Releases every voice's device part (before the back-end goes away).
  void ReleaseAllVoices();

  static const AudioVoice& VoiceOf(const AudioSource& source) { return source.voice_; }

 private:
  friend class AudioSource;
  friend class AudioListener;

  void Add(AudioSource& source);
  void Remove(AudioSource& source);
  void Add(AudioListener& listener);
  void Remove(AudioListener& listener);
  void EndVoice(AudioVoice& voice);
  // A voice that played to its end: the device may finish what it still holds of it.
  void FinishVoice(AudioVoice& voice);
  void Advance(AudioSource& source, double seconds);
  ListenerPose CurrentPose() const;
  VoiceMix MixOf(const AudioSource& source, const AudioVoice& voice,
                 const ListenerPose& listener) const;

  // Looks `name` up in `cache`, reading it with `load` the first time.
  template <typename Loaded, typename Load>
  Result<Loaded> Cached(std::map<std::string, Result<Loaded>, std::less<>>& cache,
                        std::string_view name, const std::string& label, Load load);

  float masterVolume_ = 1.0f;
  float musicVolume_ = 1.0f;
  float effectsVolume_ = 1.0f;
  Engine* engine_ = nullptr;
  // Registration order, which is also the order sources are advanced and mixed in.
  std::vector<AudioSource*> sources_;
  std::vector<AudioListener*> listeners_;
  std::filesystem::path cacheRoot_;
  std::map<std::string, Result<std::shared_ptr<const AudioClip>>, std::less<>> clips_;
  std::map<std::string, Result<std::shared_ptr<const AudioStream>>, std::less<>> music_;
};

// The OpenAL Soft back-end on the default output device. Returns nullptr, after one info line,
// when no device can be opened (no sound card): the caller keeps the silent system.
std::unique_ptr<AudioSystem> CreateOpenAlAudio();
// The OpenAL Soft back-end rendering into memory on demand (AudioSystem::Render), at
// `sampleRate` stereo, for tests that listen to the output. nullptr when unavailable.
std::unique_ptr<AudioSystem> CreateOpenAlOfflineAudio(int sampleRate);

}  // namespace pitlane::platform
