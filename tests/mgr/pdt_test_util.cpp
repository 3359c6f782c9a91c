// pdt_test_util.cpp - a protective device chosen for the tests (pdt_test_util.h).
#include "pdt_test_util.h"
#include <gtest/gtest.h>
#include "measure/loop/pdt_table.h"
#include "pages_test_util.h"

namespace korvex {

// Finds the first row with that rating by a linear search. fuse_delay and fuse_type are set even
// when no row matches; only fuse_in keeps its old value then.
void pdt_choose_device(int32_t time, int32_t kind, uint32_t rating) {
    const pdt_list &l = pdt_list_of(time, kind);
    uint32_t i = 0;
    while (i < l.count && l.rows[i].rating != rating)
        i++;
    if (i < l.count)
        p_state.setup_values.fuse_in = (int32_t)i;
    else
        ADD_FAILURE() << "no " << rating << " A device in list " << time << "/" << kind;
    p_state.setup_values.fuse_delay = time;
    p_state.setup_values.fuse_type = kind;
}

}  // namespace korvex
