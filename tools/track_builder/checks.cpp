#include "track_builder/checks.h"

namespace track {

Problems CheckLayout(const Layout& layout) {
  Problems problems;
  const Description& track = layout.track;
  const CentreLine& line = layout.line;
  const double minRadius = track.width < kNarrowWidth ? kMinRadiusNarrow : kMinRadius;
  for (std::size_t i = 0; i < line.pieces().size(); ++i) {
    const Piece& piece = line.pieces()[i];
    const std::string where = "segments[" + std::to_string(i) + "]: ";
    if (!piece.spec.arc) continue;
    if (piece.spec.radius < minRadius)
      problems.Add("radius", where + "radius " + Fixed(piece.spec.radius, 2) + " is below " +
                                 Fixed(minRadius, 1) + " for a road " + Fixed(track.width, 1) +
                                 " wide");
    if (std::abs(piece.spec.bankDegrees) > kMaxBank)
      problems.Add("bank", where + "banking above " + Fixed(kMaxBank) + " degrees");
  }
  // The grid and the line need a straight: kMinStraightBeforeLine before it, the line's trigger
  // volume after it.
  for (double s = -kMinStraightBeforeLine; s <= kStartTriggerDepth; s += 0.1)
    if (line.At(s).curvature != 0.0)
      problems.Add("start straight", "the road turns " + Fixed(-s, 1) +
                                         " units before the start line; it needs a straight of " +
                                         Fixed(kMinStraightBeforeLine) + " there");

  const auto& sections = layout.sections;
  const std::size_t count = sections.size();
  if (layout.maxSlope > track.maxSlope + 1e-9)
    problems.Add("slope", "the road climbs at " + Fixed(layout.maxSlope) + " degrees, above " +
                              Fixed(track.maxSlope) + "; lengthen the climb");

  // Every edge of the road moves forward from one cross-section to the next: on the inside of a
  // corner that is too tight for the road's width, the offset edges would fold back.
  const double outer = track.wallOuterHalf();
  for (std::size_t i = 0; i < count; ++i) {
    const Frame& a = sections[i];
    const Frame& b = sections[(i + 1) % count];
    for (double lateral : {-outer, outer}) {
      const Vec3 step = b.Surface(lateral) - a.Surface(lateral);
      if (glm::dot(step, a.forward()) <= 0.05 * kSectionSpacing)
        problems.Add("fold", "the " + std::string(lateral < 0 ? "left" : "right") +
                                 " side folds at " + Fixed(a.s) +
                                 " units from the line: the corner is too tight for its width");
    }
  }

  // Away from its own neighbourhood, no part of the track comes close enough for one side's
  // wall to reach the other's verge, except over a designed bridge with room beneath.
  const double apart = track.surfaceHalf() + track.wallOuterHalf();
  const double neighbourhood = 2.0 * apart;
  for (std::size_t i = 0; i < count; ++i)
    for (std::size_t j = i + 1; j < count; ++j) {
      if (std::abs(line.Offset(sections[i].s, sections[j].s)) <= neighbourhood) continue;
      const Vec3 d = sections[j].centre - sections[i].centre;
      if (std::hypot(d.x, d.z) >= apart) continue;
      const std::string where = Fixed(sections[i].s) + " and " + Fixed(sections[j].s) +
                                " units from the line (near x " + Fixed(sections[i].centre.x) +
                                ", z " + Fixed(sections[i].centre.z) + ")";
      if (!track.bridge)
        problems.Add("crossing", "the road runs into itself at " + where);
      else if (std::abs(d.y) < kBridgeClearance + kWallDepth)
        problems.Add("bridge room", "too little room under the bridge at " + where +
                                        ": the levels are " + Fixed(std::abs(d.y), 2) + " apart");
    }

  // A respawn goes to the checkpoint nearest the car's target: that must be one of the
  // checkpoints around it on its own stretch of road, never one on another level or across a
  // hairpin.
  double widest = 0.0;
  const auto& checkpoints = layout.checkpoints;
  for (std::size_t k = 0; k < checkpoints.size(); ++k)
    widest =
        std::max(widest, line.Wrap(checkpoints[(k + 1) % checkpoints.size()] - checkpoints[k]));
  std::vector<Vec3> checkpointCentres;
  for (double s : checkpoints) checkpointCentres.push_back(line.At(s).centre);
  for (const Frame& frame : sections) {
    double nearest = 1e18;
    double nearestS = 0.0;
    for (std::size_t k = 0; k < checkpoints.size(); ++k) {
      const Vec3 d = checkpointCentres[k] - frame.centre;
      if (glm::dot(d, d) < nearest) {
        nearest = glm::dot(d, d);
        nearestS = checkpoints[k];
      }
    }
    if (std::abs(line.Offset(frame.s, nearestS)) > widest)
      problems.Add("respawn", "a car respawning at " + Fixed(frame.s) +
                                  " units from the line would be sent to the checkpoint at " +
                                  Fixed(nearestS) + ", on another stretch of road");
  }

  // A car respawned at a checkpoint must not appear inside a respawn volume: it would be sent
  // back at once, for ever.
  const std::vector<Volume> volumes = RespawnVolumes(layout);
  for (std::size_t k = 0; k < checkpoints.size(); ++k) {
    const Volume spot = RespawnSpot(line.At(checkpoints[k]));
    for (const Volume& volume : volumes)
      if (Overlap(spot, volume))
        problems.Add("respawn volume", "checkpoint " + std::to_string(k + 1) + " at " +
                                           Fixed(checkpoints[k]) +
                                           " units from the line puts a respawned car inside \"" +
                                           volume.name + "\"");
  }

  // Scenery stands clear of the track: no point of a box's footprint within the walls' reach.
  for (const SceneryBox& box : track.scenery) {
    const double yaw = box.yaw / kDegrees;
    const Vec2 middle(box.position.x, box.position.z);
    const Vec2 half(box.size.x / 2, box.size.z / 2);
    for (const Frame& frame : sections) {
      // The section's centre in the box's frame, and how far it is from the footprint.
      const Vec2 d = Vec2(frame.centre.x, frame.centre.z) - middle;
      const Vec2 local(glm::dot(d, RightOf(yaw)), glm::dot(d, Direction(yaw)));
      if (glm::length(glm::max(glm::abs(local) - half, Vec2(0.0))) < outer + 0.25) {
        problems.Add("scenery", "scenery \"" + box.name + "\" stands on the track at " +
                                    Fixed(frame.s) + " units from the line");
        break;
      }
    }
  }

  return problems;
}

}  // namespace track
