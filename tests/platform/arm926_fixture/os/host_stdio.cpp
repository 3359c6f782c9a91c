// The host's stdio, which the instrument's C library has too: the firmware has its own.
#include <cstdio>

namespace korvex {

void fixture_say() { std::puts("hello"); }

}  // namespace korvex
