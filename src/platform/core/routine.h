#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

namespace pitlane::platform {

// What a suspended routine waits for.
struct Seconds {
  float seconds;  // game time
};
struct NextFrame {};
struct EndOfFrame {};
struct Until {
  std::function<bool()> condition;  // checked once per frame, after Update
};

enum class WaitKind : std::uint8_t { None, Seconds, NextFrame, EndOfFrame, Until };

// A timed routine: a member function returning Routine that co_awaits Seconds{t},
// NextFrame{}, EndOfFrame{} or Until{predicate} between its steps. It does nothing until it is
// handed to Component::StartRoutine, which runs it at once up to its first wait; afterwards the
// engine resumes it in the frame loop. A routine ends when it returns, when it is stopped by
// name, or when its object is deactivated or destroyed.
class Routine {
 public:
  struct promise_type {
    // Coroutine frames come from a pool of recycled blocks, so a routine started in the middle
    // of a race (a landing, a stall, a respawn) allocates nothing once the pool has warmed up.
    static void* operator new(std::size_t size);
    static void operator delete(void* frame, std::size_t size) noexcept;

    WaitKind wait = WaitKind::None;
    float seconds = 0.0f;
    std::function<bool()> condition;

    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { throw; }

    std::suspend_always await_transform(Seconds s) {
      wait = WaitKind::Seconds;
      seconds = s.seconds;
      return {};
    }
    std::suspend_always await_transform(NextFrame) {
      wait = WaitKind::NextFrame;
      return {};
    }
    std::suspend_always await_transform(EndOfFrame) {
      wait = WaitKind::EndOfFrame;
      return {};
    }
    std::suspend_always await_transform(Until until) {
      wait = WaitKind::Until;
      condition = std::move(until.condition);
      return {};
    }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  ~Routine() {
    if (handle_) handle_.destroy();
  }

  // Hands the coroutine over to the scheduler.
  Handle Release() { return std::exchange(handle_, {}); }

 private:
  explicit Routine(Handle handle) : handle_(handle) {}
  Handle handle_;
};

}  // namespace pitlane::platform
