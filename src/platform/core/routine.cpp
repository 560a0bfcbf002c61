#include "platform/core/routine.h"

#include <array>
#include <new>
#include <vector>

namespace pitlane::platform {

namespace {

// Frames are rounded up to a multiple of kGranule; sizes up to kLargest are recycled, larger
// ones (none in the game) go straight to the heap. Routines run on the thread that owns their
// engine, so each thread keeps its own blocks.
constexpr std::size_t kGranule = 64;
constexpr std::size_t kLargest = 4096;

class FramePool {
 public:
  ~FramePool() {
    for (auto& blocks : free_)
      for (void* block : blocks) ::operator delete(block);
  }
  void* Take(std::size_t size) {
    if (size > kLargest) return ::operator new(size);
    std::vector<void*>& blocks = free_[ClassOf(size)];
    if (blocks.empty()) return ::operator new(RoundUp(size));
    void* block = blocks.back();
    blocks.pop_back();
    return block;
  }
  void Give(void* frame, std::size_t size) {
    if (size > kLargest) {
      ::operator delete(frame);
      return;
    }
    free_[ClassOf(size)].push_back(frame);
  }

 private:
  static std::size_t ClassOf(std::size_t size) { return (size + kGranule - 1) / kGranule; }
  static std::size_t RoundUp(std::size_t size) { return ClassOf(size) * kGranule; }
  std::array<std::vector<void*>, kLargest / kGranule + 1> free_;
};

FramePool& Pool() {
  thread_local FramePool pool;
  return pool;
}

}  // namespace

void* Routine::promise_type::operator new(std::size_t size) {
  return Pool().Take(size);
}

void Routine::promise_type::operator delete(void* frame, std::size_t size) noexcept {
  Pool().Give(frame, size);
}

}  // namespace pitlane::platform
