// Synthesises the game's sounds and writes them as WAV files (mono, 22050 Hz, 16-bit PCM).
//
//   make_sounds [FOLDER]     writes into FOLDER (default: content/sounds)
//
// The output is the same byte for byte on every run: noise comes from a seeded generator of our
// own, never from the standard library's distributions, whose results vary between libraries.
// The loops are seamless: a one-second loop is built only from whole-hertz partials, and noise
// that runs through filters is rendered round its loop twice, so that it ends where it starts.
// (The music is tools/make_music's.)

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

// --- The engine's layers ---------------------------------------------------------------------
//
// Three loops of the same engine note at one firing rate (60 Hz at pitch 1), each the timbre of
// a part of the rev range: the car's EngineNote pitches all three together and cross-fades them
// by revs and throttle. Every partial and pulse is a whole number of hertz, so each one-second
// loop joins seamlessly.

// Adds whole-hertz harmonics of `fundamental`, from `first` to `last`, falling off as 1/k^tilt,
// each pulsed by the firing (0: steady, 1: fully pulsed) at the fundamental's rate.
void AddHarmonics(Samples& out, Noise& noise, int fundamental, int first, int last, double tilt,
                  double pulse, double level) {
  for (int k = first; k <= last; ++k) {
    const double amplitude = level / std::pow(k, tilt);
    const double phase = noise.Unit() * kTau;
    for (int i = 0; i < static_cast<int>(out.size()); ++i) {
      const double t = Time(i);
      const double firing = 1.0 - pulse * 0.5 * (1.0 + std::sin(kTau * fundamental * t));
      out[i] += amplitude * firing * std::sin(kTau * fundamental * k * t + phase);
    }
  }
}

// Idle and low revs: a deep, uneven burble, strong in its first harmonics, with the half-rate
// beat of cylinders that do not fire quite alike.
Samples EngineLow() {
  Samples out(Frames(1.0), 0.0);
  Noise noise(0xE1A0u);
  AddHarmonics(out, noise, 30, 1, 1, 1.0, 0.0, 0.45);
  AddHarmonics(out, noise, 60, 1, 8, 0.9, 0.35, 1.0);
  AddLoopingHiss(out, noise, 80, 500, 60, 0.35,
                 [](double t) { return 0.4 + 0.6 * std::pow(std::sin(kTau * 30 * t), 2.0); });
  Normalise(out, 0.7);
  return out;
}

// The middle: a fuller note with its harmonics up to the intake's roar, pulsed by the firing.
Samples EngineMid() {
  Samples out(Frames(1.0), 0.0);
  Noise noise(0xE1A1u);
  AddHarmonics(out, noise, 60, 1, 14, 0.6, 0.5, 1.0);
  AddLoopingHiss(out, noise, 400, 1600, 90, 0.45,
                 [](double t) { return 0.5 + 0.5 * std::sin(kTau * 60 * t); });
  Normalise(out, 0.7);
  return out;
}

// High revs: a bright, hard-edged note, the upper harmonics on top, a whine of the gears at a
// fixed ratio, and a rasp of exhaust.
Samples EngineHigh() {
  Samples out(Frames(1.0), 0.0);
  Noise noise(0xE1A2u);
  AddHarmonics(out, noise, 60, 1, 24, 0.45, 0.6, 1.0);
  AddHarmonics(out, noise, 660, 1, 2, 1.5, 0.0, 0.25);
  AddLoopingHiss(out, noise, 1500, 4000, 120, 0.4,
                 [](double t) { return 0.4 + 0.6 * std::pow(std::sin(kTau * 30 * t), 2.0); });
  Normalise(out, 0.7);
  return out;
}

// --- Contacts ---------------------------------------------------------------------------------

// A resonant band-pass (a state-variable filter at a fixed frequency).
class Resonance {
 public:
  Resonance(double hz, double q) : f_(2.0 * std::sin(std::numbers::pi * hz / kRate)), q_(1.0 / q) {}
  double Next(double input) {
    low_ += f_ * band_;
    const double high = input - low_ - q_ * band_;
    band_ += f_ * high;
    return band_;
  }

 private:
  double f_, q_;
  double low_ = 0.0, band_ = 0.0;
};

// Fills a loop of `seconds` from `voice` (called with each sample's time in the loop), run round
// twice so that whatever the voice keeps from one sample to the next (its filters) carries over
// the join: the loop starts where it ends.
Samples LoopedNoise(double seconds, const std::function<double(double)>& voice) {
  Samples out(Frames(seconds), 0.0);
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < static_cast<int>(out.size()); ++i) {
      const double value = voice(Time(i));
      if (pass == 1) out[i] = value;
    }
  return out;
}

// Metal dragged along a wall: grinding noise through the ring of a few panels, swelling and
// catching unevenly. Two seconds, so that its unevenness does not repeat too soon.
Samples Scrape() {
  Noise noise(0x5C8Au);
  std::vector<Resonance> panels{{820.0, 9.0}, {1730.0, 12.0}, {2650.0, 14.0}, {3900.0, 10.0}};
  const std::vector<double> gains{0.8, 1.0, 0.7, 0.5};
  double grit = 0.0;
  Samples out = LoopedNoise(2.0, [&](double t) {
    const double swell = 0.65 + 0.2 * std::sin(kTau * 3 * t) + 0.15 * std::sin(kTau * 7 * t + 1.0);
    // Catches: short bursts where the metal bites.
    const double bite = std::pow(std::max(0.0, std::sin(kTau * 11 * t + 0.5 * std::sin(kTau * t))), 8.0);
    const double input = noise.Next() * (swell + 0.8 * bite);
    double value = 0.0;
    for (std::size_t p = 0; p < panels.size(); ++p) value += gains[p] * panels[p].Next(input);
    grit += 0.5 * (noise.Next() - grit);
    return value + 0.25 * grit * swell;
  });
  Normalise(out, 0.7);
  return out;
}

// A hard hit: a heavy, low thud under a crash of metal that rings and crackles away.
Samples Crunch() {
  Samples out(Frames(0.7), 0.0);
  Noise noise(0xC8C4u);
  std::vector<Resonance> metal{{560.0, 6.0}, {1240.0, 9.0}, {2110.0, 11.0}, {3320.0, 8.0}};
  double phase = 0.0;
  double dull = 0.0;
  for (int i = 0; i < static_cast<int>(out.size()); ++i) {
    const double t = Time(i);
    const double hz = 38.0 + 70.0 * std::exp(-t / 0.04);
    phase += kTau * hz / kRate;
    const double attack = std::min(1.0, t / 0.0015);
    dull += 0.12 * (noise.Next() - dull);
    const double thud = std::sin(phase) * std::exp(-t / 0.11) + 1.8 * dull * std::exp(-t / 0.03);
    // The crackle: ever rarer sharp clicks.
    const double crackle = noise.Unit() > 0.985 + 0.014 * std::min(1.0, t / 0.5)
                               ? noise.Next() * std::exp(-t / 0.25)
                               : 0.0;
    const double input = noise.Next() * std::exp(-t / 0.07) + crackle;
    double ring = 0.0;
    for (Resonance& r : metal) ring += r.Next(input);
    out[i] = attack * (thud + 0.6 * ring + 0.5 * crackle);
  }
  const int fade = Frames(0.03);
  for (int i = 0; i < fade; ++i) out[out.size() - 1 - i] *= static_cast<double>(i) / fade;
  Normalise(out, 0.95);
  return out;
}

// Tyres on grass: a soft, low swish of blades with the odd clump thumping under the car.
Samples TyresGrass() {
  Noise noise(0x6A55u);
  Resonance swish(520.0, 1.5);
  double low = 0.0;
  double thump = 0.0;
  double thumpPhase = 0.0;
  Samples out = LoopedNoise(2.0, [&](double t) {
    const double sway = 0.7 + 0.3 * std::sin(kTau * 2 * t) * std::sin(kTau * 5 * t);
    low += 0.08 * (noise.Next() - low);
    if (noise.Unit() > 0.9994) {
      thump = 1.0;
      thumpPhase = 0.0;
    }
    thump *= 0.9993;
    thumpPhase += kTau * 70.0 / kRate;
    return sway * (swish.Next(noise.Next()) * 0.6 + low * 1.2) + 0.5 * thump * std::sin(thumpPhase);
  });
  Normalise(out, 0.6);
  return out;
}

// Tyres on sand: a dense gritty crackle over a hiss.
Samples TyresSand() {
  Noise noise(0x5A9Du);
  Resonance grit(2900.0, 2.0);
  double low = 0.0;
  Samples out = LoopedNoise(2.0, [&](double t) {
    const double sway = 0.75 + 0.25 * std::sin(kTau * 3 * t + std::sin(kTau * t));
    const double grain = noise.Unit() > 0.96 ? noise.Next() : 0.0;
    low += 0.2 * (noise.Next() - low);
    return sway * (grit.Next(noise.Next()) * 0.5 + grain * 0.9 + low * 0.5);
  });
  Normalise(out, 0.6);
  return out;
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
      {"engine_low", EngineLow},
      {"engine_mid", EngineMid},
      {"engine_high", EngineHigh},
      {"scrape", Scrape},
      {"crunch", Crunch},
      {"tyres_grass", TyresGrass},
      {"tyres_sand", TyresSand},
      {"skid", SkidLoop},
      {"impact", Impact},
      {"click", Click},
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
