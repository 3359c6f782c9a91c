// dev_mem.cpp - mem: the zone table, watched reads and marking writes.
//
// The device stores no data: a zone is a pointer into the memory of the program that defined
// it, which every program shares as a task of the one image. Records are taken in order and
// never freed, so a zone with a given start is always found before a free record. An entry's
// bit is 1 << its open-file index; entries from 32 on have none: they neither watch nor wait.
// Watches belong to the open-file index and survive its close.
//
// The mem mutex guards the records during requests and during the copy of a read or write;
// the scan at the start of a read runs without it. Writers wake the watchers' reader tasks
// directly; there is no interrupt side.
#include <cstring>
#include "drivers/mem/dev_mem.h"
#include "kernel/sync.h"
#include "kernel/task.h"

namespace korvex {

mem_zone mem_zones[MEM_ZONES];
static cyg_mutex_t s_mem_mutex;

static uint32_t mem_bit(int16_t e) { return e >= 0 && e < MEM_ENTRY_BITS ? 1u << e : 0; }

static mem_zone *mem_holding(uint32_t p) {
    for (mem_zone &z : mem_zones)
        if (z.start >= 0 && (uint32_t)z.start <= p && p - (uint32_t)z.start < z.size)
            return &z;
    return nullptr;
}

static mem_zone *mem_starting(intptr_t start) {
    for (mem_zone &z : mem_zones)
        if (z.start >= 0 && z.start == start)
            return &z;
    return nullptr;
}

static int mem_load(int) {
    kernel_mutex_init(&s_mem_mutex, nullptr);
    for (mem_zone &z : mem_zones)
        z = mem_zone{-1, 0, nullptr, 0, 0};
    return 0;
}

static int mem_open(int16_t, uint32_t) { return 0; }
static int mem_close(int16_t) { return 0; }

static bool mem_any_pending(uint32_t b) {
    for (const mem_zone &z : mem_zones)
        if (z.start >= 0 && (z.watchers & z.pending & b))
            return true;
    return false;
}

static int mem_read_ready(int16_t e, open_file *) { return mem_any_pending(mem_bit(e)) ? 0 : -1; }
static int mem_write_ready(int16_t, open_file *) { return 0; }

// Copies from or to zone z at the entry's position, under the mutex. The count, or -1 when
// the zone has no buffer.
static int32_t mem_copy(int16_t e, mem_zone *z, void *buf, const void *data, int32_t count) {
    kernel_mutex_lock(&s_mem_mutex);
    open_file &f = open_file_table[e];
    if (!z->buffer || count < 0) {
        kernel_mutex_unlock(&s_mem_mutex);
        return -1;
    }
    uint32_t at = f.position - (uint32_t)z->start, room = z->size - at;
    uint32_t n = (uint32_t)count < room ? (uint32_t)count : room;
    if (buf) {
        z->pending &= ~mem_bit(e);
        memcpy(buf, z->buffer + at, n);
    } else {
        memcpy(z->buffer + at, data, n);
    }
    f.position += n;
    kernel_mutex_unlock(&s_mem_mutex);
    return (int32_t)n;
}

static int32_t mem_read(int16_t e, void *buf, int32_t count) {
    uint32_t b = mem_bit(e);
    for (;;) {
        mem_zone *z = mem_holding(open_file_table[e].position);
        if (z && ((z->pending & b) || !(z->watchers & b)))
            return mem_copy(e, z, buf, nullptr, count);
        bool elsewhere = mem_any_pending(b);
        if (elsewhere)
            return 0;  // another watched zone changed: the caller looks there
        if (open_file_table[e].flags & OPEN_NONBLOCK)
            return -1;
        kernel_task *t = kernel_current_task();
        if (!t || kernel_sem_wait(&t->wait_sem) < 0)
            return -1;
    }
}

static int32_t mem_write(int16_t e, const void *data, int32_t count) {
    mem_zone *z = mem_holding(open_file_table[e].position);
    if (!z)
        return -1;
    int32_t n = mem_copy(e, z, nullptr, data, count);
    if (n < 0)
        return -1;
    uint32_t w = z->watchers;
    z->pending |= w;
    for (int j = 0; j < MEM_ENTRY_BITS; j++)
        if (w & 1u << j)
            dev_wake(open_file_table[j].reader);
    return n;
}

static int32_t mem_seek(int16_t e, int32_t offset, int whence) {
    open_file &f = open_file_table[e];
    if (whence == 0)
        f.position = (uint32_t)offset;
    else if (whence == 1)
        f.position += (uint32_t)offset;
    else if (whence != 2)
        return -1;
    return (int32_t)f.position;
}

static int mem_define(intptr_t start, uint32_t size, uint8_t *buffer) {
    mem_zone *z = mem_starting(start);
    if (!z) {
        for (mem_zone &free : mem_zones)
            if (free.start < 0) {
                z = &free;
                *z = mem_zone{(int32_t)start, size, buffer, 0, 0};
                break;
            }
        if (!z)
            return -1;
    }
    if (buffer) {  // a redefinition keeps the watchers; only a buffer changes the zone
        z->size = size;
        z->buffer = buffer;
    }
    return 0;
}

static int mem_ioctl(int16_t e, uint32_t request, intptr_t *args) {
    uint32_t b = mem_bit(e);
    intptr_t a0 = args ? args[0] : 0;
    if (request == DEV_NONBLOCK) {
        open_file &f = open_file_table[e];
        bool on = a0 && *(const int *)a0;
        f.flags = on ? f.flags | OPEN_NONBLOCK : f.flags & ~OPEN_NONBLOCK;
        return 0;
    }
    if (request < MEM_WATCH || request > MEM_CLEAR_EVENTS)
        return -1;
    if (request == MEM_DEFINE_ZONE && (!args || a0 < 0))
        return -1;
    kernel_mutex_lock(&s_mem_mutex);
    int r = 0;
    mem_zone *z = request == MEM_WATCH || request == MEM_UNWATCH ? mem_starting(a0) : nullptr;
    if (request == MEM_WATCH && z) {
        z->watchers |= b;
    } else if (request == MEM_UNWATCH && z) {
        z->watchers &= ~b;
        z->pending &= ~b;
    } else if (request == MEM_DEFINE_ZONE) {
        r = mem_define(a0, (uint32_t)args[1], (uint8_t *)args[2]);
    } else if (request == MEM_CLEAR_EVENTS) {
        for (mem_zone &zone : mem_zones)
            if (zone.watchers & b)
                zone.pending &= ~b;
    }
    kernel_mutex_unlock(&s_mem_mutex);
    return r;
}

constexpr device_desc dev_mem_desc = [] {
    device_desc d{};
    d.name = "mem\0";
    d.kind = NODE_BLOCK;
    d.load = mem_load;
    d.open = mem_open;
    d.close = mem_close;
    d.read_ready = mem_read_ready;
    d.write_ready = mem_write_ready;
    d.read = mem_read;
    d.write = mem_write;
    d.seek = mem_seek;
    d.ioctl = mem_ioctl;
    return d;
}();

}  // namespace korvex
