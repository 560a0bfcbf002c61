#pragma once

// The game's parsers as fuzz targets. Each takes arbitrary bytes and must neither crash, hang
// nor leak; a finding is a failed run of the sanitizers. The same functions replay the
// regression corpus in the normal test run (fuzz_corpus_test.cpp), built with any compiler.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pitlane::fuzz {

using Target = int (*)(const std::uint8_t* data, std::size_t size);

// A scene file (scenes/Fuzz.json) in a copy of the shipped content.
int FuzzScene(const std::uint8_t* data, std::size_t size);
// A template (templates/fuzz/Input.json), instanced by a scene.
int FuzzTemplate(const std::uint8_t* data, std::size_t size);
// A data asset (data/Fuzz.json).
int FuzzDataAsset(const std::uint8_t* data, std::size_t size);
// An input timeline, parsed and played for a few frames.
int FuzzTimeline(const std::uint8_t* data, std::size_t size);
// The settings store opened on a file holding these bytes, read and written.
int FuzzSettingsFile(const std::uint8_t* data, std::size_t size);
// A stored leaderboard text ("<scene>_Lead").
int FuzzLeaderboard(const std::uint8_t* data, std::size_t size);
// A stored championship state ("chamionnshipState") read by the championship manager.
int FuzzChampionshipState(const std::uint8_t* data, std::size_t size);
// A stored ghost record.
int FuzzGhostRecord(const std::uint8_t* data, std::size_t size);
// A packet of the online race, as a peer may send any bytes.
int FuzzNetPacket(const std::uint8_t* data, std::size_t size);
// A TrueType font: its tables checked, then (when they pass) glyphs baked, kerned and laid out.
int FuzzFont(const std::uint8_t* data, std::size_t size);
// A binary glTF model (.glb), beside a buffer file its URIs may name.
int FuzzModelBinary(const std::uint8_t* data, std::size_t size);
// A text glTF model (.gltf), beside a buffer file its URIs may name.
int FuzzModelText(const std::uint8_t* data, std::size_t size);
// A PNG picture, as a texture is read.
int FuzzPicture(const std::uint8_t* data, std::size_t size);
// A race recording (a --replay file, a kept best run), read and its frames played into an input.
int FuzzRaceRecording(const std::uint8_t* data, std::size_t size);

struct NamedTarget {
  std::string_view name;  // also the folder of its corpus
  Target run;
};
inline constexpr NamedTarget kTargets[] = {
    {"scene", FuzzScene},
    {"template", FuzzTemplate},
    {"data_asset", FuzzDataAsset},
    {"timeline", FuzzTimeline},
    {"settings_file", FuzzSettingsFile},
    {"leaderboard", FuzzLeaderboard},
    {"championship_state", FuzzChampionshipState},
    {"ghost_record", FuzzGhostRecord},
    {"net_packet", FuzzNetPacket},
    {"font", FuzzFont},
    {"model_glb", FuzzModelBinary},
    {"model_gltf", FuzzModelText},
    {"picture", FuzzPicture},
    {"race_recording", FuzzRaceRecording},
};

}  // namespace pitlane::fuzz
