// dev_support.cpp - what every driver uses: periodic alarms, interrupt set-up, waking tasks,
// the argument words of control requests.
//
// Alarms run their callback in the platform's deferred (clock) context every period once
// enabled. An interrupt is set up so that nothing pending from before fires at once: created,
// attached, (for an external line) configured, cleared in the AIC, then unmasked.
#include "drivers/device.h"
#include "bus.h"
#include "kernel/sync.h"
#include "kernel/task.h"

namespace korvex {

// The words past those a caller gave are whatever its stack holds there: read, never used.
// The sanitizer build marks parts of a caller's frame unreadable, so it does not watch here.
__attribute__((no_sanitize_address)) void dev_ioctl_words(intptr_t *words, va_list ap) {
    for (int i = 0; i < DEV_IOCTL_WORDS; i++)
        words[i] = va_arg(ap, intptr_t);
}

int dev_alarm_create(driver_alarm *a, const driver_alarm_setup *setup) {
    if (!a || !setup)
        return -1;
    cyg_handle_t counter;
    cyg_clock_to_counter(cyg_real_time_clock(), &counter);
    cyg_alarm_create(counter, setup->callback, setup->data, &a->handle, &a->alarm);
    cyg_alarm_initialize(a->handle, cyg_current_time(), setup->period);
    cyg_alarm_disable(a->handle);
    return 0;
}

int dev_alarm_enable(driver_alarm *a) {
    if (!a)
        return -1;
    cyg_alarm_enable(a->handle);
    return 0;
}

int dev_alarm_disable(driver_alarm *a) {
    if (!a)
        return -1;
    cyg_alarm_disable(a->handle);
    return 0;
}

int dev_interrupt_setup(dev_interrupt *irq, cyg_vector_t vector, cyg_priority_t priority,
                        cyg_addrword_t data, cyg_ISR_t *isr, cyg_DSR_t *dsr, bool external) {
    if (!irq)
        return -1;
    cyg_interrupt_create(vector, priority, data, isr, dsr, &irq->handle, &irq->object);
    cyg_interrupt_attach(irq->handle);
    if (external)
        cyg_interrupt_configure(vector, false, true);  // edge, rising
    if (vector < CPU_VECTORS)  // a platform sub-vector has no AIC source of its own
        hw_write32(AIC_ICCR, 1u << vector);
    cyg_interrupt_unmask(vector);
    return 0;
}

void dev_wake(kernel_task *t) {
    if (t)
        kernel_sem_post(&t->wait_sem);
}

int dev_lower_claim(int16_t lower, bool read) {
    open_file &l = open_file_table[lower];
    if (kernel_sem_wait(read ? &l.read_lock : &l.write_lock) < 0)
        return -1;
    if (kernel_task *t = read ? l.reader : l.writer)
        t->held_entry = lower;
    return 0;
}

void dev_lower_release(int16_t lower, bool read) {
    open_file &l = open_file_table[lower];
    if (kernel_task *t = read ? l.reader : l.writer)
        t->held_entry = -1;
    kernel_sem_post(read ? &l.read_lock : &l.write_lock);
}

}  // namespace korvex
