// object.h - kernel objects: a process's mutexes, semaphores and timers.
//
// Each object is a record on the object list of its process, so that it can be listed and is
// released when the process ends or replaces its image. Kernel-owned records (pool flag 1) come
// from a spare pool, else from the heap, and go back to the pool when destroyed; the pool only
// grows. Records the caller owns (semaphores of sem_init, pool flag 2) are never pooled. Ids
// 0..511 come from a bitmap, lowest first; an object made when all are taken gets id -1.
//
// Locking: the pool, the id bitmap and the lists are changed inside system-call handlers
// (kernel_lock), at boot, or under the scheduler lock (thread creation and removal).
#pragma once
#include <cstddef>
#include <cstdint>
#include "kernel/event.h"
#include "kernel/sync.h"

namespace korvex {

enum class kernel_object_kind : uint32_t { none = 0, mutex = 1, semaphore = 2, timer = 3, pipe = 4 };
constexpr uint32_t OBJECT_KINDS = 5;
constexpr int OBJECT_IDS = 512;
constexpr size_t OBJECT_STORAGE = 112;
constexpr uint32_t OBJECT_POOLED = 1;       // pool flag of a kernel-owned record
constexpr uint32_t OBJECT_CALLER_SEM = 2;   // pool flag of a sem_init record

// The semaphore kind's storage: the semaphore, then its initial count.
struct object_semaphore {
    cyg_sem_t sem;
    int32_t initial;
};

struct kernel_object {
    alignas(8) uint8_t storage[OBJECT_STORAGE];  // cyg_mutex_t, object_semaphore or kernel_timer
    int32_t id;          // 0..511, -1 when none was free
    uint32_t kind;       // kernel_object_kind
    uint32_t pool_flag;
    kernel_object *prev, *next;
};
static_assert(sizeof(cyg_mutex_t) <= OBJECT_STORAGE && sizeof(object_semaphore) <= OBJECT_STORAGE &&
                  sizeof(kernel_timer) <= OBJECT_STORAGE,
              "every kind fits the storage");

inline cyg_mutex_t *object_mutex(kernel_object *o) { return reinterpret_cast<cyg_mutex_t *>(o->storage); }
inline object_semaphore *object_sem(kernel_object *o) {
    return reinterpret_cast<object_semaphore *>(o->storage);
}
inline kernel_timer *object_timer(kernel_object *o) { return reinterpret_cast<kernel_timer *>(o->storage); }

// The create arguments of the kinds, by kind:
//   semaphore: the initial count
//   timer: clock id, notification record (or NULL), where to store the object's address
struct object_args {
    uintptr_t word[3];
};

// Makes an object of `kind` and pushes it at the head of *list. mode 1: a kernel-owned record
// (pool, else heap), own_record ignored; any other mode: own_record is zeroed and used, with
// its pool flag = mode. NULL when no record can be had or the kind's create fails (the record
// is then not listed).
kernel_object *kernel_object_create(kernel_object **list, kernel_object_kind kind, uint32_t mode,
                                    kernel_object *own_record, const object_args *args);
// Unlinks o, runs its kind's destroy (whose failure does not stop this), frees its id and
// pools a kernel-owned record. Returns the list's new head.
kernel_object *kernel_object_destroy(kernel_object **list, kernel_object *o);
// Destroys every object of the list, head first.
void kernel_objects_release(kernel_object **list);

// All ids free, then n kind-0 records into the pool. 0, or -1 when an allocation fails.
int object_pool_fill(int n);
// The first spare record of kind 0 or `kind`, unlinked; NULL when none.
kernel_object *object_pool_take(kernel_object_kind kind);
void object_pool_put(kernel_object *o);
size_t object_pool_count();
// A zeroed heap record of `kind` with pool flag 1; NULL for kinds above 4 or no memory.
kernel_object *kernel_object_new(kernel_object_kind kind);
void kernel_object_push(kernel_object **head, kernel_object *o);
void kernel_object_unlink(kernel_object **head, kernel_object *o);
int kernel_object_id_alloc();   // lowest free id, now taken; -1 when none
void kernel_object_id_free(int id);

// The kernel heap (the platform heap): for the kernel, the drivers and the malloc calls.
void *kernel_malloc(size_t size);
void *kernel_calloc(size_t count, size_t size);  // NULL also when count x size overflows
void *kernel_realloc(void *p, size_t size);
void kernel_free(void *p);

}  // namespace korvex
