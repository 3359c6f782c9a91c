// panel_share.cpp - the panel picture shared with korvex-sim for its panel page (board_link.h).
//
// korvex-sim asks for the picture with the control command "frame", at most some twenty times
// a second and only while a page watches. Each request renders the panel as a screenshot
// would (lcdc_render) and, when the picture differs from the shared one (or this power-on has
// written none yet), writes it under the frame count: odd while writing, even once whole. The
// answer names the count and what the rest of the page shows, so one request brings the page
// everything:
//     ok frame N switch S supply on|off battery P
// N is the frame count halved (it grows with every new picture), S the rotary switch's
// position, P the battery's charge in percent.
//
// Runs on the CPU thread (the control channel's handler); korvex-sim's reads race only with
// the frame count, which says when a copy must be taken again.
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include "board_internal.h"
#include "outside.h"

static_assert(PANEL_SHARE_WIDTH == PANEL_WIDTH && PANEL_SHARE_HEIGHT == PANEL_HEIGHT,
              "the shared picture is the panel's size");

constexpr size_t PANEL_RGB_BYTES = (size_t)PANEL_WIDTH * PANEL_HEIGHT * 3;

static struct {
    uint8_t *map;   // the shared memory file, PANEL_SHARE_SIZE bytes; nullptr: none
    bool written;   // this power-on has written a picture
} s_share;

int panel_share_attach(int fd) {
    if (s_share.map)
        munmap(s_share.map, PANEL_SHARE_SIZE);
    s_share = {};
    if (fd < 0)
        return 0;
    struct stat st;
    if (fstat(fd, &st) < 0 || (uint64_t)st.st_size < PANEL_SHARE_SIZE) {
        fprintf(stderr, "panel: the shared panel picture is not %llu bytes long\n",
                (unsigned long long)PANEL_SHARE_SIZE);
        return -1;
    }
    void *p = mmap(nullptr, PANEL_SHARE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        perror("panel: cannot map the shared panel picture");
        return -1;
    }
    s_share.map = (uint8_t *)p;
    return 0;
}

// Writes rgb as the shared picture under a new frame count; the count after it.
static uint32_t panel_share_write(const uint8_t *rgb) {
    uint32_t *count = (uint32_t *)s_share.map;
    uint32_t odd = __atomic_load_n(count, __ATOMIC_RELAXED) | 1;   // odd already: a write cut off
    __atomic_store_n(count, odd, __ATOMIC_RELAXED);
    __atomic_thread_fence(__ATOMIC_RELEASE);
    memcpy(s_share.map + PANEL_SHARE_RGB, rgb, PANEL_RGB_BYTES);
    __atomic_store_n(count, odd + 1, __ATOMIC_RELEASE);
    return odd + 1;
}

void panel_share_frame(char *answer) {
    if (!s_share.map) {
        snprintf(answer, CONTROL_ANSWER_MAX, "error: no panel picture is shared");
        return;
    }
    static uint8_t rgb[PANEL_RGB_BYTES];
    char err[CONTROL_ANSWER_MAX - 8] = "";
    if (lcdc_render(rgb, err, sizeof err) < 0) {
        snprintf(answer, CONTROL_ANSWER_MAX, "error: %s", err);
        return;
    }
    uint32_t count = __atomic_load_n((uint32_t *)s_share.map, __ATOMIC_RELAXED);
    if (!s_share.written || (count & 1) ||
        memcmp(s_share.map + PANEL_SHARE_RGB, rgb, PANEL_RGB_BYTES) != 0) {
        count = panel_share_write(rgb);
        s_share.written = true;
    }
    snprintf(answer, CONTROL_ANSWER_MAX, "ok frame %u switch %d supply %s battery %d",
             (unsigned)(count / 2), switch_get(), supply_is_on() ? "on" : "off", battery_get());
}
