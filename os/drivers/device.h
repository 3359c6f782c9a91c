// device.h - the device table and the contract between the kernel and every driver.
//
// A device is one device_desc: its name (a driver name may follow the name's NUL), the node
// kind of its nodes and nine operations. The start-up loads each row and makes its node; the
// VFS calls open and close; the direct device path calls read, write, seek and ioctl in the
// caller's thread without the kernel_lock; select asks the two ready operations. An empty slot
// means the operation does not exist.
//
// Per-open state lives in the open_file entry whose index every operation gets first: the
// driver word, the position, the flags, the reader and writer tasks (drivers wake them through
// their wait semaphores), the links of a stack and the two entry locks.
//
// Interrupts are split: the service routine masks its vector, does the hardware work,
// acknowledges and asks for its deferred routine; the deferred routine posts the waiting
// task's wait semaphore and unmasks the vector. Service routines make no other platform call.
#pragma once
#include <cstdarg>
#include <cstdint>
#include "fs/vfs.h"
#include "kernel/image_config.h"
#include "rtos.h"

namespace korvex {

struct device_desc {
    // The name, then after its NUL the driver name, empty when there is none: every row's
    // literal ends in an explicit "\0" ("null\0", "hda\0cpufs").
    const char *name;
    uint32_t kind;     // NODE_BLOCK or NODE_CHAR: how the kernel treats its descriptors
    int (*load)(int letter);                           // hd rows get their drive letter
    int (*open)(int16_t e, uint32_t flags);            // negative refuses the open
    int (*close)(int16_t e);                           // on every close of the entry
    int (*read_ready)(int16_t e, open_file *table);    // 0: a read delivers at once
    int (*write_ready)(int16_t e, open_file *table);   // 0: no output pending
    int32_t (*read)(int16_t e, void *buf, int32_t count);
    int32_t (*write)(int16_t e, const void *buf, int32_t count);
    int32_t (*seek)(int16_t e, int32_t offset, int whence);
    int (*ioctl)(int16_t e, uint32_t request, intptr_t *args);
    const void *extra;  // extra operations: empty in every row of this system
};

// korvex-app has 31 devices. korvex-boot has the same list without ttys2 (the third serial line
// gets no node there), so its rows after ttys2 are one number lower and it has 30.
constexpr int DEVICE_COUNT = IMAGE_BOOT ? 30 : 31;
// The rows by device number; a row whose driver is not part of this build is null. (An array
// held in a record, so that each image's rows are put together at build time.)
extern const device_desc *(&device_table)[DEVICE_COUNT];

// Device numbers; DEV_TTYS2 is -1 (no row) in korvex-boot.
constexpr int DEV_AFTER_TTYS2 = IMAGE_BOOT ? 14 : 15;  // the number of the row after ttys2
constexpr int DEV_NULL = 0, DEV_PROC = 1, DEV_HDA = 2, DEV_FIFO = 3, DEV_TTY0 = 4, DEV_FB = 5,
              DEV_HEAD = 6, DEV_MQUEUE = 7, DEV_CPU = 8, DEV_RTT0 = 9, DEV_BOARD = 10,
              DEV_LCD0 = 11, DEV_TTYS0 = 12, DEV_TTYS1 = 13, DEV_TTYS2 = IMAGE_BOOT ? -1 : 14,
              DEV_R8C = DEV_AFTER_TTYS2, DEV_TTYDBGU = DEV_AFTER_TTYS2 + 1,
              DEV_I2C0 = DEV_AFTER_TTYS2 + 2, DEV_HDE_B = DEV_AFTER_TTYS2 + 3,
              DEV_HDE_C = DEV_AFTER_TTYS2 + 4, DEV_HDE_D = DEV_AFTER_TTYS2 + 5,
              DEV_HD_EEPROM = DEV_AFTER_TTYS2 + 6, DEV_HDE_F = DEV_AFTER_TTYS2 + 7,
              DEV_MCI = DEV_AFTER_TTYS2 + 8, DEV_SD = DEV_AFTER_TTYS2 + 9,
              DEV_MEM = DEV_AFTER_TTYS2 + 10, DEV_SLIP = DEV_AFTER_TTYS2 + 11,
              DEV_KB0 = DEV_AFTER_TTYS2 + 12, DEV_GPIO = DEV_AFTER_TTYS2 + 13,
              DEV_PWR0 = DEV_AFTER_TTYS2 + 14, DEV_RAM = DEV_AFTER_TTYS2 + 15;
static_assert(DEV_RAM == DEVICE_COUNT - 1, "ram is the last row");

// The device of table row n, null for an empty row or a number outside the table.
const device_desc *device_get(int32_t n);
// The driver name that follows a device name's NUL ("" when none).
const char *device_driver_name(const device_desc *d);

// Generic control requests, reserved in every driver's request space.
constexpr uint32_t DEV_KEY_STATE = 0x8001;  // {int*}: the key state for the boot file
constexpr uint32_t DEV_LINK = 0x8002;       // {lower descriptor, ...}: stack a lower device
constexpr uint32_t DEV_UNLINK = 0x8003;     // undo the link
constexpr uint32_t DEV_NONBLOCK = 0x8004;   // {int*}: set or clear OPEN_NONBLOCK

// The argument words a driver's ioctl receives: the words the caller gave after the request,
// in order. No request takes more than three ({start, size, buffer} of the memory device).
constexpr int DEV_IOCTL_WORDS = 4;
// Takes the argument words of a variadic control call (ioctl, vfs_ioctl) one by one with
// va_arg, into words[DEV_IOCTL_WORDS]: the same block on every target, whatever its calling
// convention. All of them are taken, given or not; a driver reads only its request's.
void dev_ioctl_words(intptr_t *words, va_list ap);

// ---------------------------------------------------------------- driver alarms
// A periodic alarm on the real-time clock; its callback runs in the deferred (clock) context
// and may post task semaphores and enable or disable its own alarm.
struct driver_alarm {
    cyg_handle_t handle;
    cyg_alarm alarm;
};
struct driver_alarm_setup {
    uint32_t period;  // 1 ms ticks
    cyg_alarm_t *callback;
    uint32_t data;    // handed to the callback
};

// Creates the alarm disabled, first trigger now and the set-up's period as interval. 0, or -1
// for a null pointer.
int dev_alarm_create(driver_alarm *a, const driver_alarm_setup *setup);
int dev_alarm_enable(driver_alarm *a);   // 0, or -1 for null
int dev_alarm_disable(driver_alarm *a);  // 0, or -1 for null

// ---------------------------------------------------------------- interrupts
constexpr uint32_t AIC_ICCR = 0xFFFFF128;  // interrupt clear command register
constexpr uint32_t DEV_ISR_DONE = 3;       // a service routine's answer: handled, run the DSR

struct dev_interrupt {
    cyg_handle_t handle;
    cyg_interrupt object;
};
// Sets up a driver's interrupt: creates and attaches the object; an external line (IRQ0-2) is
// configured edge-triggered on the rising level; any request still pending is cleared in the
// AIC and the vector unmasked. 0, or -1 for a null record.
int dev_interrupt_setup(dev_interrupt *irq, cyg_vector_t vector, cyg_priority_t priority,
                        cyg_addrword_t data, cyg_ISR_t *isr, cyg_DSR_t *dsr, bool external);

// Wakes the task through its wait semaphore; nothing for a null task. For deferred routines,
// alarm callbacks and tasks (never a service routine).
void dev_wake(kernel_task *t);

// A device stacked over a lower entry (slip, r8c) takes that entry's read or write lock for one
// transfer, as the direct device path does for its own entry, so a signal is held back while
// the lock is held. 0, or -1 when the wait was broken.
int dev_lower_claim(int16_t lower, bool read);
void dev_lower_release(int16_t lower, bool read);

}  // namespace korvex
