// The state record's head: the layout and build words a resume compares, so that a standby
// image of another layout or build is refused; the result area holds the largest result.
#include <gtest/gtest.h>
#include <cstring>
#include "mgr/mgr_state.h"

namespace korvex {
namespace {

TEST(mgr_state, a_stamped_image_is_ours_and_one_of_another_layout_or_build_is_not) {
    static mgr_state s;
    EXPECT_FALSE(mgr_state_is_ours(&s)) << "a zeroed image";
    mgr_state_stamp(&s);
    EXPECT_TRUE(mgr_state_is_ours(&s));
    EXPECT_EQ(s.layout_word & 0xFFFFFFu, (uint32_t)sizeof(mgr_state));
    static mgr_state other;
    memcpy(&other, &s, sizeof s);
    other.layout_word ^= 1;
    EXPECT_FALSE(mgr_state_is_ours(&other)) << "another size";
    memcpy(&other, &s, sizeof s);
    other.build_word ^= 0x100;
    EXPECT_FALSE(mgr_state_is_ours(&other)) << "another build";
    EXPECT_EQ(offsetof(mgr_state, layout_word), 0u);
    EXPECT_EQ(offsetof(mgr_state, build_word), 4u);
}

TEST(mgr_state, the_result_area_holds_every_result_block) {
    size_t sizes[] = {sizeof(res_ohm), sizeof(res_cont), sizeof(res_loop), sizeof(res_dropout),
                      sizeof(res_amp), sizeof(res_watt), sizeof(res_fft), sizeof(res_mohm),
                      sizeof(res_rcd), sizeof(res_3p), sizeof(idm16c)};
    for (size_t n : sizes)
        EXPECT_LE(n, sizeof(mgr_state{}.result));
    EXPECT_EQ(sizeof(mgr_state{}.result), 138u);
    EXPECT_EQ(sizeof(mgr_state{}.r8c_regs), 79u);
}

}  // namespace
}  // namespace korvex
