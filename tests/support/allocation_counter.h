#pragma once

// Counts heap allocations for tests and benchmarks that promise a stretch of code allocates
// nothing. Linking this in replaces the global allocation functions for the whole executable,
// so it belongs only in executables of its own: elsewhere it would blunt the sanitizer's
// new/delete pairing checks.

namespace pitlane::test_support {

// Allocations on any thread are counted while this is on.
void CountAllocations(bool on);

// Allocations counted so far; never reset, so callers compare two readings.
long long Allocations();

}  // namespace pitlane::test_support
