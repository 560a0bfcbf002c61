#pragma once

// The track builder's last stage: the race scene's objects (track, route, grid, triggers, race
// controller), its pages (race display, results, pause, touch buttons, cameras) and its looks (the
// drawn track model and what the scene draws it with).

#include <string>
#include <vector>

#include "track_builder/layout.h"

namespace track {

// --- Scene objects ------------------------------------------------------------------------

json V3(const Vec3& v);
json V2(double x, double y);
json V4(double x, double y, double z, double w);
json Asset(const std::string& name);

json Placed(const std::string& name, const Vec3& position, const Vec3& rotation);

json TrackGroup(const Layout& layout);

json TrackPath(const Layout& layout);

const std::string kInRace = "Canvas_MainMenu/Page_05_InRace/";
// Each player's race display is a panel of its own; player 2's moves with the split.
const std::string kP1Display = kInRace + "Grp_P1_Position/";
const std::string kP2Group = kInRace + "Grp_P2_Anchor/Grp_P2_Position";
const std::string kP2Display = kP2Group + "/";

json StartLine(const Layout& layout);

json Grid(const Layout& layout);

json Targets(const Layout& layout);

json Checkpoints(const Layout& layout);

json TriggerZones(const Layout& layout);

std::vector<json> RespawnZones(const Layout& layout);

std::string PageName(int number);

std::string PagePath(int number);

json GameManager(const Description& track);

// A full-width band across the screen with one big word on it (set-up, finish).
json Banner(const std::string& title, int fontSize, const std::string& colour);

// The objects behind the result pages: scene loading for their buttons, the press-any-key
// step and the Time Trial ghost.
std::vector<json> ResultObjects();

// The pause manager, with what brings the on-screen driving buttons back after a pause.
json PauseObject();

// The master volume, shown by the pause page's sound indicator.
json Sound();

// The options page's music and effects volumes, for a race started straight from the command
// line too (one that comes from the menu brings the menu's, and this one gives way to it).
json SoundLevelsObject();

// The race's music: one of the pieces, the same for a track every time, silent until GO.
json RaceMusicObject(const std::string& track);

json MainCanvas();

json MobileButtons();

json SplitScreen();

// What fits the race display to the race (see RaceDisplayLayout): it stays active when the
// in-race page gives way to the finish and result pages.
json RaceDisplay();

json FollowCamera(const std::string& name, const Layout& layout, json rect, bool listener);

// --- Looks: what the track is drawn with ----------------------------------------------------
//
// The collision meshes above are invisible; the drawn track is a model of its own
// (content/models/tracks/NAME.glb, written with --models), cut into the same pieces so a camera
// draws only the pieces it can see, plus the sky, the start gantry and roadside props. Every
// choice below is a pure function of the description, so the model is the same on every run.

using pitlane::tools::FlatMesh;
using pitlane::tools::GlbNode;
using Rgba = std::array<float, 4>;

// The drawn model of a track: its pieces, the ground and the gantry.
std::vector<GlbNode> TrackModel(const Layout& layout);

json Scene(const Layout& layout);

}  // namespace track
