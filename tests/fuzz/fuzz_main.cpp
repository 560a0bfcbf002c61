// One libFuzzer program per target; PITLANE_FUZZ_TARGET names it.

#include <cstdlib>

#include "fuzz/fuzz_targets.h"

namespace {

pitlane::fuzz::Target Chosen() {
  for (const pitlane::fuzz::NamedTarget& target : pitlane::fuzz::kTargets)
    if (target.name == PITLANE_FUZZ_TARGET) return target.run;
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const pitlane::fuzz::Target run = Chosen();
  return run(data, size);
}
