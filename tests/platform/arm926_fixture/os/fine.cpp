// The instrument's own code: the kernel interface and a pure C header.
#include <cstdint>
#include "rtos.h"

namespace korvex {

bool fixture_in_thread() { return cyg_thread_self() != 0; }

}  // namespace korvex
