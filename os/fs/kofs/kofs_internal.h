// kofs_internal.h - the kernel tables as kofs sees them: names and the n-th member of a list.
//
// Task and object lists are read with the scheduler locked by the caller (kofs_tables_lock),
// since threads are created and removed under that lock rather than the kernel_lock. A task
// or object whose id has no node number (1024 and above, or none at all) is left out of every
// listing, count and lookup, so that it is never taken for another node.
#pragma once
#include <cstdint>
#include "fs/kofs/kofs.h"

namespace korvex {

// Holds the scheduler lock for its scope.
struct kofs_tables_lock {
    kofs_tables_lock();
    ~kofs_tables_lock();
    kofs_tables_lock(const kofs_tables_lock &) = delete;
    kofs_tables_lock &operator=(const kofs_tables_lock &) = delete;
};

// Names fill KOFS_NAME_MAX bytes: at most 31 characters and a NUL.
// A process directory: the last path component of its first argument.
void kofs_process_name(const kernel_process *p, char *out);
// A task file: "pthread." and the id in lower-case hexadecimal.
void kofs_task_name(const kernel_task *t, char *out);
// An object file: the kind's prefix and the record's address in lower-case hexadecimal.
void kofs_object_name(const kernel_object *o, char *out);

// The tasks of process p that have a node: the main task first, then those linked after it.
uint32_t kofs_task_count(const kernel_process *p);
kernel_task *kofs_task_at(const kernel_process *p, uint32_t k);  // null beyond the count
// The task of that id on the global task list, null when there is none.
kernel_task *kofs_task_find(uint32_t id);
// p's objects that have a node, newest first.
uint32_t kofs_object_count(const kernel_process *p);
kernel_object *kofs_object_at(const kernel_process *p, uint32_t k);  // null beyond the count

}  // namespace korvex
