// The host platform's own header: x86 only, and no firmware file.
#pragma once
#include <cstdint>

inline uint64_t frame_cycles() { return __builtin_ia32_rdtsc(); }
