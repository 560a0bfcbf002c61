// Composes the game's music and writes each piece as Ogg Vorbis (stereo, 32 kHz).
//
//   make_music [FOLDER]     writes into FOLDER (default: content/music)
//
// Four pieces: "menu", a calm one for the menus, and "race_1" to "race_3" for the races. Each is
// written out note by note below (chords, bass line, arpeggio, melody and drum patterns over a
// plan of four-bar phrases) and played by a small synthesiser of its own: band-limited saw
// waves through resonant filters, FM bells, drums from tones and seeded noise. Every piece is a
// seamless loop: it is rendered into a ring, so the tails of its last notes sound over its first.
//
// The output is the same byte for byte on every run with the same libraries: noise comes from a
// seeded generator of our own, and each file's Ogg stream number is fixed.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include <vorbis/vorbisenc.h>

namespace {

constexpr int kRate = 32000;
constexpr double kTau = 2.0 * std::numbers::pi;
// Vorbis quality, -0.1..1: about 70 kbit/s for this music, which keeps each piece well under
// half a megabyte.
constexpr float kQuality = 0.1f;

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

 private:
  std::uint32_t state_;
};

double NoteHz(double midi) {
  return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}

// Stereo samples in a ring: what is added past the end comes in again at the start.
class Ring {
 public:
  explicit Ring(std::size_t frames) : left_(frames, 0.0), right_(frames, 0.0) {}
  std::size_t size() const { return left_.size(); }
  void Add(std::size_t frame, double left, double right) {
    const std::size_t at = frame % left_.size();
    left_[at] += left;
    right_[at] += right;
  }
  // Adds a mono sample panned by `pan` (-1 left .. 1 right), keeping its power.
  void AddPanned(std::size_t frame, double value, double pan) {
    const double angle = (std::clamp(pan, -1.0, 1.0) + 1.0) * 0.25 * std::numbers::pi;
    Add(frame, value * std::cos(angle), value * std::sin(angle));
  }
  void Mix(const Ring& other, const std::function<double(std::size_t)>& gain) {
    for (std::size_t i = 0; i < size(); ++i) {
      const double g = gain(i);
      left_[i] += other.left_[i] * g;
      right_[i] += other.right_[i] * g;
    }
  }
  std::vector<double>& left() { return left_; }
  std::vector<double>& right() { return right_; }
  const std::vector<double>& left() const { return left_; }
  const std::vector<double>& right() const { return right_; }

 private:
  std::vector<double> left_, right_;
};

// --- Sound makers ------------------------------------------------------------------------------

// The step correction that takes the buzz out of a saw's jump (poly-BLEP).
double Blep(double phase, double step) {
  if (phase < step) {
    const double t = phase / step;
    return t + t - t * t - 1.0;
  }
  if (phase > 1.0 - step) {
    const double t = (phase - 1.0) / step;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

// A band-limited saw wave, -1..1.
class Saw {
 public:
  explicit Saw(double phase = 0.0) : phase_(phase) {}
  double Next(double hz) {
    const double step = hz / kRate;
    const double value = 2.0 * phase_ - 1.0 - Blep(phase_, step);
    phase_ += step;
    if (phase_ >= 1.0) phase_ -= 1.0;
    return value;
  }

 private:
  double phase_;
};

// A resonant state-variable filter (the trapezoidal form, steady while its cutoff moves).
class Filter {
 public:
  // `resonance` 0..1.
  double LowPass(double input, double hz, double resonance) {
    Run(input, hz, resonance);
    return low_;
  }
  double HighPass(double input, double hz, double resonance) {
    Run(input, hz, resonance);
    return high_;
  }
  double BandPass(double input, double hz, double resonance) {
    Run(input, hz, resonance);
    return band_;
  }

 private:
  void Run(double input, double hz, double resonance) {
    const double g = std::tan(std::numbers::pi * std::clamp(hz, 20.0, 0.45 * kRate) / kRate);
    const double k = 2.0 - 1.9 * std::clamp(resonance, 0.0, 1.0);
    const double a1 = 1.0 / (1.0 + g * (g + k));
    const double a2 = g * a1;
    const double a3 = g * a2;
    const double v3 = input - ic2_;
    const double v1 = a1 * ic1_ + a2 * v3;
    const double v2 = ic2_ + a2 * ic1_ + a3 * v3;
    ic1_ = 2.0 * v1 - ic1_;
    ic2_ = 2.0 * v2 - ic2_;
    low_ = v2;
    band_ = v1;
    high_ = input - k * v1 - v2;
  }
  double ic1_ = 0.0, ic2_ = 0.0, low_ = 0.0, band_ = 0.0, high_ = 0.0;
};

// Attack, decay to a sustain level, release after `length` seconds; 0 once released.
double Envelope(double t, double length, double attack, double decay, double sustain,
                double release) {
  double level = 0.0;
  if (t < attack)
    level = t / attack;
  else
    level = sustain + (1.0 - sustain) * std::exp(-(t - attack) / decay);
  if (t > length) level *= std::max(0.0, 1.0 - (t - length) / release);
  return level;
}

std::size_t Frame(double seconds) {
  return static_cast<std::size_t>(std::llround(seconds * kRate));
}

void Kick(Ring& out, double at, double level) {
  double phase = 0.0;
  for (std::size_t i = 0; i < Frame(0.4); ++i) {
    const double t = static_cast<double>(i) / kRate;
    phase += kTau * (46.0 + 110.0 * std::exp(-t / 0.028)) / kRate;
    const double body = std::sin(phase) * std::exp(-t / 0.16) * std::min(1.0, t / 0.0015);
    const double click = std::sin(kTau * 1600.0 * t) * std::exp(-t / 0.003) * 0.3;
    const double value = level * std::tanh(1.6 * (body + click));
    out.Add(Frame(at) + i, value, value);
  }
}

void Snare(Ring& out, double at, double level, std::uint32_t seed) {
  Noise left(seed), right(seed * 7919u + 1u);
  Filter fl, fr;
  for (std::size_t i = 0; i < Frame(0.3); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double tone = std::sin(kTau * 185.0 * t) * std::exp(-t / 0.045) * 0.6;
    const double fade = std::exp(-t / 0.085) * std::min(1.0, t / 0.001);
    const double l = fl.HighPass(left.Next(), 1400.0, 0.1) * fade;
    const double r = fr.HighPass(right.Next(), 1400.0, 0.1) * fade;
    out.Add(Frame(at) + i, level * (tone + l), level * (tone + r));
  }
}

// A hand clap: three quick bursts, then the room.
void Clap(Ring& out, double at, double level, std::uint32_t seed) {
  Noise noise(seed);
  Filter band;
  for (std::size_t i = 0; i < Frame(0.3); ++i) {
    const double t = static_cast<double>(i) / kRate;
    double shape = std::exp(-t / 0.11) * 0.7;
    for (const double burst : {0.0, 0.011, 0.022})
      if (t >= burst) shape += std::exp(-(t - burst) / 0.004);
    const double value = level * band.BandPass(noise.Next(), 1300.0, 0.45) * shape;
    out.AddPanned(Frame(at) + i, value, 0.08);
  }
}

void HiHat(Ring& out, double at, double level, double decay, double pan, std::uint32_t seed) {
  Noise noise(seed);
  Filter high, higher;
  for (std::size_t i = 0; i < Frame(decay * 6.0); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double value = higher.HighPass(high.HighPass(noise.Next(), 7000.0, 0.2), 9000.0, 0.3);
    out.AddPanned(Frame(at) + i, level * value * std::exp(-t / decay), pan);
  }
}

// A long washed-out cymbal at the start of a phrase.
void Crash(Ring& out, double at, double level, std::uint32_t seed) {
  Noise left(seed), right(seed ^ 0x9E3779B9u);
  Filter fl, fr;
  for (std::size_t i = 0; i < Frame(2.2); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double fade = level * std::exp(-t / 0.6) * std::min(1.0, t / 0.002);
    out.Add(Frame(at) + i, fl.HighPass(left.Next(), 4500.0, 0.2) * fade,
            fr.HighPass(right.Next(), 4500.0, 0.2) * fade);
  }
}

// Rising noise over the bar before a phrase comes back in.
void Riser(Ring& out, double at, double seconds, double level, std::uint32_t seed) {
  Noise noise(seed);
  Filter band;
  for (std::size_t i = 0; i < Frame(seconds); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double f = t / seconds;
    const double value = band.BandPass(noise.Next(), 400.0 * std::pow(20.0, f), 0.5);
    out.AddPanned(Frame(at) + i, level * value * f * f, std::sin(kTau * 0.5 * t) * 0.5);
  }
}

// The bass: a saw and its sub-octave square through a low-pass that snaps shut after the note
// starts.
void Bass(Ring& out, double at, double length, double midi, double level, double brightness) {
  const double hz = NoteHz(midi);
  Saw saw;
  Filter filter;
  double sub = 0.0;
  for (std::size_t i = 0; i < Frame(length + 0.05); ++i) {
    const double t = static_cast<double>(i) / kRate;
    sub += hz * 0.5 / kRate;
    const double square = std::fmod(sub, 1.0) < 0.5 ? 0.5 : -0.5;
    const double cutoff = 180.0 + brightness * 2200.0 * std::exp(-t / 0.09);
    const double value = filter.LowPass(saw.Next(hz) + square * 0.6, cutoff, 0.35);
    const double shaped = level * value * Envelope(t, length, 0.003, 0.15, 0.75, 0.04);
    out.Add(Frame(at) + i, shaped, shaped);
  }
}

// A plucked synth for arpeggios: two saws a little apart, a bright filter closing fast.
void Pluck(Ring& out, double at, double midi, double level, double pan) {
  const double hz = NoteHz(midi);
  Saw one(0.0), two(0.37);
  Filter filter;
  for (std::size_t i = 0; i < Frame(0.6); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double raw = one.Next(hz * 1.004) + two.Next(hz * 0.996);
    const double value = filter.LowPass(raw, 700.0 + 4200.0 * std::exp(-t / 0.07), 0.3);
    const double shape = std::min(1.0, t / 0.002) * std::exp(-t / 0.16) *
                         std::clamp((0.6 - t) / 0.05, 0.0, 1.0);
    out.AddPanned(Frame(at) + i, level * 0.5 * value * shape, pan);
  }
}

// The lead: three saws spread wide, an octave-down square beneath, vibrato that comes in as
// the note is held.
void Lead(Ring& out, double at, double length, double midi, double level) {
  const double hz = NoteHz(midi);
  Saw left(0.1), centre(0.5), right(0.8);
  Filter fl, fc, fr;
  for (std::size_t i = 0; i < Frame(length + 0.25); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double vibrato =
        1.0 + 0.004 * std::min(1.0, std::max(0.0, t - 0.18) / 0.3) * std::sin(kTau * 5.5 * t);
    const double f = hz * vibrato;
    const double cutoff = 2200.0 + 2600.0 * std::exp(-t / 0.25);
    const double shape = Envelope(t, length, 0.008, 0.3, 0.8, 0.2) * level;
    const double c = fc.LowPass(centre.Next(f), cutoff, 0.2);
    const double l = fl.LowPass(left.Next(f * 1.006), cutoff, 0.2);
    const double r = fr.LowPass(right.Next(f * 0.994), cutoff, 0.2);
    out.Add(Frame(at) + i, shape * (0.45 * c + 0.4 * l + 0.1 * r),
            shape * (0.45 * c + 0.1 * l + 0.4 * r));
  }
}

// A soft pad chord note: four saws drifting apart, darkly filtered, slow to come and go.
void Pad(Ring& out, double at, double length, double midi, double level, double cutoff) {
  const double hz = NoteHz(midi);
  std::array<Saw, 4> voices{Saw(0.0), Saw(0.25), Saw(0.5), Saw(0.75)};
  std::array<Filter, 4> filters;
  constexpr std::array<double, 4> kDetune{0.992, 0.997, 1.003, 1.008};
  constexpr std::array<double, 4> kPan{-0.8, -0.3, 0.3, 0.8};
  for (std::size_t i = 0; i < Frame(length + 0.9); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double shape = level * Envelope(t, length, 0.35, 1.0, 0.85, 0.9);
    for (std::size_t v = 0; v < voices.size(); ++v) {
      const double value = filters[v].LowPass(voices[v].Next(hz * kDetune[v]), cutoff, 0.15);
      out.AddPanned(Frame(at) + i, shape * value * 0.5, kPan[v]);
    }
  }
}

// An electric piano: a sine carrier, bright at the strike, mellowing as it rings.
void Piano(Ring& out, double at, double length, double midi, double level, double pan) {
  const double hz = NoteHz(midi);
  for (std::size_t i = 0; i < Frame(length + 0.6); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double index = 1.8 * std::exp(-t / 0.25) + 0.3;
    const double modulator = std::sin(kTau * hz * t) * index;
    const double tine = std::sin(kTau * hz * 14.0 * t) * std::exp(-t / 0.02) * 0.06;
    const double shape = Envelope(t, length, 0.002, 0.9, 0.35, 0.5);
    out.AddPanned(Frame(at) + i, level * shape * (std::sin(kTau * hz * t + modulator) + tine),
                  pan);
  }
}

// A bell for the menu's tune: two inharmonic partials that ring long.
void Bell(Ring& out, double at, double midi, double level, double pan) {
  const double hz = NoteHz(midi);
  for (std::size_t i = 0; i < Frame(2.0); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double modulator = std::sin(kTau * hz * 3.5 * t) * 2.0 * std::exp(-t / 0.4);
    const double shape = std::min(1.0, t / 0.003) * std::exp(-t / 0.55);
    out.AddPanned(Frame(at) + i, level * shape * std::sin(kTau * hz * t + modulator), pan);
  }
}

// A ping-pong echo over the whole ring, run twice round so that the echoes of the end sound at
// the start.
void Echo(Ring& ring, double delaySeconds, double feedback, double wet) {
  const std::size_t delay = Frame(delaySeconds);
  std::vector<double> l(delay, 0.0), r(delay, 0.0);
  Ring echoes(ring.size());
  std::size_t at = 0;
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const double fromLeft = l[at], fromRight = r[at];
      // Each echo crosses to the other side and loses a little of its top.
      l[at] = 0.7 * (ring.left()[i] + ring.right()[i]) * 0.5 + feedback * fromRight;
      r[at] = feedback * fromLeft;
      at = (at + 1) % delay;
      if (pass == 1) echoes.Add(i, wet * fromLeft, wet * fromRight);
    }
  ring.Mix(echoes, [](std::size_t) { return 1.0; });
}

// --- The pieces --------------------------------------------------------------------------------

struct Note {
  int step;    // sixteenths from the start of the phrase
  int length;  // sixteenths
  int midi;
};

// What plays in a four-bar phrase.
enum Part : unsigned {
  kKick = 1u << 0,
  kSnare = 1u << 1,
  kHats = 1u << 2,
  kBass = 1u << 3,
  kPad = 1u << 4,
  kArp = 1u << 5,
  kLeadA = 1u << 6,
  kLeadB = 1u << 7,
  kCrash = 1u << 8,
  kRiser = 1u << 9,
};

struct Piece {
  const char* name;
  const char* title;
  double bpm;
  // One chord a bar, four bars a phrase: the pad's notes, the bass root.
  std::array<std::vector<int>, 4> chords;
  std::array<int, 4> roots;
  // Sixteen steps a bar: 0 rest, 1 root, 2 the octave above, 5 the fifth.
  std::array<int, 16> bassLine;
  // Indices into the chord, an octave up; -1 rests.
  std::array<int, 16> arp;
  std::array<int, 16> kick;
  std::array<int, 16> snare;
  // 1 closed, 2 open, 0 none.
  std::array<int, 16> hats;
  std::vector<Note> leadA;
  std::vector<Note> leadB;
  std::vector<unsigned> phrases;
  std::uint32_t serial;
};

constexpr std::array<int, 16> kFourOnTheFloor{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
constexpr std::array<int, 16> kBackBeat{0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};

constexpr unsigned kDrums = kKick | kSnare | kHats;
const std::vector<unsigned> kRacePlan{
    kKick | kHats | kBass | kPad,
    kKick | kHats | kBass | kPad | kArp,
    kDrums | kBass | kPad | kArp | kLeadA | kCrash,
    kDrums | kBass | kPad | kArp | kLeadB,
    kHats | kPad | kArp | kLeadA | kRiser,
    kDrums | kBass | kPad | kArp | kLeadA | kCrash,
    kDrums | kBass | kPad | kArp | kLeadB,
    kDrums | kBass | kArp,
};

Piece RaceOne() {
  return {
      "race_1",
      "Harbour Lights",
      138.0,
      {{{57, 60, 64, 71}, {53, 57, 60, 64}, {55, 60, 64, 67}, {55, 59, 62, 67}}},
      {33, 29, 36, 31},
      {1, 0, 1, 0, 2, 0, 1, 0, 1, 0, 1, 0, 2, 0, 1, 2},
      {0, 1, 2, 3, 2, 1, 2, 3, 0, 1, 2, 3, 2, 3, 1, 2},
      kFourOnTheFloor,
      kBackBeat,
      {1, 1, 2, 1, 1, 1, 2, 1, 1, 1, 2, 1, 1, 1, 2, 1},
      {{0, 3, 76},  {3, 3, 72},  {6, 2, 74},  {8, 4, 76},  {12, 2, 79}, {14, 2, 76},
       {16, 3, 77}, {19, 3, 76}, {22, 2, 72}, {24, 6, 69}, {30, 2, 72}, {32, 3, 72},
       {35, 3, 74}, {38, 2, 76}, {40, 4, 79}, {44, 2, 76}, {46, 2, 74}, {48, 6, 74},
       {54, 2, 71}, {56, 4, 74}, {60, 4, 79}},
      {{0, 3, 76},  {3, 3, 72},  {6, 2, 74},  {8, 4, 76},  {12, 2, 79}, {14, 2, 81},
       {16, 3, 77}, {19, 3, 76}, {22, 2, 77}, {24, 6, 79}, {30, 2, 76}, {32, 3, 72},
       {35, 3, 74}, {38, 2, 76}, {40, 4, 72}, {44, 2, 71}, {46, 2, 72}, {48, 4, 74},
       {52, 4, 72}, {56, 8, 69}},
      kRacePlan,
      0x52410001u,
  };
}

Piece RaceTwo() {
  return {
      "race_2",
      "Ridge Line",
      146.0,
      {{{52, 55, 59, 62}, {48, 52, 55, 59}, {50, 55, 59, 62}, {50, 54, 57, 62}}},
      {40, 36, 43, 38},
      {1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 2, 0, 1},
      {0, 2, 1, 3, 0, 2, 1, 3, 0, 2, 1, 3, 2, 1, 0, 1},
      kFourOnTheFloor,
      kBackBeat,
      {1, 1, 2, 1, 1, 1, 2, 1, 1, 1, 2, 1, 1, 2, 1, 1},
      {{0, 2, 71},  {2, 2, 74},  {4, 2, 76},  {6, 2, 74},  {8, 4, 71},  {12, 2, 67},
       {14, 2, 69}, {16, 2, 71}, {18, 2, 72}, {20, 4, 71}, {24, 2, 67}, {26, 2, 64},
       {28, 4, 67}, {32, 2, 74}, {34, 2, 76}, {36, 2, 79}, {38, 2, 78}, {40, 4, 74},
       {44, 4, 71}, {48, 4, 74}, {52, 2, 76}, {54, 2, 78}, {56, 8, 74}},
      {{0, 2, 79},  {2, 2, 78},  {4, 2, 76},  {6, 2, 74},  {8, 4, 76},  {12, 4, 71},
       {16, 2, 72}, {18, 2, 74}, {20, 4, 76}, {24, 4, 79}, {28, 4, 76}, {32, 2, 74},
       {34, 2, 76}, {36, 2, 79}, {38, 2, 81}, {40, 4, 83}, {44, 4, 79}, {48, 6, 78},
       {54, 2, 76}, {56, 8, 74}},
      kRacePlan,
      0x52410002u,
  };
}

Piece RaceThree() {
  return {
      "race_3",
      "Night Circuit",
      128.0,
      {{{50, 53, 57, 60}, {46, 50, 53, 57}, {48, 52, 55, 60}, {45, 48, 52, 57}}},
      {38, 34, 36, 33},
      {1, 0, 2, 0, 0, 0, 2, 1, 1, 0, 2, 0, 0, 0, 2, 5},
      {0, -1, 1, 2, -1, 3, 2, -1, 0, -1, 1, 2, -1, 3, 2, 1},
      {1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0},
      kBackBeat,
      {1, 0, 1, 0, 1, 0, 2, 0, 1, 0, 1, 0, 1, 0, 2, 1},
      {{0, 6, 69},  {6, 2, 72},  {8, 4, 74},  {12, 4, 72}, {16, 6, 70}, {22, 2, 69},
       {24, 8, 65}, {32, 6, 67}, {38, 2, 69}, {40, 4, 72}, {44, 4, 76}, {48, 8, 76},
       {56, 4, 74}, {60, 4, 72}},
      {{0, 6, 74},  {6, 2, 72},  {8, 4, 69},  {12, 4, 72}, {16, 6, 74}, {22, 2, 77},
       {24, 8, 74}, {32, 4, 72}, {36, 4, 76}, {40, 4, 79}, {44, 4, 76}, {48, 6, 72},
       {54, 2, 74}, {56, 8, 69}},
      kRacePlan,
      0x52410003u,
  };
}

double StepSeconds(const Piece& piece) {
  return 60.0 / piece.bpm / 4.0;
}

// The ducking of everything but the drums under each kick, which makes the music pump.
std::vector<double> KickTimes(const Piece& piece) {
  std::vector<double> times;
  const double step = StepSeconds(piece);
  for (std::size_t phrase = 0; phrase < piece.phrases.size(); ++phrase) {
    if ((piece.phrases[phrase] & kKick) == 0) continue;
    for (int s = 0; s < 64; ++s)
      if (piece.kick[static_cast<std::size_t>(s % 16)] != 0)
        times.push_back((static_cast<double>(phrase) * 64.0 + s) * step);
  }
  return times;
}

Ring RenderRace(const Piece& piece) {
  const double step = StepSeconds(piece);
  const double phraseSeconds = 64.0 * step;
  const std::size_t frames = Frame(phraseSeconds * static_cast<double>(piece.phrases.size()));
  Ring drums(frames), music(frames), echoed(frames);
  std::uint32_t seed = piece.serial;
  for (std::size_t phrase = 0; phrase < piece.phrases.size(); ++phrase) {
    const unsigned parts = piece.phrases[phrase];
    const double start = static_cast<double>(phrase) * phraseSeconds;
    if (parts & kCrash) Crash(drums, start, 0.22, ++seed);
    if (parts & kRiser) Riser(music, start + 3.0 * 16.0 * step, 16.0 * step, 0.35, ++seed);
    for (int bar = 0; bar < 4; ++bar) {
      const std::vector<int>& chord = piece.chords[static_cast<std::size_t>(bar)];
      const double barStart = start + bar * 16.0 * step;
      if (parts & kPad)
        for (int note : chord) {
          // The pad opens up once the drums are in.
          const double cutoff = (parts & kSnare) ? 1800.0 : 1100.0;
          Pad(music, barStart, 16.0 * step - 0.05, note, 0.12, cutoff);
        }
      for (int s = 0; s < 16; ++s) {
        const auto i = static_cast<std::size_t>(s);
        const double at = barStart + s * step;
        if ((parts & kKick) && piece.kick[i]) Kick(drums, at, 0.8);
        if ((parts & kSnare) && piece.snare[i]) {
          Snare(drums, at, 0.42, ++seed);
          Clap(drums, at, 0.3, ++seed);
        }
        if ((parts & kHats) && piece.hats[i] != 0) {
          const bool open = piece.hats[i] == 2;
          const double accent = s % 4 == 2 ? 1.0 : 0.65;
          HiHat(drums, at, (open ? 0.24 : 0.18) * accent, open ? 0.09 : 0.022,
                open ? 0.35 : 0.2, ++seed);
        }
        if ((parts & kBass) && piece.bassLine[i] != 0) {
          const int offset = piece.bassLine[i] == 2 ? 12 : piece.bassLine[i] == 5 ? 7 : 0;
          int length = 1;
          while (s + length < 16 && piece.bassLine[i + static_cast<std::size_t>(length)] == 0 &&
                 length < 2)
            ++length;
          Bass(music, at, length * step * 0.9, piece.roots[static_cast<std::size_t>(bar)] + offset,
               0.3, piece.bassLine[i] == 2 ? 0.8 : 0.55);
        }
        if ((parts & kArp) && piece.arp[i] >= 0) {
          const int note = chord[static_cast<std::size_t>(piece.arp[i]) % chord.size()] + 12;
          Pluck(echoed, at, note, 0.26, s % 2 == 0 ? -0.35 : 0.35);
        }
      }
    }
    for (const Part lead : {kLeadA, kLeadB}) {
      if ((parts & lead) == 0) continue;
      for (const Note& note : lead == kLeadA ? piece.leadA : piece.leadB)
        Lead(echoed, start + note.step * step, note.length * step * 0.92, note.midi, 0.3);
    }
  }
  Echo(echoed, 3.0 * step, 0.38, 0.32);
  music.Mix(echoed, [](std::size_t) { return 1.0; });
  // Everything but the drums dips under each kick and swells back.
  std::vector<double> duck(frames, 1.0);
  for (double kick : KickTimes(piece))
    for (std::size_t i = 0; i < Frame(0.3); ++i) {
      const double t = static_cast<double>(i) / kRate;
      double& d = duck[(Frame(kick) + i) % frames];
      d = std::min(d, 1.0 - 0.45 * std::exp(-t / 0.09) * std::min(1.0, t / 0.004 + 0.6));
    }
  drums.Mix(music, [&duck](std::size_t i) { return duck[i]; });
  return drums;
}

// The menu: slow and warm, electric piano chords, a bell tune, a soft kick and brushed hats.
Ring RenderMenu() {
  constexpr double kBpm = 96.0;
  const double beat = 60.0 / kBpm;
  const std::array<std::vector<int>, 4> chords{{
      {48, 52, 55, 59},  // C E G B
      {45, 52, 55, 60},  // A E G C
      {41, 48, 52, 57},  // F C E A
      {43, 50, 52, 59},  // G D E B
  }};
  const std::array<int, 4> roots{36, 33, 29, 31};
  // The tune over four bars, in beats: start, midi.
  const std::vector<std::pair<double, int>> tune{
      {0.0, 76},  {1.5, 79}, {2.0, 74},  {3.0, 72},  {4.0, 72}, {5.5, 76},
      {6.0, 79},  {7.0, 81}, {8.0, 77},  {9.5, 76},  {10.0, 72}, {11.0, 69},
      {12.0, 71}, {13.0, 74}, {14.0, 79}, {15.0, 74}};
  constexpr int kPhrases = 4;
  const std::size_t frames = Frame(beat * 16.0 * kPhrases);
  Ring ring(frames), echoed(frames);
  std::uint32_t seed = 0x4D454E55u;
  for (int phrase = 0; phrase < kPhrases; ++phrase) {
    const double start = phrase * 16.0 * beat;
    for (int bar = 0; bar < 4; ++bar) {
      const auto b = static_cast<std::size_t>(bar);
      const double barStart = start + bar * 4.0 * beat;
      // The chord on one and on the "and" of two, the bass under it.
      for (const double at : {0.0, 1.5, 2.5})
        for (std::size_t n = 0; n < chords[b].size(); ++n)
          Piano(ring, barStart + at * beat, at == 0.0 ? 1.4 * beat : 0.9 * beat, chords[b][n],
                0.085, -0.4 + 0.27 * static_cast<double>(n));
      Bass(ring, barStart, 1.8 * beat, roots[b], 0.30, 0.25);
      Bass(ring, barStart + 2.5 * beat, 1.3 * beat, roots[b] + 7, 0.24, 0.2);
      if (phrase > 0) {
        Kick(ring, barStart, 0.55);
        Kick(ring, barStart + 2.5 * beat, 0.4);
        for (int e = 0; e < 8; ++e)
          HiHat(ring, barStart + e * 0.5 * beat, e % 2 == 1 ? 0.07 : 0.04, 0.03, 0.3, ++seed);
        Snare(ring, barStart + beat, 0.16, ++seed);
        Snare(ring, barStart + 3.0 * beat, 0.16, ++seed);
      }
      if (phrase >= 2)
        for (const int note : chords[b]) Pad(ring, barStart, 4.0 * beat - 0.1, note + 12, 0.04, 1400.0);
    }
    if (phrase >= 1)
      for (const auto& [at, midi] : tune)
        Bell(echoed, start + at * beat, midi + (phrase == 3 ? 12 : 0), 0.13,
             std::sin(at) * 0.4);
  }
  Echo(echoed, 0.75 * beat, 0.42, 0.45);
  ring.Mix(echoed, [](std::size_t) { return 1.0; });
  return ring;
}

// Gently rounds off the loudest peaks, then scales the loudest sample to `peak`.
void Master(Ring& ring, double peak) {
  for (auto* side : {&ring.left(), &ring.right()})
    for (double& s : *side) s = std::tanh(1.2 * s) / std::tanh(1.2);
  double loudest = 0.0;
  for (auto* side : {&ring.left(), &ring.right()})
    for (double s : *side) loudest = std::max(loudest, std::abs(s));
  if (loudest == 0.0) return;
  for (auto* side : {&ring.left(), &ring.right()})
    for (double& s : *side) s *= peak / loudest;
}

// --- Ogg Vorbis --------------------------------------------------------------------------------

bool WriteOgg(const std::filesystem::path& file, const Ring& ring, const char* title,
              std::uint32_t serial) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, 2, kRate, kQuality) != 0) {
    vorbis_info_clear(&info);
    return false;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_comment_add_tag(&comment, "TITLE", title);
  vorbis_comment_add_tag(&comment, "ARTIST", "Pitlane");
  vorbis_comment_add_tag(&comment, "DESCRIPTION", "Composed by tools/make_music");
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, static_cast<int>(serial));

  ogg_page page;
  const auto writePage = [&out, &page] {
    out.write(reinterpret_cast<const char*>(page.header), page.header_len);
    out.write(reinterpret_cast<const char*>(page.body), page.body_len);
  };
  ogg_packet header, commentHeader, codeHeader;
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentHeader);
  ogg_stream_packetin(&stream, &codeHeader);
  while (ogg_stream_flush(&stream, &page) != 0) writePage();

  const auto drain = [&] {
    ogg_packet packet;
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) writePage();
      }
    }
  };
  constexpr std::size_t kChunk = 1024;
  for (std::size_t at = 0; at < ring.size(); at += kChunk) {
    const std::size_t count = std::min(kChunk, ring.size() - at);
    float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
    for (std::size_t i = 0; i < count; ++i) {
      buffer[0][i] = static_cast<float>(ring.left()[at + i]);
      buffer[1][i] = static_cast<float>(ring.right()[at + i]);
    }
    vorbis_analysis_wrote(&dsp, static_cast<int>(count));
    drain();
  }
  vorbis_analysis_wrote(&dsp, 0);
  drain();
  while (ogg_stream_flush(&stream, &page) != 0) writePage();

  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: make_music [FOLDER]\n");
    return 2;
  }
  const std::filesystem::path folder = argc == 2 ? argv[1] : "content/music";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "make_music: cannot create %s: %s\n", folder.string().c_str(),
                 error.message().c_str());
    return 1;
  }
  struct Output {
    const char* name;
    const char* title;
    std::uint32_t serial;
    std::function<Ring()> render;
  };
  std::vector<Output> outputs{{"menu", "Pit Wall", 0x4D454E55u, RenderMenu}};
  for (const Piece& piece : {RaceOne(), RaceTwo(), RaceThree()})
    outputs.push_back({piece.name, piece.title, piece.serial, [piece] { return RenderRace(piece); }});
  for (const Output& output : outputs) {
    Ring ring = output.render();
    Master(ring, 0.84);
    const std::filesystem::path file = folder / (std::string(output.name) + ".ogg");
    if (!WriteOgg(file, ring, output.title, output.serial)) {
      std::fprintf(stderr, "make_music: cannot write %s\n", file.string().c_str());
      return 1;
    }
    std::printf("%s: %.1f s, %ju bytes\n", file.string().c_str(),
                static_cast<double>(ring.size()) / kRate, std::filesystem::file_size(file));
  }
  return 0;
}
