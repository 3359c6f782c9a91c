// kofs_names.cpp - kofs's view of the kernel tables: node names and the members of a
// process's task and object lists.
#include <cstring>
#include "fs/kofs/kofs_internal.h"
#include "rtos.h"
#include "ulib/strnlen.h"

namespace korvex {

kofs_tables_lock::kofs_tables_lock() { cyg_scheduler_lock(); }
kofs_tables_lock::~kofs_tables_lock() { cyg_scheduler_unlock(); }

// Writes value in base 2 to 36, most significant digit first, with lower-case letters; a base
// outside that range gives an empty string. buf needs 33 bytes: 32 binary digits and a NUL.
char *kofs_number_text(uint32_t value, char *buf, int base) {
    buf[0] = '\0';
    if (base < 2 || base > 36)
        return buf;
    char digits[33];
    int n = 0;
    // The do-while always writes at least one digit, so 0 gives "0". For 26 in base 16 it writes
    // 'a', then '1', and the copy below reverses them to "1a".
    do {
        digits[n++] = "0123456789abcdefghijklmnopqrstuvwxyz"[value % (uint32_t)base];
        value /= (uint32_t)base;
    } while (value);
    for (int i = 0; i < n; i++)
        buf[i] = digits[n - 1 - i];
    buf[n] = '\0';
    return buf;
}

// Copies text into out as a name: cut to KOFS_NAME_MAX - 1 characters.
static void name_put(char *out, const char *prefix, const char *text) {
    size_t room = KOFS_NAME_MAX - 1;
    size_t a = strnlen(prefix, room);
    memcpy(out, prefix, a);
    // The text only gets the room the prefix leaves. With "pthread." (8 characters), up to 23 hex
    // digits fit before the NUL.
    size_t b = strnlen(text, room - a);
    memcpy(out + a, text, b);
    out[a + b] = '\0';
}

void kofs_process_name(const kernel_process *p, char *out) {
    // Without argv[0] the command line is used. For "/bin/sh" the name is "sh".
    const char *path = p->argv[0] ? p->argv[0] : p->cmdline;
    const char *slash = strrchr(path, '/');
    name_put(out, "", slash ? slash + 1 : path);
}

void kofs_task_name(const kernel_task *t, char *out) {
    char hex[33];
    name_put(out, "pthread.", kofs_number_text(t->id, hex, 16));
}

void kofs_object_name(const kernel_object *o, char *out) {
    static const char *const prefix[] = {"unknow.0x", "mutex.0x", "sem.anonymous.0x", "timer.0x",
                                         "pipe.0x"};
    char hex[33];
    // A kind at or beyond OBJECT_KINDS takes the first prefix.
    name_put(out, o->kind < OBJECT_KINDS ? prefix[o->kind] : prefix[0],
             kofs_number_text((uint32_t)(uintptr_t)o, hex, 16));
}

static bool task_has_node(const kernel_task *t) { return t->id < KOFS_ID_RANGE; }

static bool object_has_node(const kernel_object *o) {
    // A negative id fails before the cast, so it cannot wrap into the range.
    return o->id >= 0 && (uint32_t)o->id < KOFS_ID_RANGE;
}

kernel_task *kofs_task_at(const kernel_process *p, uint32_t k) {
    for (kernel_task *t = p->main; t; t = t->next_in_process)
        if (task_has_node(t) && k-- == 0)
            return t;
    return nullptr;
}

uint32_t kofs_task_count(const kernel_process *p) {
    uint32_t n = 0;
    for (kernel_task *t = p->main; t; t = t->next_in_process)
        n += task_has_node(t);
    return n;
}

kernel_task *kofs_task_find(uint32_t id) {
    for (kernel_task *t = task_list; t; t = t->list_next)
        if (t->id == id && task_has_node(t))
            return t;
    return nullptr;
}

kernel_object *kofs_object_at(const kernel_process *p, uint32_t k) {
    for (kernel_object *o = p->objects; o; o = o->next)
        if (object_has_node(o) && k-- == 0)
            return o;
    return nullptr;
}

uint32_t kofs_object_count(const kernel_process *p) {
    uint32_t n = 0;
    for (kernel_object *o = p->objects; o; o = o->next)
        n += object_has_node(o);
    return n;
}

}  // namespace korvex
