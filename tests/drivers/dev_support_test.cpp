// What every driver uses: periodic alarms, the interrupt set-up and the split of service and
// deferred routines, and the device table's rows.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "board_internal.h"
#include "dev_test_util.h"
#include "drivers/device.h"
#include "kernel/errors.h"
#include "kernel/sync.h"
#include "kernel_harness.h"
#include "ulib/pthread.h"

namespace korvex {
namespace {

// Covers the support shared by drivers: periodic driver alarms, interrupt set-up with a service
// routine and a deferred routine, the device table's rows and driver names, and the errors an open
// gets from an empty row or a refusing driver. The alarm and interrupt callbacks write into
// file-level globals, which the tests reset before dev_run and check inside or after it. Null
// arguments to the alarm and interrupt calls are expected to return -1.
struct support_test : device_fixture {};

driver_alarm s_alarm;
// Filled by alarm_callback and compared after dev_run returns.
std::vector<uint32_t> s_calls;  // "tick" of each callback
uint32_t s_data;

void alarm_callback(cyg_handle_t, cyg_addrword_t data) {
    s_calls.push_back(now());
    s_data = (uint32_t)data;
}

TEST_F(support_test, an_alarm_runs_every_period_only_while_enabled) {
    s_calls.clear();
    dev_run([] {
        // Period 10 ticks, callback, and 42 as the data word handed back to the callback.
        driver_alarm_setup setup{10, alarm_callback, 42};
        EXPECT_EQ(dev_alarm_create(nullptr, &setup), -1);
        EXPECT_EQ(dev_alarm_create(&s_alarm, nullptr), -1);
        EXPECT_EQ(dev_alarm_enable(nullptr), -1);
        EXPECT_EQ(dev_alarm_disable(nullptr), -1);
        ASSERT_EQ(dev_alarm_create(&s_alarm, &setup), 0);
        // Created at tick 0 but not yet enabled, so 53 ticks pass with no callback.
        cyg_thread_delay(53);
        EXPECT_TRUE(s_calls.empty()) << "a new alarm waits for its enable";
        ASSERT_EQ(dev_alarm_enable(&s_alarm), 0);
        // Enabled at tick 53 and disabled at 85: the expected calls at 60, 70 and 80 keep the
        // period counted from creation, not from the enable.
        cyg_thread_delay(32);
        ASSERT_EQ(dev_alarm_disable(&s_alarm), 0);
        // The 100 ticks after disable must add no calls.
        cyg_thread_delay(100);
    });
    std::vector<uint32_t> want{60, 70, 80};
    EXPECT_EQ(s_calls, want);
    EXPECT_EQ(s_data, 42u);
}

constexpr cyg_vector_t TEST_VECTOR = 19;
dev_interrupt s_irq;
int s_isr_runs;
bool s_masked_in_isr, s_masked_in_dsr;

cyg_uint32 test_isr(cyg_vector_t v, cyg_addrword_t) {
    s_isr_runs++;
    // Masks its own vector and records that the mask bit is set before acknowledging.
    cyg_interrupt_mask(v);
    s_masked_in_isr = cpu_irq_mask_bits() & (1u << v);
    cyg_interrupt_acknowledge(v);
    // The test's wake-up shows the deferred routine still runs after this return value.
    return DEV_ISR_DONE;
}

void test_dsr(cyg_vector_t v, cyg_uint32, cyg_addrword_t data) {
    // Records that the vector is still masked when the deferred routine starts, then wakes the
    // task passed as data and unmasks.
    s_masked_in_dsr = cpu_irq_mask_bits() & (1u << v);
    dev_wake((kernel_task *)data);
    cyg_interrupt_unmask(v);
}

TEST_F(support_test, an_interrupt_is_serviced_masked_and_its_deferred_routine_wakes_the_task) {
    s_isr_runs = 0;
    dev_run([] {
        ASSERT_EQ(aic_attach(), 0);
        kernel_task *me = kernel_current_task();
        EXPECT_EQ(dev_interrupt_setup(nullptr, TEST_VECTOR, 3, 0, test_isr, test_dsr, false), -1);
        // The current task is the data word, so test_dsr wakes this task.
        ASSERT_EQ(dev_interrupt_setup(&s_irq, TEST_VECTOR, 3, (cyg_addrword_t)me, test_isr, test_dsr, false), 0);
        EXPECT_EQ(cpu_irq_mask_bits() & (1u << TEST_VECTOR), 0u) << "unmasked once set up";
        static pthread_attr_t attr{HARNESS_PRIORITY, 8192, TASK_KIND_USER, nullptr, nullptr};
        pthread_t h;
        ASSERT_EQ(pthread_create(&h, &attr, [](void *) -> void * {
            cyg_thread_delay(5);
            cpu_raise_irq(TEST_VECTOR);
            return nullptr;
        }, nullptr), 0);
        // Sleeps until test_dsr's dev_wake; the helper raises the interrupt at tick 5.
        ASSERT_EQ(kernel_sem_wait(&me->wait_sem), 0);
        EXPECT_EQ(now(), 5u);
        EXPECT_EQ(s_isr_runs, 1);
        EXPECT_TRUE(s_masked_in_isr);
        EXPECT_TRUE(s_masked_in_dsr);
        EXPECT_EQ(cpu_irq_mask_bits() & (1u << TEST_VECTOR), 0u) << "the deferred routine unmasked it";
    });
}

TEST(device_table, has_31_rows_with_the_names_kinds_and_operations_of_the_built_devices) {
    EXPECT_EQ(DEVICE_COUNT, 31);
    struct {
        int row;
        const char *name;
        uint32_t kind;
        bool ready_ops, ioctl;
    } rows[] = {{DEV_NULL, "null", NODE_CHAR, true, true},
                {DEV_PROC, "proc", NODE_BLOCK, false, true},
                {DEV_FIFO, "fifo", NODE_CHAR, true, false},
                {DEV_HEAD, "head", NODE_CHAR, true, true}};
    for (auto &r : rows) {
        const device_desc *d = device_get(r.row);
        ASSERT_NE(d, nullptr) << r.name;
        EXPECT_STREQ(d->name, r.name);
        // These names carry no second part after a NUL, so the driver name is empty.
        EXPECT_STREQ(device_driver_name(d), "");
        EXPECT_EQ(d->kind, r.kind) << r.name;
        // Every listed row must have the six basic operations; only the ready and ioctl operations
        // vary by row.
        EXPECT_TRUE(d->load && d->open && d->close && d->read && d->write && d->seek) << r.name;
        EXPECT_EQ(d->read_ready != nullptr && d->write_ready != nullptr, r.ready_ops) << r.name;
        EXPECT_EQ(d->ioctl != nullptr, r.ioctl) << r.name;
        EXPECT_EQ(d->extra, nullptr) << r.name;
    }
    // Rows below 0 and at DEVICE_COUNT or beyond give null.
    EXPECT_EQ(device_get(-1), nullptr);
    EXPECT_EQ(device_get(DEVICE_COUNT), nullptr);
    device_desc hda{};
    // The driver name is the string after the first NUL of name, here "cpufs".
    hda.name = "hda\0cpufs";
    EXPECT_STREQ(device_driver_name(&hda), "cpufs");
}

TEST_F(support_test, a_node_of_an_empty_row_fails_its_open_with_43_and_a_refusing_driver_with_29) {
    dev_run([] {
        // Saved so the row can be put back before the rest of the test.
        const device_desc *kept = device_table[DEV_KB0];  // the row emptied for this test
        device_table[DEV_KB0] = nullptr;
        // The node points at the row now empty, so its open fails with ERR_NODEV.
        ASSERT_EQ(vfs_mknod("/dev/empty", NODE_CHAR, DEV_KB0), 0);
        err_clear();
        EXPECT_EQ(dopen("/dev/empty", OPEN_READ), -1);
        EXPECT_EQ(err(), ERR_NODEV);
        device_table[DEV_KB0] = kept;
        // One open plus nine in the loop: ten entries opened for writing on the fifo.
        int r = dopen("/dev/fifo", OPEN_WRITE), w;
        for (int i = 1; i < 10; i++)  // every record half open for writing: the next refuses
            w = dopen("/dev/fifo", OPEN_WRITE);
        (void)r;
        (void)w;
        err_clear();
        // The eleventh write open is refused with ERR_IO.
        EXPECT_EQ(dopen("/dev/fifo", OPEN_WRITE), -1);
        EXPECT_EQ(err(), ERR_IO);
        int used = 0;
        // Counts entries still referenced; exactly ten shows the refused open left no entry
        // behind.
        for (const open_file &e : open_file_table)
            used += e.refs != 0;
        EXPECT_EQ(used, 10) << "the refused entries went back";
    });
}

}  // namespace
}  // namespace korvex
