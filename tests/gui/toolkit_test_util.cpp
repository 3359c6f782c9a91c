// toolkit_test_util.cpp - the screen loop in a process of its own, and the display for direct
// calls.
#include "toolkit_test_util.h"
#include "drivers/lcd/dev_lcd.h"
#include "drivers/mem/dev_mem.h"
#include "fs/vfs.h"
#include "kernel_harness.h"
#include "nanox/sovak_screen_fb.h"
#include "rtos.h"
#include "ulib/syscalls.h"

namespace korvex {

// Appended by the loop process's callback, and read by the test process after its waits.
std::vector<tk_event> tk_events;
std::vector<tk_call> tk_calls;
gui_ctx tk_ctx;
// Stays TK_RUNNING until gui_run returns in the loop process.
int tk_loop_result = TK_RUNNING;
int tk_pipe_write = -1;
int tk_mem_fd = -1;
void (*tk_hook)(gui_ctx *, const tk_event &);
struct gui_screen tk_screens[GUI_SCREEN_COUNT];

// Copied by tk_start_loop before the loop process starts, and read by that process.
static tk_loop_options s_options;
// Memory behind the watched zone, the same 16 bytes the loop test's hook reads back.
static uint8_t s_mem_zone[16];

// The current time, truncated to 32 bits.
uint32_t tk_now() { return (uint32_t)cyg_current_time(); }

void tk_wait(uint32_t ms) { cyg_thread_delay(ms); }

// Null when the LCD query fails; callers guard against that or refresh first.
static uint8_t *tk_displayed() {
    uint8_t *frame = nullptr;
    ioctl(1, (int)LCD_GET_FRAME, &frame);
    return frame;
}

static int tk_record(gui_ctx *ctx, uint8_t key, uint32_t flags, uint32_t count) {
    uint8_t *displayed = tk_displayed();
    // The displayed frame's first pixel, read before this callback marks the drawing frame, shows
    // the mark left by the event before it.
    tk_event e{key, flags, count, displayed ? displayed[0] : (uint8_t)0, tk_now()};
    tk_events.push_back(e);
    if (uint8_t *drawing = sovak_screen_fb.addr)
        drawing[0] = (uint8_t)tk_events.size();  // shown once the loop has refreshed
    if (tk_hook)
        tk_hook(ctx, e);
    if (s_options.dispatch)
        gui_dispatch(ctx, key, flags, count);
    return 0;
}

// Descriptors 0 (kb0) and 1 (lcd0) of the calling process, the engine open and the frame
// flipped, so that the engine draws into the drawing frame.
static void tk_display_descriptors() {
    // Closing 0 to 2 first lets the opens below take the lowest free descriptors in order, which
    // the asserts check.
    for (int fd = 0; fd < 3; fd++)
        close(fd);
    ASSERT_EQ(open("/dev/kb0", (int)(OPEN_READ | OPEN_NONBLOCK)), 0);
    ASSERT_EQ(open("/dev/lcd0", (int)OPEN_WRITE), 1);
    ASSERT_EQ(open("/mnt/err", (int)(OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC)), 2);
    gui_init_graphics();
    ASSERT_TRUE(gui_gfx.initialised);
    // The frame flip that makes what the engine draws show at the next refresh.
    ASSERT_EQ(ioctl(1, (int)LCD_CLEAR), 0);
}

static void tk_loop_process() {
    tk_display_descriptors();
    // tk_record is the event callback; no input descriptor unless the pipe option is set.
    gui_start_params params{tk_record, mgr_key_table, -1};
    if (s_options.input_pipe) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        params.input_fd = fds[0];
        tk_pipe_write = fds[1];
    }
    // gui_init resets the watched set, so the memory descriptor is added only after it.
    gui_init(&tk_ctx, &params);
    if (s_options.watch_mem) {
        tk_mem_fd = open("/dev/mem", (int)(OPEN_READ | OPEN_WRITE | OPEN_NONBLOCK));
        ASSERT_GE(tk_mem_fd, 0);
        // Backs the zone with s_mem_zone and then asks for readiness on writes to it.
        ASSERT_EQ(ioctl(tk_mem_fd, (int)MEM_DEFINE_ZONE, TK_MEM_ZONE, (int)sizeof s_mem_zone, s_mem_zone), 0);
        ASSERT_EQ(ioctl(tk_mem_fd, (int)MEM_WATCH, TK_MEM_ZONE), 0);
        ASSERT_EQ(gui_watch_fd(&tk_ctx, tk_mem_fd), 0);
    }
    // Installs the test's table, then opens the requested screen.
    if (s_options.screen >= 0) {
        gui_install_screens(tk_screens);
        gui_switch_screen(&tk_ctx, s_options.screen);
    }
    tk_loop_result = gui_run(&tk_ctx);
}

void tk_start_loop(const tk_loop_options &o) {
    s_options = o;
    tk_events.clear();
    tk_calls.clear();
    tk_loop_result = TK_RUNNING;
    // Runs tk_loop_process in a new process; a positive result means it started.
    ASSERT_GT(kernel_harness_process(tk_loop_process, HARNESS_PRIORITY, 1), 0);
    tk_wait(1);  // the loop process sets itself up and waits
}

// Matches any flag bit in mask, unlike first_of's exact match.
std::vector<tk_event> tk_events_of(uint32_t mask, size_t from) {
    std::vector<tk_event> out;
    for (size_t i = from; i < tk_events.size(); i++)
        if (tk_events[i].flags & mask)
            out.push_back(tk_events[i]);
    return out;
}

void tk_open_display() {
    gui_streams_open();
    tk_display_descriptors();
    tk_calls.clear();
}

gui_probe_picture tk_shot() {
    // Refreshes first, so the capture shows the latest drawing.
    ioctl(1, (int)LCD_REFRESH);
    return gui_screen();
}

uint8_t tk_pixel(int x, int y) {
    ioctl(1, (int)LCD_REFRESH);
    // The displayed frame is indexed row-major: y * GUI_SCREEN_WIDTH + x.
    return tk_displayed()[y * GUI_SCREEN_WIDTH + x];
}

// The box includes both corners, and a palette byte of 0 counts as black.
static int tk_count_black(int x1, int y1, int x2, int y2) {
    ioctl(1, (int)LCD_REFRESH);
    const uint8_t *f = tk_displayed();
    int n = 0;
    for (int y = y1; y <= y2; y++)
        for (int x = x1; x <= x2; x++)
            n += f[y * GUI_SCREEN_WIDTH + x] == 0;
    return n;
}

bool tk_any_black(int x1, int y1, int x2, int y2) { return tk_count_black(x1, y1, x2, y2) > 0; }

bool tk_all_black(int x1, int y1, int x2, int y2) {
    // The area is inclusive: (0,0) to (2,1) is 3 * 2 = 6 pixels.
    return tk_count_black(x1, y1, x2, y2) == (x2 - x1 + 1) * (y2 - y1 + 1);
}

int tk_handler(gui_ctx *, int32_t code, uint8_t kb, uint32_t flags, uint32_t count) {
    // Records the screen current at call time along with the handler's arguments.
    tk_calls.push_back({gui_state.screen, code, kb, flags, count});
    return 0;
}

void tk_screen(int32_t n, gui_widget *const *list, uint32_t count, gui_handler *h) {
    tk_screens[n] = {count, list, h};
    // Reinstalled after each row is written, so the filled table is the one in use.
    gui_install_screens(tk_screens);
}

}  // namespace korvex
