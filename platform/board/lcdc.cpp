// lcdc.cpp - the LCD controller (0x00600000) and the 320 x 240 TFT panel behind it.
//
// The controller keeps the registers the display driver sets: the frame's base address
// (DMABADDR1), the DMA frame configuration and control, the timing and mode registers, the
// panel power control, the backlight PWM (CONTRAST_CTR, CONTRAST_VAL) and the 256-entry
// palette of 15-bit colours (red in bits 0-4, green 5-9, blue 10-14). It shows the frame that
// DMABADDR1 names, one byte a pixel through the palette, while the panel's power (PWRCON bit
// 0), the DMA (DMACON bit 0) and the backlight are on; otherwise the panel is dark. The DMA
// reads the frame only when a picture is taken (lcdc_render): that is when what the panel
// shows matters here, and a frame at an address nobody can read gives an error, not a crash.
//
// Registers: DMABADDR1 0x000, DMAFRMCFG 0x018, DMACON 0x01C (DMAEN 0; DMARST 1 clears
// itself), LCDCON1 0x800, LCDCON2 0x804 (PIXELSIZE 5-7), LCDTIM1 0x808, LCDTIM2 0x80C,
// LCDFRMCFG 0x810 (LINESIZE 21-31, LINEVAL 0-10), LCDFIFO 0x814, LCDMVAL 0x818, PWRCON 0x83C,
// CONTRAST_CTR 0x840 (ENA 3), CONTRAST_VAL 0x844, IDR 0x84C (write only: the controller's
// interrupts are not modelled, so disabling them is all a driver may do), palette 0xC00-0xFFC.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include "board_internal.h"
#include "bus.h"
#include "outside.h"
#include "png.h"

constexpr uint32_t DMACON_DMAEN = 1u << 0, DMACON_DMARST = 1u << 1;
constexpr uint32_t PWRCON_PWR = 1u << 0;
constexpr uint32_t CONTRAST_ENA = 1u << 3;
constexpr uint32_t PIXELSIZE_8BPP = 3;

static struct {
    uint32_t dmabaddr1, dmafrmcfg, dmacon;
    uint32_t lcdcon1, lcdcon2, lcdtim1, lcdtim2, lcdfrmcfg, lcdfifo, lcdmval;
    uint32_t pwrcon, contrast_ctr, contrast_val;
    uint16_t palette[LCDC_PALETTE_SIZE];
} s_lcdc;

// The plain registers by offset; nullptr for any other offset.
static uint32_t *lcdc_reg(uint32_t off) {
    switch (off) {
    case 0x000: return &s_lcdc.dmabaddr1;
    case 0x018: return &s_lcdc.dmafrmcfg;
    case 0x01C: return &s_lcdc.dmacon;
    case 0x800: return &s_lcdc.lcdcon1;
    case 0x804: return &s_lcdc.lcdcon2;
    case 0x808: return &s_lcdc.lcdtim1;
    case 0x80C: return &s_lcdc.lcdtim2;
    case 0x810: return &s_lcdc.lcdfrmcfg;
    case 0x814: return &s_lcdc.lcdfifo;
    case 0x818: return &s_lcdc.lcdmval;
    case 0x83C: return &s_lcdc.pwrcon;
    case 0x840: return &s_lcdc.contrast_ctr;
    case 0x844: return &s_lcdc.contrast_val;
    }
    return nullptr;
}

static bool lcdc_is_palette(uint32_t off) {
    return off >= 0xC00 && off < 0xC00 + 4 * LCDC_PALETTE_SIZE;
}

static uint32_t lcdc_read(uint32_t off, int width) {
    uint32_t *r = width == 4 ? lcdc_reg(off) : nullptr;
    if (r)
        return *r;
    if (width == 4 && lcdc_is_palette(off) && !(off & 3))
        return s_lcdc.palette[(off - 0xC00) / 4];
    bus_bad_access("lcdc", "no such readable register", off, width);
    return 0;
}

static void lcdc_write(uint32_t off, uint32_t v, int width) {
    if (width == 4 && lcdc_is_palette(off) && !(off & 3)) {
        s_lcdc.palette[(off - 0xC00) / 4] = (uint16_t)v;
        return;
    }
    uint32_t *r = width == 4 ? lcdc_reg(off) : nullptr;
    if (r) {
        *r = off == 0x01C ? v & ~DMACON_DMARST : off == 0x83C ? v & 0xFF : v;
        return;
    }
    if (width == 4 && off == 0x84C)
        return;  // IDR: every interrupt stays disabled
    bus_bad_access("lcdc", "no such writable register", off, width);
}

uint32_t lcdc_backlight() {
    return s_lcdc.contrast_ctr & CONTRAST_ENA ? s_lcdc.contrast_val & 0xFF : 0;
}

bool lcdc_is_lit() {
    return (s_lcdc.pwrcon & PWRCON_PWR) && (s_lcdc.dmacon & DMACON_DMAEN) && lcdc_backlight();
}

// Copies len bytes from the frame address, through a pipe so that an address the process
// cannot read fails with EFAULT instead of ending it. The pipe is kept for the next picture
// and made large enough for a whole frame where the host allows (korvex-sim's panel page asks
// for pictures many times a second); else the frame goes in pieces of what it holds. 0, or -1.
static int lcdc_dma(uint32_t addr, uint8_t *out, size_t len) {
    static int p[2] = {-1, -1};
    static size_t room = 4096;   // bytes the pipe takes at once
    if (p[0] < 0) {
        if (pipe2(p, O_CLOEXEC) < 0)
            return -1;
        int size = fcntl(p[1], F_SETPIPE_SZ, PANEL_WIDTH * PANEL_HEIGHT);
        if (size < 0)
            size = fcntl(p[1], F_GETPIPE_SZ);
        if (size > (int)room)
            room = (size_t)size;
    }
    const uint8_t *src = (const uint8_t *)(uintptr_t)addr;
    for (size_t at = 0; at < len;) {
        size_t n = len - at < room ? len - at : room;
        ssize_t w = write(p[1], src + at, n);
        if (w <= 0 || read(p[0], out + at, (size_t)w) != w) {
            close(p[0]);   // whatever is left in it must not reach the next picture
            close(p[1]);
            p[0] = p[1] = -1;
            return -1;
        }
        at += (size_t)w;
    }
    return 0;
}

static uint8_t lcdc_widen(uint32_t five) { return (uint8_t)(five << 3 | five >> 2); }

int lcdc_scan(uint8_t *frame, uint16_t *palette, char *err, size_t errmax) {
    if (!lcdc_is_lit())
        return 0;
    uint32_t w = (s_lcdc.lcdfrmcfg >> 21) + 1, h = (s_lcdc.lcdfrmcfg & 0x7FF) + 1;
    uint32_t depth = (s_lcdc.lcdcon2 >> 5) & 7;
    if (w != PANEL_WIDTH || h != PANEL_HEIGHT || depth != PIXELSIZE_8BPP) {
        snprintf(err, errmax, "the controller is set for %ux%u at pixel size %u, not the "
                 "panel's %dx%d at 8 bits", w, h, depth, PANEL_WIDTH, PANEL_HEIGHT);
        return -1;
    }
    if (lcdc_dma(s_lcdc.dmabaddr1, frame, (size_t)PANEL_WIDTH * PANEL_HEIGHT) < 0) {
        snprintf(err, errmax, "the frame at 0x%08x cannot be read", s_lcdc.dmabaddr1);
        return -1;
    }
    memcpy(palette, s_lcdc.palette, sizeof s_lcdc.palette);
    return 1;
}

int lcdc_render(uint8_t *rgb, char *err, size_t errmax) {
    memset(rgb, 0, (size_t)PANEL_WIDTH * PANEL_HEIGHT * 3);
    static uint8_t frame[PANEL_WIDTH * PANEL_HEIGHT];
    uint16_t palette[LCDC_PALETTE_SIZE];
    int lit = lcdc_scan(frame, palette, err, errmax);
    if (lit <= 0)
        return lit;
    for (size_t i = 0; i < sizeof frame; i++) {
        uint16_t c = palette[frame[i]];
        rgb[3 * i] = lcdc_widen(c & 0x1F);
        rgb[3 * i + 1] = lcdc_widen((c >> 5) & 0x1F);
        rgb[3 * i + 2] = lcdc_widen((c >> 10) & 0x1F);
    }
    return 0;
}

int lcdc_screenshot(const char *path, char *err, size_t errmax) {
    static uint8_t rgb[PANEL_WIDTH * PANEL_HEIGHT * 3];
    if (lcdc_render(rgb, err, errmax) < 0)
        return -1;
    if (png_write_rgb(path, PANEL_WIDTH, PANEL_HEIGHT, rgb) < 0) {
        snprintf(err, errmax, "cannot write %s: %s", path, strerror(errno));
        return -1;
    }
    return 0;
}

static const bus_model s_lcdc_model = {"lcdc", 0x00600000, 0x1000, lcdc_read, lcdc_write};

int lcdc_attach() {
    s_lcdc = {};
    return bus_attach(&s_lcdc_model);
}
