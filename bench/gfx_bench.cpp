// gfx_bench - what one full-screen redraw costs through the graphics layer, the engine and the
// LCD screen driver: the window cleared, 20 lines of text in the 16-pixel font, and a 320 x 240
// in-memory picture put in with fb_sovak_drawimage; printed beside a memset and a memcpy of the
// 76,800-byte frame measured in the same run (the least any redraw of the whole frame costs).
// Both in host thread CPU time, best of interleaved batches (bench_timer.h).
// Run: build/bench/gfx_bench [redraws]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "bench_timer.h"
#include "drivers/device.h"
#include "driver_boot_util.h"
#include "fs/vfs.h"
#include "gui/gui_graphics.h"
#include "kernel_harness.h"
#include "nanox/sovak_screen_fb.h"
#include "programs/initd/initd.h"
#include "rtos.h"
#include "test_temp_dir.h"
#include "vfs_test_util.h"

constexpr int FRAME_BYTES = 320 * 240;

static int s_rounds = 2000;
static std::string s_state;
static double s_redraw_ns = 1e30, s_copy_ns = 1e30;
static uint8_t s_picture_bits[FRAME_BYTES];
static uint8_t s_source[FRAME_BYTES];

static void redraw(const korvex::nx_image_hdr *picture) {
    korvex::gui_clear_screen();
    korvex::gui_set_font("Arial_6x12");
    for (int line = 0; line < 20; line++)
        korvex::gui_draw_text("Zs 0.35 ~  Ik 657 A  Ua 230.5 V", 4, line * 12);
    korvex::fb_sovak_drawimage_window(korvex::gui_gfx.window, korvex::gui_gfx.image_gc, 0, 0, picture);
}

static void copy_frame(uint8_t *frame) {
    memset(frame, 0xFF, FRAME_BYTES);
    memcpy(frame, s_source, FRAME_BYTES);
    __asm__ volatile("" : : "r"(frame) : "memory");  // the stores stay
}

static void measure() {
    korvex::initd_display_setup();
    korvex::gui_init_graphics();
    for (int i = 0; i < FRAME_BYTES; i++)
        s_picture_bits[i] = s_source[i] = (uint8_t)(i * 7 / 320);
    const korvex::nx_image_hdr picture = {320, 240, 1, 8, 320, 1, 0, 256, korvex::NX_NO_TRANSPARENT,
                                          korvex::nx_palette, s_picture_bits};
    uint8_t *frame = korvex::sovak_screen_fb.addr;
    redraw(&picture);  // warm up
    int batch = s_rounds / BENCH_BATCHES > 0 ? s_rounds / BENCH_BATCHES : 1;
    for (int b = 0; b < BENCH_BATCHES; b++) {
        uint64_t t0 = bench_now_ns();
        for (int i = 0; i < batch; i++)
            redraw(&picture);
        bench_keep_best(&s_redraw_ns, (double)(bench_now_ns() - t0) / batch);
        t0 = bench_now_ns();
        for (int i = 0; i < batch; i++)
            copy_frame(frame);
        bench_keep_best(&s_copy_ns, (double)(bench_now_ns() - t0) / batch);
    }
    cpu_stop();
}

static void nodes() {
    korvex::vfs_mkdir("/dev/fb", 0);
    for (int n = 0; n < korvex::DEVICE_COUNT; n++)
        korvex::driver_node(n);
}

int main(int argc, char **argv) {
    if (argc > 1)
        s_rounds = atoi(argv[1]);
    test_temp_dir dir("gfx_bench");
    s_state = dir.path;
    korvex::vfs_rows rows;
    korvex::kernel_harness_run([] {
        korvex::driver_boot(s_state, nodes);
        measure();
    });
    printf("full-screen redraw (clear, 20 text lines, 320 x 240 picture) %8.1f us\n", s_redraw_ns / 1000);
    printf("memset + memcpy of the 76,800-byte frame                     %8.1f us  (redraw = %.1f x)\n",
           s_copy_ns / 1000, s_redraw_ns / s_copy_ns);
    printf("(best of %d batches each, host thread CPU time)\n", BENCH_BATCHES);
    return 0;
}
