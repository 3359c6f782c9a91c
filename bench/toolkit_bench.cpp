// toolkit_bench - what the screen toolkit costs the user's eye:
//  1. virtual time from a key byte queued in kb0 to the LCD refresh that shows what its
//     callback drew, over bytes queued at every millisecond of the 10 ms tick; printed beside
//     the tick and the keypad's debounce (the time before a pressed key's byte is queued);
//  2. host CPU time of one dispatch of a released arrow key on a screen (the focused edit
//     field takes it and is repainted, the handler runs) and the LCD refresh after it, beside
//     a full-screen redraw of the same screen (gui_repaint_screen); best of interleaved
//     batches (bench_timer.h).
// Run: build/bench/toolkit_bench [dispatches]
#include <cstdio>
#include <cstdlib>
#include "bench_timer.h"
#include "driver_boot_util.h"
#include "drivers/device.h"
#include "drivers/kb/dev_kb.h"
#include "drivers/lcd/dev_lcd.h"
#include "fs/vfs.h"
#include "gui/gui_screen.h"
#include "gui/sbar_areas.h"
#include "kernel_harness.h"
#include "programs/initd/initd.h"
#include "rtos.h"
#include "test_temp_dir.h"
#include "ulib/syscalls.h"
#include "vfs_test_util.h"

namespace {

constexpr int KEY_OK = 8;  // the keypad's key number of OK
constexpr uint64_t NS_PER_MS = 1000000;

int s_rounds = 2000;
std::string s_state;
uint64_t s_queued_ns, s_shown_ns;       // the byte queued; its callback's refresh
uint64_t s_worst_ns, s_total_ns;
int s_samples;
double s_dispatch_ns = 1e30, s_redraw_ns = 1e30;
korvex::gui_ctx s_ctx;

// The loop's callback: a press draws a mark; the loop refreshes the LCD straight after.
int on_event(korvex::gui_ctx *, uint8_t, uint32_t flags, uint32_t count) {
    if (flags == korvex::GUI_EV_PRESS && count == 0) {
        korvex::gui_fill_black(0, 0, 3, 3);
        s_shown_ns = cpu_now_ns();
    }
    return 0;
}

void loop_process() {
    using namespace korvex;
    for (int fd = 0; fd < 3; fd++)
        korvex::close(fd);
    open("/dev/kb0", (int)(OPEN_READ | OPEN_NONBLOCK));
    open("/dev/lcd0", (int)OPEN_WRITE);
    gui_init_graphics();
    ioctl(1, (int)LCD_CLEAR);
    gui_start_params p{on_event, mgr_key_table, -1};
    gui_init(&s_ctx, &p);
    gui_run(&s_ctx);
}

// Bytes queued at each millisecond of the tick, one press and its release a time.
void measure_latency() {
    using namespace korvex;
    kernel_harness_process(loop_process, HARNESS_PRIORITY, 1);
    cyg_thread_delay(20);
    int keys = open("/dev/kb0", (int)OPEN_WRITE);  // not a reader: the loop keeps the key device
    for (int offset = 0; offset < 100; offset++) {
        cyg_thread_delay(7 + (uint32_t)offset % 10);  // every phase of the tick in turn
        uint16_t press = KEY_OK;
        s_shown_ns = 0;
        s_queued_ns = cpu_now_ns();
        ioctl(keys, (int)KB_INJECT, &press);
        cyg_thread_delay(30);
        if (!s_shown_ns)
            continue;  // not seen: counted out below
        uint64_t ns = s_shown_ns - s_queued_ns;
        s_worst_ns = ns > s_worst_ns ? ns : s_worst_ns;
        s_total_ns += ns;
        s_samples++;
    }
    korvex::close(keys);
}

int bench_screen(korvex::gui_ctx *, int32_t, uint8_t, uint32_t, uint32_t) { return 0; }

char s_digits[8] = "230.5";
korvex::gui_edit_field s_field = {{3, korvex::gui_widget_type::edit, 120, 100}, 1, 5, 0, s_digits,
                                  sizeof s_digits, "Arial_Digit_32"};
char s_title[24] = "dispatch benchmark";
korvex::gui_label s_label = {{4, korvex::gui_widget_type::label, 40, 40}, s_title, sizeof s_title,
                             "Arial_6x12", nullptr, 0};
korvex::gui_widget *const s_list[] = {&korvex::sbar_area_top.head, &korvex::sbar_area_bottom.head,
                                      &s_label.head, &s_field.head};

void measure_dispatch() {
    using namespace korvex;
    static gui_screen table[GUI_SCREEN_COUNT];
    table[5] = {4, s_list, bench_screen};
    gui_install_screens(table);
    gui_ctx ctx{};
    gui_switch_screen(&ctx, 5);
    int batch = s_rounds / BENCH_BATCHES > 0 ? s_rounds / BENCH_BATCHES : 1;
    for (int b = 0; b < BENCH_BATCHES; b++) {
        uint64_t t0 = bench_now_ns();
        for (int i = 0; i < batch; i++) {
            gui_dispatch(&ctx, KB_UP, GUI_EV_RELEASE, 1);
            ioctl(1, (int)LCD_REFRESH);
        }
        bench_keep_best(&s_dispatch_ns, (double)(bench_now_ns() - t0) / batch);
        t0 = bench_now_ns();
        for (int i = 0; i < batch; i++)
            gui_repaint_screen(&ctx);
        bench_keep_best(&s_redraw_ns, (double)(bench_now_ns() - t0) / batch);
    }
}

void measure() {
    using namespace korvex;
    initd_display_setup();
    measure_latency();
    for (int fd = 0; fd < 3; fd++)
        korvex::close(fd);
    open("/dev/lcd0", (int)OPEN_WRITE);  // 0
    open("/dev/lcd0", (int)OPEN_WRITE);  // 1: where the screens refresh the LCD
    measure_dispatch();
    cpu_stop();
}

void nodes() {
    korvex::vfs_mkdir("/dev/fb", 0);
    for (int n = 0; n < korvex::DEVICE_COUNT; n++)
        korvex::driver_node(n);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1)
        s_rounds = atoi(argv[1]);
    test_temp_dir dir("toolkit_bench");
    s_state = dir.path;
    korvex::vfs_rows rows;
    korvex::kernel_harness_run([] {
        korvex::driver_boot(s_state, nodes);
        measure();
    });
    double tick_ms = korvex::GUI_TICK_US / 1000.0;
    double debounce_ms = korvex::KB_DEBOUNCE_KEY * korvex::KB_SCAN_TICKS;
    printf("key byte queued to the refresh showing it (virtual time, %d of 100 bytes seen)\n", s_samples);
    printf("  worst %8.3f ms   mean %8.3f ms   (the tick %.1f ms, the debounce %.1f ms)\n",
           s_worst_ns / 1e6, s_samples ? s_total_ns / 1e6 / s_samples : 0.0, tick_ms, debounce_ms);
    printf("one dispatch of a released arrow with its repaint and refresh  %8.1f us\n", s_dispatch_ns / 1000);
    printf("full-screen redraw of the same screen (gui_repaint_screen)     %8.1f us  (dispatch = %.2f x)\n",
           s_redraw_ns / 1000, s_dispatch_ns / s_redraw_ns);
    printf("(host thread CPU time, best of %d batches each)\n", BENCH_BATCHES);
    printf("%s\n", s_samples == 100 && s_worst_ns <= korvex::GUI_TICK_US * 1000ull
                       ? "every byte shown within one tick"
                       : "NOT every byte shown within one tick");
    return 0;
}
