// object_pool.cpp - spare object records, object ids and the kernel heap.
//
// The pool is a list of kernel-owned records not in use; it is filled at boot and only grows
// (records are never given back to the heap). Ids 0..511 are a bitmap, bit set = free, handed
// out lowest first.
#include <cstring>
#include "kernel/object.h"

namespace korvex {

static kernel_object *s_pool;
static uint8_t s_id_free[OBJECT_IDS / 8];

int object_pool_fill(int n) {
    memset(s_id_free, 0xFF, sizeof s_id_free);
    for (int i = 0; i < n; i++) {
        kernel_object *o = kernel_object_new(kernel_object_kind::none);
        if (!o)
            return -1;
        object_pool_put(o);
    }
    return 0;
}

kernel_object *object_pool_take(kernel_object_kind kind) {
    for (kernel_object *o = s_pool; o; o = o->next)
        if (o->kind == 0 || o->kind == (uint32_t)kind) {
            kernel_object_unlink(&s_pool, o);
            return o;
        }
    return nullptr;
}

void object_pool_put(kernel_object *o) { kernel_object_push(&s_pool, o); }

size_t object_pool_count() {
    size_t n = 0;
    for (kernel_object *o = s_pool; o; o = o->next)
        n++;
    return n;
}

kernel_object *kernel_object_new(kernel_object_kind kind) {
    if ((uint32_t)kind >= OBJECT_KINDS)
        return nullptr;
    kernel_object *o = (kernel_object *)kernel_calloc(1, sizeof(kernel_object));
    if (!o)
        return nullptr;
    o->kind = (uint32_t)kind;
    o->pool_flag = OBJECT_POOLED;
    return o;
}

int kernel_object_id_alloc() {
    for (int byte = 0; byte < OBJECT_IDS / 8; byte++)
        for (int bit = 0; bit < 8; bit++)
            if (s_id_free[byte] & (1u << bit)) {
                s_id_free[byte] &= (uint8_t)~(1u << bit);
                return byte * 8 + bit;
            }
    return -1;
}

void kernel_object_id_free(int id) {
    if (id >= 0 && id < OBJECT_IDS)
        s_id_free[id / 8] |= (uint8_t)(1u << (id % 8));
}

void *kernel_malloc(size_t size) { return cyg_heap_alloc(size); }

void *kernel_calloc(size_t count, size_t size) {
    if (size && count > SIZE_MAX / size)
        return nullptr;
    void *p = cyg_heap_alloc(count * size);
    if (p)
        memset(p, 0, count * size);
    return p;
}

void *kernel_realloc(void *p, size_t size) { return cyg_heap_realloc(p, size); }

void kernel_free(void *p) { cyg_heap_free(p); }

}  // namespace korvex
