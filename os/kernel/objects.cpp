// objects.cpp - creating, destroying and releasing kernel objects, by kind.
//
// What differs between kinds is in object_kinds: one create and one destroy per kind. A
// destroy that fails (a timer without platform alarm) leaves the kind as it was, but the
// record is still unlinked, its id freed and a kernel-owned record pooled.
#include <cstring>
#include "kernel/object.h"

namespace korvex {

// One create and one destroy per kind, indexed by the kind number; create returns -1 to refuse the
// record, destroy returns -1 when the kind could not be torn down.
struct object_kind_ops {
    int (*create)(kernel_object *o, const object_args *args);
    int (*destroy)(kernel_object *o);
};

static int nothing_create(kernel_object *, const object_args *) { return 0; }
static int nothing_destroy(kernel_object *) { return 0; }

static int mutex_create(kernel_object *o, const object_args *) {
    kernel_mutex_init(object_mutex(o), nullptr);
    o->kind = (uint32_t)kernel_object_kind::mutex;
    return 0;
}

static int mutex_destroy(kernel_object *o) {
    kernel_mutex_destroy(object_mutex(o));
    o->kind = (uint32_t)kernel_object_kind::none;
    memset(o->storage, 0, sizeof(cyg_mutex_t));
    return 0;
}

static int sem_create(kernel_object *o, const object_args *args) {
    object_semaphore *s = object_sem(o);
    // Without args the count is 0; kernel_sem_init keeps only the low 8 bits, so an initial 300
    // starts the semaphore at 44 while initial still holds 300.
    s->initial = args ? (int32_t)args->word[0] : 0;
    kernel_sem_init(&s->sem, 0, (unsigned)s->initial);
    o->kind = (uint32_t)kernel_object_kind::semaphore;
    return 0;
}

static int sem_destroy(kernel_object *o) {
    kernel_sem_destroy(&object_sem(o)->sem);
    memset(o->storage, 0, sizeof(cyg_sem_t));
    o->kind = (uint32_t)kernel_object_kind::none;
    return 0;
}

static int timer_create(kernel_object *o, const object_args *args) {
    // word[0] is narrowed to an 8-bit clock id and word[1] is the notification record; on failure
    // kind stays as it was and kernel_object_create pools or drops the record.
    if (!args || kernel_timer_create((uint8_t)args->word[0], (const uint32_t *)args->word[1], o) < 0)
        return -1;
    // The caller's handle is written only once the platform timer exists.
    if (kernel_object **handle = (kernel_object **)args->word[2])
        *handle = o;
    o->kind = (uint32_t)kernel_object_kind::timer;
    return 0;
}

static int timer_destroy(kernel_object *o) {
    // When the timer cannot be deleted, kind stays timer, but kernel_object_destroy still unlinks
    // the record, frees its id and pools it.
    if (kernel_timer_delete(o) < 0)
        return -1;
    o->kind = (uint32_t)kernel_object_kind::none;
    return 0;
}

static const object_kind_ops object_kinds[OBJECT_KINDS] = {
    {nothing_create, nothing_destroy},  // none
    {mutex_create, mutex_destroy},
    {sem_create, sem_destroy},
    {timer_create, timer_destroy},
    {nothing_create, nothing_destroy},  // pipe: made by no part of the system
};

// New objects go at the head, so kernel_objects_release destroys the newest first.
void kernel_object_push(kernel_object **head, kernel_object *o) {
    o->prev = nullptr;
    o->next = *head;
    if (*head)
        (*head)->prev = o;
    *head = o;
}

// The head moves only when o is the head. Clearing o's links afterwards lets the record be pushed
// onto another list, such as the pool, with no stale neighbours.
void kernel_object_unlink(kernel_object **head, kernel_object *o) {
    if (o->prev)
        o->prev->next = o->next;
    else if (*head == o)
        *head = o->next;
    if (o->next)
        o->next->prev = o->prev;
    o->prev = o->next = nullptr;
}

kernel_object *kernel_object_create(kernel_object **list, kernel_object_kind kind, uint32_t mode,
                                    kernel_object *own_record, const object_args *args) {
    uint32_t k = (uint32_t)kind;
    if (k >= OBJECT_KINDS || !list)
        return nullptr;
    kernel_object *o;
    if (mode == OBJECT_POOLED) {
        // A spare of kind 0 or of the same kind is preferred; the heap is used only when none is
        // left.
        o = object_pool_take(kind);
        if (!o)
            o = kernel_object_new(kind);
        if (!o)
            return nullptr;
    } else {
        if (!own_record)
            return nullptr;
        o = own_record;
        // A caller-owned record keeps its pool flag (2 for sem_init), so destroy never puts it
        // into the pool.
        memset(o, 0, sizeof *o);
        o->pool_flag = mode;
    }
    if (object_kinds[k].create(o, args) < 0) {
        if (o->pool_flag == OBJECT_POOLED)  // a spare again rather than lost
            object_pool_put(o);
        return nullptr;
    }
    // The id is taken only after create succeeds, so a refused create uses none; when all 512 are
    // taken the id is -1, which kernel_object_id_free ignores.
    o->id = kernel_object_id_alloc();
    kernel_object_push(list, o);
    return o;
}

kernel_object *kernel_object_destroy(kernel_object **list, kernel_object *o) {
    kernel_object_unlink(list, o);
    // Guards the table index against a corrupted kind; an out-of-range record is still unlinked
    // and pooled.
    if (o->kind < OBJECT_KINDS)
        object_kinds[o->kind].destroy(o);
    kernel_object_id_free(o->id);
    if (o->pool_flag == OBJECT_POOLED)
        object_pool_put(o);
    return *list;
}

void kernel_objects_release(kernel_object **list) {
    // Each destroy unlinks the current head, so the loop ends once the list is empty.
    while (*list)
        kernel_object_destroy(list, *list);
}

}  // namespace korvex
