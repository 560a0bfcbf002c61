#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/result.h"

namespace pitlane::platform {
class GameObject;
class SettingsStore;
}  // namespace pitlane::platform

namespace pitlane {

// Where a car was at one moment of a run.
struct GhostPose {
  platform::Vec3 position{0.0f};
  platform::Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

// A recorded Time Trial run: the car's pose every `stepsPerKey` physics steps from the
// countdown's release to the finish, with what it was driven on. Stored as a compact binary
// record (20 bytes a pose: the position as three floats, the rotation as four 16-bit fractions)
// under "<scene>_Ghost" in the settings file's record table: about 12 KB for a minute.
struct GhostRecord {
  // Versions of what the run was driven with; a replay needs both unchanged.
  std::uint64_t carVersion = 0;
  std::uint64_t trackVersion = 0;
  // The car template's name ("Car_01").
  std::string carName;
  // The run's finish time, whole milliseconds.
  int timeMs = 0;
  int stepsPerKey = 5;
  // Pose k was taken k · stepsPerKey physics steps after the release.
  std::vector<GhostPose> keys;

  std::vector<std::uint8_t> Encode() const;
  // A truncated, damaged or foreign record gives an error saying what is wrong.
  static platform::Result<GhostRecord> Decode(std::span<const std::uint8_t> bytes);

  // The pose `step` physics steps after the release, between the keys around it (positions
  // blended, rotations along the shorter arc); the first and last keys hold outside the run.
  GhostPose PoseAt(double step) const;
  // Physics steps from the first key to the last.
  double StepCount() const;
};

// The settings record a track's ghost is kept under.
std::string GhostKey(std::string_view sceneName);

// Versions for the ghost check: FNV-1a over what shapes a run. A car's version covers its
// whole template (objects, placements and every authored field of every component); a track's
// covers the route, the Time Trial start and the lap count.
std::uint64_t CarVersion(const platform::GameObject& carTemplate);
std::uint64_t TrackVersion(std::string_view sceneName, std::span<const platform::Vec3> route,
                           const platform::Vec3& startPosition, const platform::Quat& startRotation,
                           int laps);

}  // namespace pitlane
