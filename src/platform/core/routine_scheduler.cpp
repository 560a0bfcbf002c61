#include "platform/core/routine_scheduler.h"

#include "platform/core/object.h"
#include "platform/core/time.h"

namespace pitlane::platform {

RoutineScheduler::~RoutineScheduler() {
  for (auto& entry : entries_)
    if (!entry->dead && entry->coroutine) entry->coroutine.destroy();
}

void RoutineScheduler::Start(Component& owner, std::string_view name, Routine routine,
                             const Time& time) {
  Routine::Handle coroutine = routine.Release();
  if (!coroutine) return;
  // Entries of ended routines are used again (their name keeps its storage), so starting a
  // routine in the middle of a race allocates nothing once the scheduler has warmed up.
  std::unique_ptr<Entry> entry;
  if (spare_.empty()) {
    entry = std::make_unique<Entry>();
  } else {
    entry = std::move(spare_.back());
    spare_.pop_back();
    *entry = Entry{{}, nullptr, std::move(entry->name)};
  }
  entry->coroutine = coroutine;
  entry->owner = &owner;
  entry->name.assign(name);
  Entry& started = *entry;
  entries_.push_back(std::move(entry));
  ++live_;
  ++owner.routineCount_;
  Resume(started, time);
}

void RoutineScheduler::Resume(Entry& entry, const Time& time) {
  entry.running = true;
  ++resumeDepth_;
  entry.coroutine.resume();
  --resumeDepth_;
  entry.running = false;
  if (entry.dead || entry.coroutine.done()) {
    // A routine stopped from inside its own step is destroyed once it has suspended.
    entry.dead = false;
    Kill(entry);
    return;
  }
  auto& promise = entry.coroutine.promise();
  entry.suspendFrame = time.frameCount;
  if (promise.wait == WaitKind::Seconds) entry.wakeTime = time.time + promise.seconds;
}

void RoutineScheduler::Kill(Entry& entry) {
  if (entry.dead) return;
  if (entry.running) {
    entry.dead = true;  // Resume() finishes the job
    return;
  }
  entry.dead = true;
  entry.coroutine.destroy();
  entry.coroutine = {};
  --live_;
  --entry.owner->routineCount_;
}

void RoutineScheduler::Stop(const Component& owner, std::string_view name) {
  if (owner.routineCount_ == 0) return;
  for (auto& entry : entries_)
    if (!entry->dead && entry->owner == &owner && entry->name == name) Kill(*entry);
}

void RoutineScheduler::StopAll(const Component& owner) {
  if (owner.routineCount_ == 0) return;
  for (auto& entry : entries_)
    if (!entry->dead && entry->owner == &owner) Kill(*entry);
}

int RoutineScheduler::Count(const Component& owner, std::string_view name) const {
  int count = 0;
  for (const auto& entry : entries_)
    if (!entry->dead && entry->owner == &owner && entry->name == name) ++count;
  return count;
}

void RoutineScheduler::ResumeFrame(const Time& time) {
  // Routines started during this phase wait at least until the next frame.
  const std::size_t count = entries_.size();
  for (std::size_t i = 0; i < count; ++i) {
    Entry& entry = *entries_[i];
    if (entry.dead || entry.running || entry.suspendFrame >= time.frameCount) continue;
    auto& promise = entry.coroutine.promise();
    bool due = false;
    switch (promise.wait) {
      case WaitKind::NextFrame:
        due = true;
        break;
      // A small tolerance so that a wait of exactly n frame times is not stretched by
      // rounding in the accumulated clock.
      case WaitKind::Seconds:
        due = time.time + 1e-9 >= entry.wakeTime;
        break;
      case WaitKind::Until:
        due = !promise.condition || promise.condition();
        break;
      case WaitKind::None:
      case WaitKind::EndOfFrame:
        break;
    }
    if (due && !entry.dead) Resume(entry, time);
  }
  Compact();
}

void RoutineScheduler::ResumeEndOfFrame(const Time& time) {
  const std::size_t count = entries_.size();
  for (std::size_t i = 0; i < count; ++i) {
    Entry& entry = *entries_[i];
    if (entry.dead || entry.running) continue;
    if (entry.coroutine.promise().wait != WaitKind::EndOfFrame) continue;
    Resume(entry, time);
  }
  Compact();
}

void RoutineScheduler::Compact() {
  if (resumeDepth_ > 0) return;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i]->dead)
      spare_.push_back(std::move(entries_[i]));
    else
      entries_[kept++] = std::move(entries_[i]);
  }
  entries_.resize(kept);
}

}  // namespace pitlane::platform
