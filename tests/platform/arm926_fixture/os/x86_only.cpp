// A deliberately x86-only line: the host's time-stamp counter.
#include <cstdint>

namespace korvex {

uint64_t fixture_cycles() { return __builtin_ia32_rdtsc(); }

}  // namespace korvex
