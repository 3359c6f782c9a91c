// The kernel heap: a fixed arena whose exhaustion returns NULL.
#include <cstring>
#include "cpu_test_util.h"

TEST(cpu_heap, exhaustion_returns_null_and_freed_blocks_merge_for_reuse) {
    cpu_heap_configure(64 * 1024);
    void *blocks[64];
    int n = 0;
    while (n < 64 && (blocks[n] = cyg_heap_alloc(4000)) != nullptr)
        memset(blocks[n++], 0xA5, 4000);
    EXPECT_GE(n, 15);
    EXPECT_LT(n, 17);
    EXPECT_EQ(cyg_heap_alloc(4000), nullptr);
    cyg_heap_free(blocks[3]);
    cyg_heap_free(blocks[4]);
    void *big = cyg_heap_alloc(7000);  // only the two merged neighbours hold this
    EXPECT_EQ(big, blocks[3]);
    void *grown = cyg_heap_realloc(blocks[0], 100000);
    EXPECT_EQ(grown, nullptr);  // too big: the old block stays
    EXPECT_EQ(((unsigned char *)blocks[0])[3999], 0xA5);
}
