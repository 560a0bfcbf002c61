#pragma once

#include <string>

#include "platform/component.h"
#include "platform/fields.h"

namespace pitlane {

class MainMenu;

// Where a player asks to watch a race again: the result pages' "Watch replay" (the race just
// run) and the track page's "Watch best run" (the best Time Trial run of the track on show, kept
// in the settings store). The front door that runs the frames holds the recordings and answers
// the request after the frame; the button only leaves it.
class ReplayButtons final : public platform::Component {
  PITLANE_TYPE(ReplayButtons)

 public:
  enum class Ask { None, LastRace, BestRun };
  struct Request {
    Ask ask = Ask::None;
    std::string track;
  };
  // The request left by a button and not yet answered.
  static Request& Pending();

  // The track page: the best run's button, shown in Time Trial while the track on show has a
  // best run kept, and the menu that says which track is on show.
  platform::Ref<platform::GameObject> obj_BestRun;
  platform::Ref<MainMenu> mainMenu;

  void Fields(platform::FieldVisitor& v) override;
  void Methods(platform::MethodVisitor& m) override;
  void Update() override;

  void WatchReplay();
  void WatchBestRun();

 private:
  std::string TrackOnShow() const;
  // The track last looked at and whether it had a best run, so the store is asked once a track.
  std::string checkedTrack_;
  bool checkedHasRun_ = false;
};

}  // namespace pitlane
