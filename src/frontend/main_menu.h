#pragma once

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/scene/fields.h"
#include "platform/ui/ui.h"

namespace pitlane {

// The seed leaderboard of one track: `Names[j]` with `Score[j]` (whole milliseconds). The
// time texts are kept for authors and never read. (The game calls this record `_LeadName`; that
// spelling is reserved in C++, so the class is named for what it holds.)
struct SeedLeaderboard {
  std::vector<std::string> Names;
  std::vector<int> Score;
  std::vector<std::string> Minutes;
  std::vector<std::string> Seconds;
  std::vector<std::string> Milli;

  void Fields(platform::FieldVisitor& v);
  // "name,score,,score," per entry, the stored leaderboard format.
  std::string StoredText() const;
};

// The menu's track table on "ScrollMenu_Manager": index i of every list describes track i.
// At creation it seeds every track's leaderboard and lock records on the first start
// ("LastTableLoaded" absent), opens the tracks authored as open, and shows the last chosen
// track. A stored track index outside the table shows track 0 (logged once) and stays stored
// until the player picks a track.
class MainMenu final : public platform::Component {
  PITLANE_TYPE(MainMenu)

 public:
  static constexpr std::string_view kLastTrackKey = "LastTableLoaded";
  static constexpr std::string_view kUnlocked = "Unlocked";

  std::vector<std::string> TableName;
  std::vector<std::string> SceneName;
  std::vector<bool> UnlockOrLock;
  // Image names under content/.
  std::vector<std::string> TableSpriteList;
  std::vector<std::string> TableBackgroundSpriteList;
  // x and y scale of each background picture (z is not read).
  std::vector<platform::Vec3> TableVector2SpriteList;
  std::vector<SeedLeaderboard> LeadName;
  int CurrentScene = 0;
  platform::Ref<platform::GameObject> ButtonLock;
  platform::Ref<platform::Image> S_LastScene;
  platform::Ref<platform::Image> S_CurrentScene;
  platform::Ref<platform::Image> S_NextScene;
  platform::Ref<platform::Image> S_CurrentBackground;
  platform::Ref<platform::Text> TextTableName;

  void Fields(platform::FieldVisitor& v) override;
  void Awake() override;

  int TrackCount() const { return static_cast<int>(SceneName.size()); }
  // "<scene>_Lock" of track `index`; empty outside the table.
  std::string LockKey(int index) const;
  // Whether track `index` is open: its lock key holds "Unlocked".
  bool IsOpen(int index) const;
  // The track's scene, display name, picture and background; empty outside the table.
  std::string SceneAt(int index) const;
  std::string NameAt(int index) const;
  std::string SpriteAt(int index) const;
  // Shows track `index`'s background picture at its authored scale.
  void ShowBackground(platform::Image* image, int index) const;
  // The index `index` brought into the table (0 for an empty one).
  int Wrapped(int index) const;
};

}  // namespace pitlane
