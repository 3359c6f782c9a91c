// dev_mqueue.cpp - the message-queue device.
//
// A queue's record sits in its owner entry's driver word; every descriptor linked under the
// owner finds it through its upper link. Only an owner that is an entry of this device counts:
// a descriptor linked under another device's entry has no queue, whatever that entry's driver
// word holds.
//
// Messages occupy fixed slots of a pool, the lowest free one first; the list runs from the
// highest priority down, arrival order within a priority. A sender takes a count of the
// free-slot semaphore before it takes a slot, a receiver gives one back after freeing its
// slot, so a full queue makes senders wait (or fail, non-blocking or at their deadline).
// Wake-ups of waiting readers and of the sending task happen under the scheduler lock, after
// the queue's mutex is given back; a reader re-checks the queue after every wake-up, so an
// extra wake-up is harmless.
#include <cstring>
#include <new>
#include "drivers/mqueue/dev_mqueue.h"
#include "kernel/object.h"

namespace korvex {

// The owner entry above entry e when it is an entry of this device, else null.
static open_file *owner_of(int16_t e) {
    const open_file *f = vfs_entry(e);
    open_file *o = f ? vfs_entry(f->upper) : nullptr;
    return o && o->dev == &dev_mqueue_desc ? o : nullptr;
}

mqueue_record *mqueue_of(int16_t e) {
    open_file *o = owner_of(e);
    return o ? (mqueue_record *)o->driver_word : nullptr;
}

static mqueue_slot *slot_header(const mqueue_record *q, int32_t n) {
    return (mqueue_slot *)(q->pool + n * (q->slot_size + 16) + q->slot_size);
}

static uint8_t *slot_data(const mqueue_record *q, int32_t n) {
    return q->pool + n * (q->slot_size + 16);
}

// The lowest free slot below the maximum, its bit cleared; -1 when none is free. Under lock.
static int32_t mqueue_slot_alloc(mqueue_record *q) {
    for (int32_t n = 0; n < q->attr.maxmsg; n++)
        if (q->bitmap[n / 8] & (1 << (n % 8))) {
            q->bitmap[n / 8] &= (uint8_t)~(1 << (n % 8));
            return n;
        }
    return -1;
}

static void mqueue_slot_free(mqueue_record *q, int32_t n) { q->bitmap[n / 8] |= (uint8_t)(1 << (n % 8)); }

// Puts message s after every message of at least its priority. Under lock.
static void list_insert(mqueue_record *q, mqueue_slot *s) {
    mqueue_slot **at = &q->head;
    while (*at && ((*at)->priority & 0xFF) >= (s->priority & 0xFF))
        at = &(*at)->next;
    s->next = *at;
    *at = s;
}

// Wakes the sending task, and the readers of every descriptor linked under owner o.
static void wake_after_send(const open_file *sender, const open_file *o) {
    int16_t owner = (int16_t)(o - open_file_table);
    cyg_scheduler_lock();
    dev_wake(sender->writer);
    for (const open_file &f : open_file_table)
        if (f.refs && f.upper == owner && (f.flags & OPEN_READ))
            dev_wake(f.reader);
    cyg_scheduler_unlock();
}

int32_t mqueue_send(int16_t e, const void *data, int32_t length, uint32_t priority,
                    const kernel_timespec *deadline) {
    open_file *o = owner_of(e);
    mqueue_record *q = o ? (mqueue_record *)o->driver_word : nullptr;
    if (!q || o->lower_read < 0 || length < 0 || length > q->attr.msgsize || (length && !data))
        return -1;
    bool nonblocking = (open_file_table[e].flags & OPEN_NONBLOCK) != 0;
    if ((nonblocking ? kernel_sem_trywait(&q->free_slots)
                     : kernel_sem_timedwait(&q->free_slots, SEM_TIME_ABSOLUTE, deadline)) < 0)
        return -1;
    if (kernel_mutex_lock(&q->lock) < 0) {
        kernel_sem_post(&q->free_slots);
        return -1;
    }
    int32_t n = mqueue_slot_alloc(q);
    if (n < 0) {
        kernel_mutex_unlock(&q->lock);
        kernel_sem_post(&q->free_slots);
        return -1;
    }
    mqueue_slot *s = slot_header(q, n);
    s->index = n;
    s->priority = priority & 0xFF;
    s->length = length;
    memcpy(slot_data(q, n), data, (size_t)length);
    list_insert(q, s);
    q->attr.curmsgs++;
    kernel_mutex_unlock(&q->lock);
    wake_after_send(&open_file_table[e], o);
    return 0;
}

int32_t mqueue_receive(int16_t e, void *buf, int32_t length, uint32_t *priority) {
    mqueue_record *q = mqueue_of(e);
    if (!q || kernel_mutex_lock(&q->lock) < 0)
        return -1;
    mqueue_slot *s = q->head;
    if (!s || s->length > length || (s->length && !buf)) {
        kernel_mutex_unlock(&q->lock);
        return -1;
    }
    if (priority)
        *priority = s->priority;
    int32_t n = s->length;
    memcpy(buf, slot_data(q, s->index), (size_t)n);
    q->head = s->next;
    mqueue_slot_free(q, s->index);
    q->attr.curmsgs--;
    kernel_mutex_unlock(&q->lock);
    kernel_sem_post(&q->free_slots);
    return n;
}

// Makes the queue of attributes a: the record, or null (nothing kept) for attributes out of
// range or without memory.
static mqueue_record *queue_make(const mq_attr &a) {
    if (a.maxmsg < 1 || a.maxmsg > MQUEUE_MAX_MESSAGES || a.msgsize < 1)
        return nullptr;
    int64_t slot = ((int64_t)a.msgsize + 3) / 4 * 4;
    int64_t pool = (slot + 16) * a.maxmsg;
    if (pool > INT32_MAX)
        return nullptr;
    void *mem = kernel_malloc(sizeof(mqueue_record));
    uint8_t *p = (uint8_t *)kernel_malloc((size_t)pool);
    uint8_t *bits = (uint8_t *)kernel_malloc((size_t)(a.maxmsg / 8 + 1));
    if (!mem || !p || !bits) {
        kernel_free(bits);
        kernel_free(p);
        kernel_free(mem);
        return nullptr;
    }
    mqueue_record *q = new (mem) mqueue_record{};
    q->attr = a;
    q->attr.curmsgs = 0;
    q->slot_size = (int32_t)slot;
    q->bitmap_size = a.maxmsg / 8 + 1;
    q->pool_size = (int32_t)pool;
    q->pool = p;
    q->bitmap = bits;
    memset(bits, 0xFF, (size_t)q->bitmap_size);
    kernel_sem_init(&q->free_slots, 0, (unsigned)a.maxmsg);
    kernel_mutex_init(&q->lock, nullptr);
    return q;
}

// DEV_LINK on the owner e, its lower entry already linked: the queue in e's driver word. 0
// (also when e has its queue already), or -1 when the lower entry is no descriptor of this
// device, the record is missing or the queue cannot be made.
static int mqueue_link(int16_t e, intptr_t *args) {
    open_file &o = open_file_table[e];
    const open_file *lower = vfs_entry(o.lower_read >= 0 ? o.lower_read : o.lower_write);
    if (!lower || lower->dev != &dev_mqueue_desc)
        return -1;
    if (o.driver_word)
        return 0;
    const mq_attr *a = args ? (const mq_attr *)args[1] : nullptr;
    mqueue_record *q = a ? queue_make(*a) : nullptr;
    if (!q)
        return -1;
    o.driver_word = (uintptr_t)q;
    return 0;
}

static int dev_mqueue_load(int) { return 0; }
static int dev_mqueue_open(int16_t, uint32_t) { return 0; }
static int dev_mqueue_close(int16_t) { return 0; }

static int dev_mqueue_read_ready(int16_t e, open_file *) {
    const mqueue_record *q = mqueue_of(e);
    return q && q->head ? 0 : -1;
}

static int dev_mqueue_write_ready(int16_t, open_file *) { return 0; }

static int32_t dev_mqueue_read(int16_t e, void *buf, int32_t count) { return mqueue_receive(e, buf, count, nullptr); }

static int32_t dev_mqueue_write(int16_t e, const void *data, int32_t count) {
    return mqueue_send(e, data, count, 0, nullptr);
}

static int32_t dev_mqueue_seek(int16_t, int32_t, int) { return -1; }

static int dev_mqueue_ioctl(int16_t e, uint32_t request, intptr_t *args) {
    return request == DEV_LINK ? mqueue_link(e, args) : -1;
}

constexpr device_desc dev_mqueue_desc = [] {
    device_desc d{};
    d.name = "mqueue\0";
    d.kind = NODE_CHAR;
    d.load = dev_mqueue_load;
    d.open = dev_mqueue_open;
    d.close = dev_mqueue_close;
    d.read_ready = dev_mqueue_read_ready;
    d.write_ready = dev_mqueue_write_ready;
    d.read = dev_mqueue_read;
    d.write = dev_mqueue_write;
    d.seek = dev_mqueue_seek;
    d.ioctl = dev_mqueue_ioctl;
    return d;
}();

}  // namespace korvex
