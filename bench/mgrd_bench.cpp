// mgrd_bench - the toolkit's key-to-screen figure, run on mgrd: virtual time from a rotary
// switch byte queued in kb0 to the LCD refresh that shows the main screen of the new position,
// with mgrd itself running the screen loop (its event callback, the tick, the status bar, the
// sequencing's stand-in on the main screens). Printed beside the tick and the keypad's switch
// debounce (the time before a turned switch's byte is queued), which a user's turn adds.
// Run: build/bench/mgrd_bench [turns]
#include <cstdio>
#include <cstdlib>
#include "driver_boot_util.h"
#include "drivers/device.h"
#include "drivers/kb/dev_kb.h"
#include "drivers/lcd/dev_lcd.h"
#include "fs/vfs.h"
#include "gui/gui_loop.h"
#include "gui/gui_widget.h"
#include "kernel_harness.h"
#include "programs/initd/initd.h"
#include "programs/programs.h"
#include "rtos.h"
#include "test_temp_dir.h"
#include "ulib/syscalls.h"
#include "vfs_test_util.h"

namespace {

int s_turns = 100;
std::string s_state;
int32_t s_target = -1;                // the main screen awaited
uint64_t s_queued_ns, s_shown_ns;
uint64_t s_worst_ns, s_total_ns;
int s_samples;

// The LCD's row with every refresh noted: the first one that shows the awaited screen.
const korvex::device_desc *s_lcd;
korvex::device_desc s_noting_lcd;
int noting_ioctl(int16_t e, uint32_t request, intptr_t *args) {
    if (request == korvex::LCD_REFRESH && !s_shown_ns && korvex::gui_state.screen == s_target)
        s_shown_ns = cpu_now_ns();
    return s_lcd->ioctl(e, request, args);
}

void mgrd_process() {
    using namespace korvex;
    for (int fd = 0; fd < 3; fd++)
        korvex::close(fd);
    open("/dev/kb0", (int)(OPEN_READ | OPEN_NONBLOCK));
    open("/dev/lcd0", (int)OPEN_WRITE);
    char name[] = "mgrd";
    char *argv[] = {name, nullptr};
    mgrd_main(1, argv);
}

void measure() {
    using namespace korvex;
    initd_display_setup();
    s_lcd = device_table[DEV_LCD0];
    s_noting_lcd = *s_lcd;
    s_noting_lcd.ioctl = noting_ioctl;
    device_table[DEV_LCD0] = &s_noting_lcd;
    kernel_harness_process(mgrd_process, HARNESS_PRIORITY, 1);
    cyg_thread_delay(6000);  // its start: the identification gives up after 2 s
    int keys = open("/dev/kb0", (int)OPEN_WRITE);
    const struct {
        uint16_t position;
        int32_t screen;
    } turns[] = {{3, 11}, {5, 21}, {2, 3}, {8, 37}};
    for (int i = 0; i < s_turns; i++) {
        cyg_thread_delay(200 + (uint32_t)i % 10);  // every phase of the tick in turn
        auto &t = turns[i % 4];
        uint16_t code = (uint16_t)(t.position << 8);
        s_target = t.screen;
        s_shown_ns = 0;
        s_queued_ns = cpu_now_ns();
        ioctl(keys, (int)KB_INJECT, &code);
        cyg_thread_delay(300);
        if (!s_shown_ns)
            continue;  // not shown: counted out below
        uint64_t ns = s_shown_ns - s_queued_ns;
        s_worst_ns = ns > s_worst_ns ? ns : s_worst_ns;
        s_total_ns += ns;
        s_samples++;
    }
    korvex::close(keys);
    cpu_stop();
}

void nodes() {
    korvex::vfs_mkdir("/dev/fb", 0);
    for (int n = 0; n < korvex::DEVICE_COUNT; n++)
        korvex::driver_node(n);
    korvex::vfs_mkdir("/etc", 0);
    korvex::vfs_mkdir("/var", 0);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1)
        s_turns = atoi(argv[1]);
    test_temp_dir dir("mgrd_bench");
    s_state = dir.path;
    korvex::vfs_rows rows;
    korvex::kernel_harness_run([] {
        korvex::driver_boot(s_state, nodes);
        measure();
    });
    double tick_ms = korvex::GUI_TICK_US / 1000.0;
    double debounce_ms = korvex::KB_DEBOUNCE_SWITCH * korvex::KB_SCAN_TICKS;
    printf("switch byte queued to the refresh showing its main screen, mgrd running the loop\n");
    printf("(virtual time, %d of %d turns seen)\n", s_samples, s_turns);
    printf("  worst %8.3f ms   mean %8.3f ms   (the tick %.1f ms, the switch debounce %.1f ms)\n",
           s_worst_ns / 1e6, s_samples ? s_total_ns / 1e6 / s_samples : 0.0, tick_ms, debounce_ms);
    return 0;
}
