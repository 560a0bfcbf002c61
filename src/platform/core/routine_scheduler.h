#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/routine.h"

namespace pitlane::platform {

struct Time;

// Runs the routines of every component. Owned by the engine; components reach it through
// StartRoutine / StopRoutine.
class RoutineScheduler {
 public:
  RoutineScheduler() = default;
  ~RoutineScheduler();
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;

  void Start(Component& owner, std::string_view name, Routine routine, const Time& time);
  void Stop(const Component& owner, std::string_view name);
  void StopAll(const Component& owner);
  int Count(const Component& owner, std::string_view name) const;
  std::size_t size() const { return live_; }

  // Resumes routines waiting for the next frame, for elapsed time or for a condition.
  void ResumeFrame(const Time& time);
  // Resumes routines waiting for the end of the frame.
  void ResumeEndOfFrame(const Time& time);

 private:
  struct Entry {
    Routine::Handle coroutine;
    Component* owner = nullptr;
    std::string name;
    double wakeTime = 0.0;
    long long suspendFrame = 0;
    bool running = false;
    bool dead = false;
  };

  void Resume(Entry& entry, const Time& time);
  void Kill(Entry& entry);
  void Compact();

  std::vector<std::unique_ptr<Entry>> entries_;
  std::vector<std::unique_ptr<Entry>> spare_;  // ended, ready to be used again
  std::size_t live_ = 0;
  int resumeDepth_ = 0;
};

}  // namespace pitlane::platform
