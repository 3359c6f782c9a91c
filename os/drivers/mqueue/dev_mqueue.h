// dev_mqueue.h - the message-queue device: queues of fixed-size messages, highest priority
// first and in arrival order within a priority.
//
// A queue is made by DEV_LINK on one "/dev/mqueue" descriptor, the owner, with a second
// "/dev/mqueue" descriptor and the queue's attributes:
//
//     int owner = open("/dev/mqueue", OPEN_READ | OPEN_WRITE);
//     int q = open("/dev/mqueue", OPEN_READ | OPEN_WRITE);
//     mq_attr a = {0, 3, 10, 0};          // 3 messages of at most 10 bytes
//     ioctl(owner, DEV_LINK, q, &a);      // 0: the queue lives in the owner's entry
//
// The linked descriptor q then sends and receives: write stores one message of priority 0 (0,
// or -1 when it is too long, or the queue is full and q non-blocking), read takes the first
// message whole (its length, or -1 when the queue is empty or the buffer too short, the message
// then kept). A blocking read waits for a message, a blocking write for a free slot. More
// descriptors linked under the same owner share its queue (a second DEV_LINK on the owner adds
// one and changes nothing else). A queue holds 1 to 255 messages of at least one byte; it
// lives until the system restarts, whatever is closed.
//
// The extended forms of read and write, with priorities and a deadline, are mqueue_receive
// and mqueue_send. Both run in the caller's thread outside the kernel_lock; the queue's own
// mutex guards its slots, list and count, and a counting semaphore its free slots.
#pragma once
#include <cstdint>
#include "drivers/device.h"
#include "kernel/sync.h"

namespace korvex {

// The attribute record of DEV_LINK.
struct mq_attr {
    int32_t flags;    // kept, not used
    int32_t maxmsg;   // 1 to 255
    int32_t msgsize;  // bytes, at least 1
    int32_t curmsgs;  // ignored at creation; the queue's message count afterwards
};
static_assert(sizeof(mq_attr) == 16, "four words");

// The header after each slot's data in the pool.
struct mqueue_slot {
    int32_t index;
    uint32_t priority;  // low byte used
    int32_t length;
    mqueue_slot *next;  // the following message in receive order
};
static_assert(sizeof(mqueue_slot) == 16, "the slot header");

constexpr int32_t MQUEUE_MAX_MESSAGES = 255;  // the free-slot semaphore counts in 8 bits

// One queue, from the kernel heap.
struct mqueue_record {
    mq_attr attr;             // curmsgs: the messages held (lock)
    int32_t slot_size;        // msgsize rounded up to a multiple of 4
    int32_t bitmap_size;      // maxmsg / 8 + 1
    int32_t pool_size;        // (slot_size + 16) x maxmsg
    uint8_t *bitmap;          // one bit per slot, set = free (lock)
    uint8_t *pool;            // the slots, each data then its mqueue_slot (lock)
    mqueue_slot *head;        // the first message to receive, null when empty (lock)
    cyg_sem_t free_slots;     // counts free slots
    cyg_mutex_t lock;
};

extern const device_desc dev_mqueue_desc;

// The queue that descriptor entry e reaches through its owner, null when it has none.
mqueue_record *mqueue_of(int16_t e);

// Sends a message of length bytes with a priority (low byte), waiting for a free slot until
// the absolute wall-clock deadline (null: without limit; a non-blocking descriptor does not
// wait). 0, or -1: no queue, too long, or no slot (error 10 when the wait timed out or the
// queue is full, 27 when the wait was broken).
int32_t mqueue_send(int16_t e, const void *data, int32_t length, uint32_t priority,
                    const kernel_timespec *deadline);
// Takes the first message into buf: its length and, when priority is not null, its priority;
// -1 when the queue is empty or the message longer than length (the message kept).
int32_t mqueue_receive(int16_t e, void *buf, int32_t length, uint32_t *priority);

}  // namespace korvex
