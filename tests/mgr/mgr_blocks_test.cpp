// The manager's block map in "/dev/mem" after memd has declared its regions: every block a
// zone of its exact size with a buffer, the result blocks watched, room left for memd's
// 0x0C00, and a watched block read only once per change.
#include <algorithm>
#include "drivers/mem/dev_mem.h"
#include "mgr_test_util.h"

namespace korvex {
namespace {

using mgr_blocks_test = mgr_fixture;

// Starts memd and mgrd, then checks that the block map in mem_zones holds each manager block at
// its exact size with a buffer, that the result blocks carry mgrd's watcher bit, and that memd's
// 0x0C00 region still finds room. zone_at searches mem_zones linearly and returns the first zone
// with that start, or nullptr. The second test writes loop parameters and a start block, waits for
// a result, and shows a watched block returning data once per write while an unwatched one returns
// its bytes on every read.
const mem_zone *zone_at(int32_t start) {
    for (const mem_zone &z : mem_zones)
        if (z.start == start)
            return &z;
    return nullptr;
}

TEST_F(mgr_blocks_test, the_26_blocks_are_zones_of_their_sizes_17_watched_and_0x0c00_fits) {
    mgr_run(*this, [] {
        mgr_start_memd();
        mgr_open();
        std::vector<int32_t> starts;
        // Entries with a negative start are skipped, so only declared zones enter the order check.
        for (const mem_zone &z : mem_zones)
            if (z.start >= 0)
                starts.push_back(z.start);
        // memd's regions first, then mgrd's new blocks in the order it declares them
        std::vector<int32_t> want = {0x0100, 0x0200, 0x0300, 0x0400, 0x0500, 0x0600, 0x0700,
                                     0x0800, 0x0900, 0x0C00, 0x1100, 0x2100, 0x2600, 0x1400,
                                     0x1500, 0x1600, 0x1700, 0x1A00, 0x1C00, 0x1800, 0x1900,
                                     0x2000, 0x2200, 0x2300, 0x2400, 0x0D00, 0x1300};
        EXPECT_EQ(starts, want);
        // The declared zones must fit in the table's MEM_ZONES entries.
        EXPECT_LE(starts.size(), (size_t)MEM_ZONES);
        struct {
            int32_t start;
            uint32_t size;
            bool watched;
        } blocks[MGR_ZONES] = {
            {0x0100, 2, false},   {0x1100, 1, true},    {0x0400, 46, false},
            {0x2100, 88, true},   {0x2600, 28, true},   {0x0500, 26, false},
            {0x1400, 25, true},   {0x1500, 183, true},  {0x1600, 49, true},
            {0x1700, 138, true},  {0x1A00, 268, true},  {0x1C00, 268, true},
            {0x0300, 25, false},  {0x1800, 44, true},   {0x0200, 20, false},
            {0x1900, 20, true},   {0x0600, 15, false},  {0x2000, 28, true},
            {0x0700, 27, false},  {0x2200, 56, true},   {0x0800, 33, false},
            {0x2300, 56, true},   {0x0900, 15, false},  {0x2400, 44, true},
            {0x0D00, 2, true},    {0x1300, 43, true},
        };
        // watchers is a bit mask; since only mgrd watches 0x1100, its mask is mgrd's own bit,
        // which the loop then tests on every block.
        uint32_t mgrd = zone_at(0x1100)->watchers;  // watched by mgrd alone
        ASSERT_NE(mgrd, 0u);
        // x & (x - 1) is 0 only when one bit is set: 0b0100 & 0b0011 = 0.
        ASSERT_EQ(mgrd & (mgrd - 1), 0u) << "one entry";
        int watched = 0;
        for (auto &b : blocks) {
            const mem_zone *z = zone_at(b.start);
            ASSERT_TRUE(z) << std::hex << b.start;
            EXPECT_EQ(z->size, b.size) << std::hex << b.start;
            EXPECT_NE(z->buffer, nullptr) << std::hex << b.start;
            // Only mgrd's bit is judged, so other watchers of a block do not change the result.
            EXPECT_EQ((z->watchers & mgrd) != 0, b.watched) << std::hex << b.start;
            watched += (z->watchers & mgrd) != 0;
        }
        // The count of blocks with mgrd's bit must equal MGR_WATCHED (17 per the test's name).
        EXPECT_EQ(watched, MGR_WATCHED);
        // Block 0x0D00 reads and writes the global pclink_copy directly rather than a buffer of
        // its own.
        EXPECT_EQ(zone_at(0x0D00)->buffer, (uint8_t *)&pclink_copy);
        ASSERT_TRUE(zone_at(0x0C00)) << "memd's gpio region";
        // Without a buffer from anyone, the zone still has to exist.
        EXPECT_EQ(zone_at(0x0C00)->buffer, nullptr) << "nobody gave it a buffer";
    });
}

TEST_F(mgr_blocks_test, a_result_block_is_read_once_per_write_a_parameter_block_every_time) {
    mgr_run(*this, [] {
        mgr_start_memd();
        mgr_open();
        prm_loop p{};
        p.iv_function = (int16_t)loop_function::loop_high_current;
        // Parameters go first, then the start block with type loop, so the measurement runs with
        // the high-current function.
        mgr_block_write(g_state.mem_fd, MGR_ADDR_PRM_LOOP, &p, sizeof p);
        prm_msrd start{(uint8_t)msr_type::loop, 1};
        mgr_block_write(g_state.mem_fd, MGR_ADDR_PRM_MSRD, &start, sizeof start);
        mgr_wait(3000);
        res_loop r{};
        // 88 is the result block's full size, returned after the co-processor's write.
        EXPECT_EQ(mgr_block_read(g_state.mem_fd, MGR_ADDR_RES_LOOP, &r, sizeof r), 88);
        EXPECT_GT(r.zlpe, 0.0f);
        // The first read consumed the change, so a second read without a new write gives no bytes.
        EXPECT_LE(mgr_block_read(g_state.mem_fd, MGR_ADDR_RES_LOOP, &r, sizeof r), 0)
            << "no new co-processor write: no data";
        prm_loop back{};
        // 46 bytes on both reads: the parameter block is not watched, so each read returns it.
        EXPECT_EQ(mgr_block_read(g_state.mem_fd, MGR_ADDR_PRM_LOOP, &back, sizeof back), 46);
        EXPECT_EQ(mgr_block_read(g_state.mem_fd, MGR_ADDR_PRM_LOOP, &back, sizeof back), 46)
            << "not watched: always the bytes";
        EXPECT_EQ(back.iv_function, p.iv_function);
    });
}

}  // namespace
}  // namespace korvex
