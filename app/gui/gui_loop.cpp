// gui_loop.cpp - the screen loop: the wait, the key bytes, the ticks and the callbacks.
//
// gui_run keeps the key state (current key, flags and hold count) in locals and hands it
// through the context to gui_key_event; before every callback the context's current key,
// flags and count are those of the event delivered. A callback may change the count the
// context carries during a key event, and the loop goes on from it.
//
// In the alternative-input mode (xlcdd's server mode) no key or descriptor event reaches the
// callback; what arrives on descriptor 0 and on the input descriptor is read and dropped, so
// that a readable descriptor never keeps the wait from waiting, and ctrl-x on the input ends
// the loop.
#include "gui/gui_loop.h"
#include "drivers/board/dev_board.h"
#include "drivers/kb/dev_kb.h"
#include "drivers/lcd/dev_lcd.h"
#include "fs/vfs.h"
#include "gui/gui_graphics.h"
#include "ulib/select.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr uint8_t GUI_CTRL_X = 0x18;

int gui_init(gui_ctx *ctx, const gui_start_params *params) {
    ctx->event = params->event;
    ctx->key_table = params->key_table;
    ctx->input_fd = params->input_fd;
    ctx->options = GUI_OPT_CLICK | GUI_OPT_INIT_PENDING;
    ctx->click_hz = 2000;
    ctx->click_ms = 50;
    ctx->click_level = 2;
    ctx->alarm_hz = 2000;
    ctx->alarm_ms = 1500;
    ctx->alarm_level = 2;
    ctx->repeat_delay = GUI_REPEAT_DELAY;
    ctx->board_fd = -1;
    ctx->watched = ctx->working = 0;
    ctx->max_fd = 0;
    gui_watch_fd(ctx, 0);
    if (ctx->input_fd >= 0)
        gui_watch_fd(ctx, ctx->input_fd);
    return 0;
}

int gui_watch_fd(gui_ctx *ctx, int fd) {
    if (fd < 0 || fd >= GUI_WATCH_MAX)
        return -1;
    if (fd > ctx->max_fd)
        ctx->max_fd = fd;
    ctx->watched |= 1ull << fd;
    return 0;
}

int gui_set_key_beep(gui_ctx *ctx, uint32_t hz, uint32_t ms, uint32_t level) {
    ctx->click_hz = hz;
    ctx->click_ms = ms;
    ctx->click_level = level;
    return 0;
}

static uint8_t gui_translate(const gui_ctx *ctx, uint8_t byte) {
    byte &= 0x7F;
    return ctx->key_table ? ctx->key_table[byte] : byte;
}

// Records the event as the one delivered, calls the callback and shows the frame.
static void gui_deliver(gui_ctx *ctx, uint8_t key, uint32_t flags, uint32_t count) {
    ctx->cur_key = key;
    ctx->cur_flags = flags;
    ctx->cur_count = count;
    if (ctx->event)
        ctx->event(ctx, key, flags, count);
    ioctl(1, (int)LCD_REFRESH);
}

void gui_key_event(gui_ctx *ctx, uint8_t byte) {
    if (byte & 0x80) {
        ctx->cur_flags = GUI_EV_PRESS;
        ctx->cur_count = 0;
        ctx->cur_key = gui_translate(ctx, byte);
        if ((ctx->options & GUI_OPT_CLICK) && ctx->board_fd >= 0) {
            board_beep click{ctx->click_hz, (int32_t)ctx->click_ms, ctx->click_level};
            ioctl(ctx->board_fd, (int)BOARD_BEEP, &click);
        }
        gui_deliver(ctx, ctx->cur_key, GUI_EV_PRESS, 0);
        return;
    }
    if (ctx->cur_flags == GUI_EV_TICK)
        ctx->cur_count = 0;  // no press was seen
    gui_deliver(ctx, gui_translate(ctx, byte), GUI_EV_RELEASE, ctx->cur_count);
    ctx->cur_count = 0;
    ctx->cur_flags = GUI_EV_TICK;
}

static fd_set gui_fd_set(uint64_t bits) { return fd_set{{(uint32_t)bits, (uint32_t)(bits >> 32)}}; }

static bool gui_is_set(const fd_set &s, int fd) { return s.bits[fd / 32] >> (fd % 32) & 1; }

// The alternative-input mode's readable descriptors: their bytes are dropped. -1 when the
// input has ended or brought ctrl-x, else 0.
static int gui_drain(gui_ctx *ctx, const fd_set &ready) {
    uint8_t buf[GUI_KEY_READ];
    if (gui_is_set(ready, 0) && ctx->input_fd != 0)
        read(0, buf, sizeof buf);
    if (ctx->input_fd < GUI_WATCH_MAX && gui_is_set(ready, ctx->input_fd)) {
        int n = read(ctx->input_fd, buf, sizeof buf);
        if (n <= 0)
            return -1;
        for (int i = 0; i < n; i++)
            if (buf[i] == GUI_CTRL_X)
                return -1;
    }
    return 0;
}

// The key bytes of one read, each as one callback. -1 at the end of the key input.
static int gui_take_keys(gui_ctx *ctx, uint8_t *key, uint32_t *flags, uint32_t *count) {
    uint8_t buf[GUI_KEY_READ];
    int n = read(0, buf, sizeof buf);
    if (n <= 0)
        return -1;
    if (ctx->board_fd >= 0)
        ioctl(ctx->board_fd, (int)BOARD_ACTIVITY);
    ctx->cur_key = *key;
    ctx->cur_flags = *flags;
    ctx->cur_count = *count;
    for (int i = 0; i < n; i++)
        gui_key_event(ctx, buf[i]);
    *key = ctx->cur_key;
    *flags = ctx->cur_flags;
    *count = ctx->cur_count;
    return 0;
}

static int gui_loop(gui_ctx *ctx, uint8_t key) {
    uint32_t flags = GUI_EV_TICK, count = 0;
    for (;;) {
        ctx->working = ctx->watched;
        if (ctx->options & GUI_OPT_INIT_PENDING) {
            ctx->options &= ~GUI_OPT_INIT_PENDING;
            if (ctx->event)
                gui_deliver(ctx, key, GUI_EV_INIT, count);
        }
        fd_set ready = gui_fd_set(ctx->working);
        timeval wait{0, GUI_TICK_US};
        int r = select(ctx->max_fd + 1, &ready, nullptr, nullptr, &wait);
        if ((r & 0xFF) == 0) {
            count = count + 1 ? count + 1 : 1;
            if ((flags & GUI_EV_PRESS) && count == (uint32_t)(ctx->repeat_delay / 2))
                flags = GUI_EV_REPEAT;
            gui_deliver(ctx, key, flags, count);
            continue;
        }
        if (r < 0)
            ready = fd_set{};  // a failed wait: readable, no descriptor flagged
        ctx->working = (uint64_t)ready.bits[1] << 32 | ready.bits[0];
        if (ctx->input_fd != -1) {
            if (gui_drain(ctx, ready) < 0)
                return 0;
            continue;
        }
        if (gui_is_set(ready, 0)) {
            if (gui_take_keys(ctx, &key, &flags, &count) < 0)
                return 0;
            continue;
        }
        gui_deliver(ctx, 0, GUI_EV_FD, 0);
    }
}

int gui_run(gui_ctx *ctx) {
    ctx->board_fd = open("/dev/board", (int)OPEN_WRITE);
    uint8_t key = 0;
    if (ctx->input_fd == -1) {
        char c;
        if (ioctl(0, (int)KB_GET_SWITCH, &c) < 0) {
            if (ctx->board_fd >= 0)
                close(ctx->board_fd);
            ctx->board_fd = -1;
            return -1;
        }
        key = gui_translate(ctx, (uint8_t)c);
    }
    gui_clear_screen();
    int r = gui_loop(ctx, key);
    if (ctx->board_fd >= 0)
        close(ctx->board_fd);
    ctx->board_fd = -1;
    return r;
}

}  // namespace korvex
