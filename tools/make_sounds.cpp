// Synthesises the game's sounds and writes them as WAV files (mono, 22050 Hz, 16-bit PCM).
//
//   make_sounds [FOLDER]     writes into FOLDER (default: content/sounds)
//
// The output is the same byte for byte on every run: noise comes from a seeded generator of our
// own, never from the standard library's distributions, whose results vary between libraries.
// The loops are seamless: a one-second loop is built only from whole-hertz partials, and the
// music is rendered into a ring so that tails of the last notes sound over the first.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kTau = 2.0 * std::numbers::pi;

using Samples = std::vector<double>;

// xorshift32: small, fast and the same everywhere.
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed != 0 ? seed : 1u) {}
  // Uniform in -1..1.
  double Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_ / 2147483647.5 - 1.0;
  }
  // Uniform in 0..1.
  double Unit() { return 0.5 * (Next() + 1.0); }

 private:
  std::uint32_t state_;
};

int Frames(double seconds) {
  return static_cast<int>(std::lround(seconds * kRate));
}

double Time(int frame) {
  return static_cast<double>(frame) / kRate;
}

// Scales so that the loudest sample reaches `peak`.
void Normalise(Samples& samples, double peak) {
  double loudest = 0.0;
  for (double s : samples) loudest = std::max(loudest, std::abs(s));
  if (loudest == 0.0) return;
  for (double& s : samples) s *= peak / loudest;
}

// Hiss that repeats exactly every second: whole-hertz partials at seeded phases.
void AddLoopingHiss(Samples& out, Noise& noise, int lowHz, int highHz, int partials, double level,
                    const std::function<double(double)>& envelope) {
  for (int p = 0; p < partials; ++p) {
    const int hz = lowHz + static_cast<int>(noise.Unit() * (highHz - lowHz));
    const double phase = noise.Unit() * kTau;
    const double amplitude = level * (0.5 + 0.5 * noise.Unit()) / std::sqrt(partials);
    for (int i = 0; i < static_cast<int>(out.size()); ++i) {
      const double t = Time(i);
      out[i] += amplitude * envelope(t) * std::sin(kTau * hz * t + phase);
    }
  }
}

// Engine hum: a 60 Hz firing note with its harmonics, pulsed by the cylinders at 30 Hz, with a
// little pulsed rasp on top. The car pitches it between about 0.5 and 1.4.
Samples EngineLoop() {
  Samples out(Frames(1.0), 0.0);
  Noise noise(0x0E61u);
  constexpr int kFundamental = 60;
  for (int k = 1; k <= 12; ++k) {
    const double amplitude = 1.0 / std::pow(k, 0.8);
    const double phase = noise.Unit() * kTau;
    for (int i = 0; i < static_cast<int>(out.size()); ++i) {
      const double t = Time(i);
      const double firing = 0.75 + 0.25 * std::sin(kTau * 30 * t);
      out[i] += amplitude * firing * std::sin(kTau * kFundamental * k * t + phase);
    }
  }
  AddLoopingHiss(out, noise, 300, 2500, 80, 0.35,
                 [](double t) { return 0.6 + 0.4 * std::sin(kTau * 60 * t); });
  Normalise(out, 0.7);
  return out;
}

// Tyre squeal: a wavering 1100 Hz whistle with an overtone, over road hiss.
Samples SkidLoop() {
  Samples out(Frames(1.0), 0.0);
  Noise noise(0x5C1Du);
  constexpr int kCarrier = 1100;
  constexpr int kWobble = 7;
  constexpr double kSwing = 45.0;  // Hz either side
  for (int i = 0; i < static_cast<int>(out.size()); ++i) {
    const double t = Time(i);
    const double bend = kSwing / kWobble * std::sin(kTau * kWobble * t);
    const double swell = 0.8 + 0.2 * std::sin(kTau * 3 * t);
    out[i] += swell * (std::sin(kTau * kCarrier * t + bend) +
                       0.3 * std::sin(kTau * 2 * kCarrier * t + 2.0 * bend));
  }
  AddLoopingHiss(out, noise, 2000, 6000, 90, 0.5,
                 [](double t) { return 0.7 + 0.3 * std::sin(kTau * 2 * t); });
  Normalise(out, 0.6);
  return out;
}

// Thump: a falling low note with a short burst of dull noise.
Samples Impact() {
  Samples out(Frames(0.35), 0.0);
  Noise noise(0x1A9Au);
  double phase = 0.0;
  double dull = 0.0;
  for (int i = 0; i < static_cast<int>(out.size()); ++i) {
    const double t = Time(i);
    const double hz = 45.0 + 65.0 * std::exp(-t / 0.05);
    phase += kTau * hz / kRate;
    const double attack = std::min(1.0, t / 0.002);
    // One-pole low-pass keeps the noise a thud, not a hiss.
    dull += 0.15 * (noise.Next() - dull);
    out[i] = attack * (std::sin(phase) * std::exp(-t / 0.08) + 1.5 * dull * std::exp(-t / 0.02));
  }
  // Ends on silence, so the last sample does not click.
  const int fade = Frames(0.02);
  for (int i = 0; i < fade; ++i) out[out.size() - 1 - i] *= static_cast<double>(i) / fade;
  Normalise(out, 0.9);
  return out;
}

// Menu click: a very short bright blip.
Samples Click() {
  Samples out(Frames(0.03), 0.0);
  for (int i = 0; i < static_cast<int>(out.size()); ++i) {
    const double t = Time(i);
    const double envelope = std::min(1.0, t / 0.0005) * std::exp(-t / 0.005);
    out[i] = envelope * (std::sin(kTau * 1800 * t) + 0.3 * std::sin(kTau * 3600 * t));
  }
  Normalise(out, 0.6);
  return out;
}

// A countdown tone: a pure note with a touch of its octave, a click-free attack, and a decay
// that reaches silence at its end.
Samples CountdownTone(double seconds, double hz, double peak) {
  Samples out(Frames(seconds), 0.0);
  for (int i = 0; i < static_cast<int>(out.size()); ++i) {
    const double t = Time(i);
    const double attack = std::min(1.0, t / 0.004);
    const double release = std::clamp((seconds - t) / 0.04, 0.0, 1.0);
    const double body = std::exp(-t / (0.6 * seconds));
    out[i] =
        attack * release * body * (std::sin(kTau * hz * t) + 0.25 * std::sin(kTau * 2.0 * hz * t));
  }
  Normalise(out, peak);
  return out;
}

// The three counting steps: a short mid beep.
Samples CountdownBeep() {
  return CountdownTone(0.18, 880.0, 0.6);
}

// The start: the same tone an octave up, held longer.
Samples CountdownGo() {
  return CountdownTone(0.6, 1760.0, 0.7);
}

double NoteHz(int midi) {
  return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// Adds a note into a ring buffer, so a note running past the end continues at the start.
void AddNote(Samples& ring, double start, double seconds, double hz, double level,
             const std::function<double(double t, double length)>& envelope,
             const std::vector<double>& harmonics) {
  const int first = Frames(start);
  const int count = Frames(seconds);
  const int size = static_cast<int>(ring.size());
  for (int i = 0; i < count; ++i) {
    const double t = Time(i);
    double value = 0.0;
    for (std::size_t h = 0; h < harmonics.size(); ++h)
      value += harmonics[h] * std::sin(kTau * hz * static_cast<double>(h + 1) * t);
    ring[(first + i) % size] += level * envelope(t, seconds) * value;
  }
}

// Calm menu loop: four bars at 120 beats a minute over Cmaj7, Am7, Fmaj7 and G6, each with a
// soft pad, a plucked arpeggio and a bass note on beats one and three.
Samples MenuMusic() {
  constexpr double kBar = 2.0;
  const std::vector<std::vector<int>> chords = {
      {48, 52, 55, 59},  // C E G B
      {45, 48, 52, 55},  // A C E G
      {41, 45, 48, 52},  // F A C E
      {43, 47, 50, 52},  // G B D E
  };
  Samples ring(Frames(kBar * static_cast<double>(chords.size())), 0.0);
  const auto pad = [](double t, double length) {
    const double rise = std::min(1.0, t / 0.4);
    const double fall = std::clamp((length - t) / 0.8, 0.0, 1.0);
    return rise * fall;
  };
  const auto pluck = [](double t, double length) {
    const double fall = std::clamp((length - t) / 0.05, 0.0, 1.0);
    return std::min(1.0, t / 0.004) * std::exp(-t / 0.3) * fall;
  };
  const std::vector<int> pattern = {0, 1, 2, 3, 2, 1, 2, 3};
  for (std::size_t bar = 0; bar < chords.size(); ++bar) {
    const double start = kBar * static_cast<double>(bar);
    const std::vector<int>& chord = chords[bar];
    for (int note : chord)
      AddNote(ring, start, kBar + 0.6, NoteHz(note + 12), 0.10, pad, {1.0, 0.15, 0.05});
    for (std::size_t step = 0; step < pattern.size(); ++step)
      AddNote(ring, start + 0.25 * static_cast<double>(step), 1.2,
              NoteHz(chord[pattern[step]] + 24), 0.16, pluck, {1.0, 0.4, 0.15, 0.05});
    for (double beat : {0.0, 1.0})
      AddNote(ring, start + beat, 0.9, NoteHz(chord[0] - 12), 0.30, pluck, {1.0, 0.3});
  }
  Normalise(ring, 0.5);
  return ring;
}

void PutU16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void PutU32(std::string& out, std::uint32_t v) {
  PutU16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  PutU16(out, static_cast<std::uint16_t>(v >> 16));
}

bool WriteWav(const std::filesystem::path& file, const Samples& samples) {
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::string bytes = "RIFF";
  PutU32(bytes, 36 + dataBytes);
  bytes += "WAVEfmt ";
  PutU32(bytes, 16);
  PutU16(bytes, 1);  // PCM
  PutU16(bytes, 1);  // mono
  PutU32(bytes, kRate);
  PutU32(bytes, kRate * 2);
  PutU16(bytes, 2);
  PutU16(bytes, 16);
  bytes += "data";
  PutU32(bytes, dataBytes);
  for (double s : samples) {
    const long value = std::lround(std::clamp(s, -1.0, 1.0) * 32767.0);
    PutU16(bytes, static_cast<std::uint16_t>(static_cast<std::int16_t>(value)));
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: make_sounds [FOLDER]\n");
    return 2;
  }
  const std::filesystem::path folder = argc == 2 ? argv[1] : "content/sounds";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "make_sounds: cannot create %s: %s\n", folder.string().c_str(),
                 error.message().c_str());
    return 1;
  }
  const std::vector<std::pair<const char*, std::function<Samples()>>> sounds = {
      {"engine_loop", EngineLoop},
      {"skid", SkidLoop},
      {"impact", Impact},
      {"click", Click},
      {"music_menu", MenuMusic},
      {"countdown_beep", CountdownBeep},
      {"countdown_go", CountdownGo},
  };
  for (const auto& [name, make] : sounds) {
    const std::filesystem::path file = folder / (std::string(name) + ".wav");
    const Samples samples = make();
    if (!WriteWav(file, samples)) {
      std::fprintf(stderr, "make_sounds: cannot write %s\n", file.string().c_str());
      return 1;
    }
    std::printf("%s: %.2f s\n", file.string().c_str(), static_cast<double>(samples.size()) / kRate);
  }
  return 0;
}
