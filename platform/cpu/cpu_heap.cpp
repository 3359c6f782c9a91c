// cpu_heap.cpp - the kernel heap: one fixed arena, first fit, neighbours merged on free.
//
// Every block starts with a header {size of the whole block, in use}; blocks tile the arena,
// so the next block is found by adding the size. Sizes are multiples of 8. Exhaustion returns
// NULL, as the instrument's heap does, so out-of-memory paths can be tested with a small arena.
// Runs on the CPU thread only (the kernel calls it under its own locks).
#include <cstring>
#include <sys/mman.h>
#include "cpu_internal.h"

struct heap_block {
    uint32_t size;  // bytes, header included
    uint32_t used;
};
static_assert(sizeof(heap_block) == 8, "header keeps 8-byte alignment");

static size_t s_arena_size = 4u << 20;
static char *s_arena;

void cpu_heap_configure(size_t bytes) {
    if (s_arena)
        cpu_fatal("heap configured after first use");
    s_arena_size = (bytes + 7) & ~(size_t)7;
}

static bool arena_ready() {
    if (s_arena)
        return true;
    void *p = mmap(nullptr, s_arena_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return false;
    s_arena = (char *)p;
    heap_block *b = (heap_block *)s_arena;
    b->size = (uint32_t)s_arena_size;
    b->used = 0;
    return true;
}

static heap_block *next_of(heap_block *b) {
    char *n = (char *)b + b->size;
    return n < s_arena + s_arena_size ? (heap_block *)n : nullptr;
}

static void merge_free_after(heap_block *b) {
    for (heap_block *n = next_of(b); n && !n->used; n = next_of(b))
        b->size += n->size;
}

static void split(heap_block *b, uint32_t need) {
    if (b->size - need < sizeof(heap_block) + 8)
        return;
    heap_block *rest = (heap_block *)((char *)b + need);
    rest->size = b->size - need;
    rest->used = 0;
    b->size = need;
}

void *cyg_heap_alloc(size_t size) {
    if (!arena_ready() || size > s_arena_size)
        return nullptr;
    uint32_t need = (uint32_t)((size + sizeof(heap_block) + 7) & ~(size_t)7);
    for (heap_block *b = (heap_block *)s_arena; b; b = next_of(b)) {
        if (b->used)
            continue;
        merge_free_after(b);
        if (b->size < need)
            continue;
        split(b, need);
        b->used = 1;
        return b + 1;
    }
    return nullptr;
}

void cyg_heap_free(void *p) {
    if (!p)
        return;
    heap_block *b = (heap_block *)p - 1;
    if ((char *)b < s_arena || (char *)b >= s_arena + s_arena_size || !b->used)
        cpu_fatal("heap: free of a pointer the heap did not hand out");
    b->used = 0;
    merge_free_after(b);
}

void *cyg_heap_realloc(void *p, size_t size) {
    if (!p)
        return cyg_heap_alloc(size);
    heap_block *b = (heap_block *)p - 1;
    size_t have = b->size - sizeof(heap_block);
    if (size <= have)
        return p;
    void *n = cyg_heap_alloc(size);
    if (!n)
        return nullptr;  // the old block stays valid, as realloc promises
    memcpy(n, p, have);
    cyg_heap_free(p);
    return n;
}

void cpu_heap_reset() {
    if (!arena_ready())
        return;
    heap_block *b = (heap_block *)s_arena;
    b->size = (uint32_t)s_arena_size;
    b->used = 0;
}

size_t cyg_heap_free_bytes() {
    if (!arena_ready())
        return 0;
    size_t n = 0;
    for (heap_block *b = (heap_block *)s_arena; b; b = next_of(b))
        if (!b->used)
            n += b->size - sizeof(heap_block);
    return n;
}
