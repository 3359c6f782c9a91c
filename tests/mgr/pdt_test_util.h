// pdt_test_util.h - a protective device chosen in the setup record as the choice page leaves
// it, for the loop, line and drop tests on the pages' board (pages_test_util.h).
#pragma once
#include <cstdint>

namespace korvex {

// p_state's setup: fuse_delay time, fuse_type kind and fuse_in the row of rating in that
// list. A rating the list does not hold fails the test and leaves fuse_in as it was.
void pdt_choose_device(int32_t time, int32_t kind, uint32_t rating);

}  // namespace korvex
