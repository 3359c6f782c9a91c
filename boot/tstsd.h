// tstsd.h - the card speed test's clock: milliseconds between two marks on the tick clock.
#pragma once
#include <cstdint>

namespace korvex {

// Milliseconds since the mark, read from the monotonic clock (1 ms ticks, 32 bits), then the
// mark set to a new reading. The mark is a 32-bit millisecond count, so an interval across the
// count's wrap (every 49.7 days) still comes out right. A first call with an unset mark only
// sets it (its result means nothing).
int tstsd_elapsed_ms(uint32_t *mark);

}  // namespace korvex
