// dev_lcd.cpp - lcd0: the LCD controller's power-on, the two frame buffers, the backlight and
// the palette.
//
// The controller scans the displayed buffer (index `shown`); writes go to the other, the
// drawing buffer. A refresh copies drawing onto displayed; a clear blanks the drawing buffer
// and flips, so the buffers change roles and an address handed out earlier names a fixed
// buffer. Positions of read and write are byte offsets into a frame: a seek that would make
// the position negative fails and leaves it, and a transfer at or beyond the frame's end moves
// nothing, so no transfer ever leaves the frame.
//
// The driver takes no lock (one task of the application drives it); the buffers are shared by
// every open entry and by every program drawing at a frame address it obtained.
#include <cstring>
#include "drivers/lcd/dev_lcd.h"
#include "bus.h"
#include "kernel/object.h"

namespace korvex {

constexpr uint32_t LCDC_BASE = 0x00600000;
constexpr uint32_t DMABADDR1 = 0x000, DMAFRMCFG = 0x018, DMACON = 0x01C, LCDCON1 = 0x800,
                   LCDCON2 = 0x804, LCDTIM1 = 0x808, LCDTIM2 = 0x80C, LCDFRMCFG = 0x810,
                   LCDFIFO = 0x814, LCDMVAL = 0x818, PWRCON = 0x83C, CONTRAST_CTR = 0x840,
                   CONTRAST_VAL = 0x844, LCDC_IDR = 0x84C, LCDC_PALETTE = 0xC00;
constexpr uint32_t PIOB = 0xFFFFF600;
constexpr uint32_t PIO_PER = 0x00, PIO_PDR = 0x04, PIO_OER = 0x10, PIO_SODR = 0x30,
                   PIO_CODR = 0x34, PIO_BSR = 0x74;
constexpr uint32_t PMC_SCER = 0xFFFFFC00, PMC_PCER = 0xFFFFFC10;
constexpr uint32_t LCD_INPUT_CLOCK_HZ = 86769230;
constexpr uint32_t FRAME_ALIGN = 512;
constexpr int32_t LCD_START_CONTRAST = 70, LCD_START_LUMINOSITY = 96;
constexpr uint32_t LCD_START_BACKLIGHT = 135;

// The panel parameters, copied into driver memory at load.
struct lcd_panel {
    uint16_t width, height;       // pixels, lines
    uint16_t width_mm, height_mm;
    uint32_t pixel_clock;         // Hz wanted
    uint8_t line_pulse;           // bit 0 clear: line pulse inverted
    uint8_t frame_pulse;          // bit 1 clear: frame pulse inverted
    uint8_t depth_exponent;       // bits a pixel = 1 << this
    uint8_t tft;                  // non-zero: TFT
    uint16_t hpw;                 // horizontal pulse width, pixel clocks
    uint8_t hbp, hfp;             // horizontal back and front porch
    uint8_t vpw, vbp, vfp;        // vertical pulse width, back and front porch, lines
    uint8_t reserved;
    uint32_t base;                // the controller, set at load
    uint8_t *frame;               // the displayed buffer, set at load
};

static const lcd_panel lcd_panel_default = {320, 240, 115, 86, 6300000, 1, 2, 3, 1,
                                            30, 68, 12, 3, 18, 4, 0, 0, nullptr};

static struct {
    lcd_panel panel;
    uint8_t *buffer[2];     // each starts on a FRAME_ALIGN boundary
    uint8_t shown;          // the buffer the controller scans
    uint32_t frame_size;    // bytes of one frame
    int32_t contrast;       // stored and returned only
    int32_t luminosity;     // the backlight level 0-100 last set
    const lcd_colour *palette;  // the caller's table: not copied
    uint8_t writers;        // write opens not yet closed
} s_lcd;

static void lcdc_write(uint32_t reg, uint32_t v) { hw_write32(s_lcd.panel.base + reg, v); }

static uint8_t *lcd_displayed() { return s_lcd.buffer[s_lcd.shown]; }
static uint8_t *lcd_drawing() { return s_lcd.buffer[s_lcd.shown ^ 1]; }

// A frame buffer from the heap, its start moved up to the next FRAME_ALIGN boundary.
static uint8_t *lcd_alloc_frame(uint32_t bytes) {
    uint8_t *p = (uint8_t *)kernel_malloc(bytes + FRAME_ALIGN);
    if (!p)
        return nullptr;
    uintptr_t a = (uintptr_t)p;
    return (uint8_t *)((a + FRAME_ALIGN - 1) & ~(uintptr_t)(FRAME_ALIGN - 1));
}

static void lcd_load_palette(const lcd_colour *table) {
    s_lcd.palette = table;
    for (int i = 0; i < LCD_PALETTE_ENTRIES; i++) {
        const lcd_colour &c = table[i];
        uint32_t v = c.red >> 3 | (uint32_t)(c.green & 0xF8) << 2 | (uint32_t)(c.blue & 0xF8) << 7;
        lcdc_write(LCDC_PALETTE + 4 * (uint32_t)i, v);
    }
}

// The backlight register for a level of 0 to 100; above 100 nothing changes. A level below 0
// is taken as 0: the register's low byte would otherwise wrap to a bright backlight.
static void lcd_apply(int32_t level) {
    if (level > 100)
        return;
    if (level < 0)
        level = 0;
    lcdc_write(CONTRAST_VAL, (uint32_t)((level * 58 / 100) * 255 / 100));
}

static void lcd_flip() {
    s_lcd.shown ^= 1;
    s_lcd.panel.frame = lcd_displayed();
    lcdc_write(DMABADDR1, (uint32_t)(uintptr_t)lcd_displayed());
}

static void lcd_pins_and_clocks() {
    hw_write32(PIOB + PIO_PDR, 0x1F9F9F9F);  // the LCD data and control lines
    hw_write32(PIOB + PIO_BSR, 0x1F800000);  // PB23-PB28 on peripheral B
    hw_write32(PIOB + PIO_PER, 0x60);        // PB5, PB6: outputs, low
    hw_write32(PIOB + PIO_OER, 0x60);
    hw_write32(PIOB + PIO_CODR, 0x60);
    hw_write32(PMC_PCER, 1u << 21);          // the controller's clock
    hw_write32(PMC_SCER, 1u << 17);          // its bus clock
}

static void lcd_program_controller() {
    const lcd_panel &p = s_lcd.panel;
    lcdc_write(PWRCON, 0x0C);  // panel power off, guard time 6
    lcdc_write(DMACON, 0);
    lcdc_write(DMACON, 2);     // DMA reset
    uint32_t frmcfg = ((uint32_t)p.width * p.height << p.depth_exponent) >> 5 | 0x7F000000;
    lcdc_write(DMAFRMCFG, frmcfg);
    uint32_t q = (LCD_INPUT_CLOCK_HZ + p.pixel_clock - 1) / p.pixel_clock;
    lcdc_write(LCDCON1, (q / 2 - 1) << 12);
    uint32_t con2 = 0x80008000 | (p.tft ? 2u : 0u) | (p.line_pulse & 1 ? 0u : 0x400u) |
                    (p.frame_pulse & 2 ? 0u : 0x200u) | (uint32_t)p.depth_exponent << 5;
    lcdc_write(LCDCON2, con2);
    lcd_load_palette(lcd_default_palette);
    lcdc_write(LCDTIM1, (uint32_t)(p.vpw - 1) << 16 | (uint32_t)p.vbp << 8 | p.vfp | 0x08000000);
    lcdc_write(LCDTIM2, (uint32_t)(p.hfp - 1) << 21 | (uint32_t)(p.hpw - 1) << 8 | (p.hbp - 1u));
    lcdc_write(LCDFRMCFG, (uint32_t)(p.width - 1) << 21 | (p.height - 1u));
    lcdc_write(LCDFIFO, 0xFF);
    lcdc_write(LCDMVAL, 0);
    for (volatile int i = 0; i < 100000; i++) {
    }
    hw_write32(PIOB + PIO_SODR, 0x20);  // PB5 high
    lcdc_write(CONTRAST_CTR, 0x0B);     // PWM on, prescaler 3
    lcdc_write(CONTRAST_VAL, 0xFF);
    lcdc_write(LCDC_IDR, 0xFFFFFFFF);
    lcdc_write(DMABADDR1, (uint32_t)(uintptr_t)lcd_displayed());
    lcdc_write(DMAFRMCFG, frmcfg);
    lcdc_write(DMACON, 1);
    lcdc_write(PWRCON, 0x0D);           // panel power on, guard time 6
    lcdc_write(CONTRAST_VAL, LCD_START_BACKLIGHT);
}

static int lcd_load(int) {
    uint32_t bytes = (uint32_t)lcd_panel_default.width * lcd_panel_default.height;
    s_lcd.buffer[0] = lcd_alloc_frame(bytes);
    s_lcd.buffer[1] = s_lcd.buffer[0] ? lcd_alloc_frame(bytes) : nullptr;
    if (!s_lcd.buffer[1])
        return -1;  // the first buffer stays on the heap: the device is absent for good
    s_lcd.panel = lcd_panel_default;
    s_lcd.shown = 0;
    s_lcd.contrast = LCD_START_CONTRAST;
    s_lcd.luminosity = LCD_START_LUMINOSITY;
    s_lcd.writers = 0;
    lcd_pins_and_clocks();
    s_lcd.panel.base = LCDC_BASE;
    s_lcd.panel.frame = lcd_displayed();
    lcd_program_controller();
    const lcd_panel &p = s_lcd.panel;
    s_lcd.frame_size = ((uint32_t)p.width << p.depth_exponent) / 8 * p.height;
    memset(lcd_displayed(), 0, s_lcd.frame_size);
    return 0;
}

static int lcd_open(int16_t e, uint32_t flags) {
    if (flags & OPEN_READ)
        return -1;
    if (flags & OPEN_WRITE) {
        if (s_lcd.writers++ != 0)
            return 0;  // only the first of several writers starts at the frame's top
    }
    open_file_table[e].position = 0;
    return 0;
}

static int lcd_close(int16_t e) {
    if ((open_file_table[e].flags & OPEN_WRITE) && s_lcd.writers)
        s_lcd.writers--;
    return 0;
}

// The bytes a transfer of count at the entry's position may move: 0 at or beyond the end.
static int32_t lcd_span(int16_t e, int32_t count) {
    uint32_t pos = open_file_table[e].position;
    if (count <= 0 || pos >= s_lcd.frame_size)
        return 0;
    return (uint32_t)count < s_lcd.frame_size - pos ? count : (int32_t)(s_lcd.frame_size - pos);
}

static int32_t lcd_read(int16_t e, void *buf, int32_t count) {
    int32_t n = lcd_span(e, count);
    memcpy(buf, lcd_displayed() + open_file_table[e].position, (size_t)n);
    open_file_table[e].position += (uint32_t)n;
    return n;
}

static int32_t lcd_write(int16_t e, const void *data, int32_t count) {
    int32_t n = lcd_span(e, count);
    memcpy(lcd_drawing() + open_file_table[e].position, data, (size_t)n);
    open_file_table[e].position += (uint32_t)n;
    return n;
}

static int32_t lcd_seek(int16_t e, int32_t offset, int whence) {
    open_file &f = open_file_table[e];
    int64_t to = whence == 0 ? offset : whence == 1 || whence == 2 ? (int64_t)f.position + offset
                                                                   : (int64_t)f.position;
    if (to < 0 || to > INT32_MAX)
        return -1;  // before the frame: refused, the position stays
    f.position = (uint32_t)to;
    return (int32_t)to;
}

static int lcd_get_info(display_desc *d) {
    if (!d)
        return -1;
    const lcd_panel &p = s_lcd.panel;
    *d = display_desc{};
    d->width = p.width;
    d->height = p.height;
    d->depth = (uint16_t)(1u << p.depth_exponent);
    d->line_length = p.width;
    d->frame = lcd_displayed();
    d->frame_size = 0;
    d->palette = s_lcd.palette;
    d->palette_entries = LCD_PALETTE_ENTRIES;
    d->lower_entry = -1;
    d->next = nullptr;
    return 0;
}

static void lcd_off() {
    lcdc_write(CONTRAST_CTR, 0);  // backlight PWM off
    lcdc_write(PWRCON, 0x0C);     // panel power off
    lcdc_write(DMACON, 0);        // DMA off
}

// Stores v through a caller's pointer; -1 for a null one.
template <typename T> static int lcd_store(intptr_t at, T v) {
    if (!at)
        return -1;
    *(T *)at = v;
    return 0;
}

static int lcd_ioctl(int16_t, uint32_t request, intptr_t *args) {
    intptr_t a0 = args ? args[0] : 0, a1 = args ? args[1] : 0;
    switch (request) {
    case LCD_REFRESH: memcpy(lcd_displayed(), lcd_drawing(), s_lcd.frame_size); return 0;
    case LCD_GET_FRAME: return lcd_store<uint8_t *>(a0, lcd_displayed());
    case LCD_GET_CONTRAST: return lcd_store<int32_t>(a0, s_lcd.contrast);
    case LCD_GET_LUMINOSITY: return lcd_store<int32_t>(a0, s_lcd.luminosity);
    case LCD_SET_CONTRAST: s_lcd.contrast = (int32_t)a0; return 0;
    case LCD_SET_LUMINOSITY: s_lcd.luminosity = (int32_t)a0; lcd_apply(s_lcd.luminosity); return 0;
    case LCD_APPLY: lcd_apply(s_lcd.luminosity); return 0;
    case LCD_DIM: lcd_apply(1); return 0;
    case LCD_SET_PALETTE:
        if (!a0)
            return -1;
        lcd_load_palette((const lcd_colour *)a0);
        return 0;
    case LCD_GET_PALETTE:
        if (!a0 || !a1)
            return -1;
        *(int32_t *)a0 = LCD_PALETTE_ENTRIES;
        *(const lcd_colour **)a1 = s_lcd.palette;
        return 0;
    case LCD_OFF: lcd_off(); return 0;
    case LCD_CLEAR: memset(lcd_drawing(), 0, s_lcd.frame_size); lcd_flip(); return 0;
    case FB_GET_INFO: return lcd_get_info((display_desc *)a0);
    }
    return -1;
}

constexpr device_desc dev_lcd0_desc = [] {
    device_desc d{};
    d.name = "lcd0\0";
    d.kind = NODE_BLOCK;
    d.load = lcd_load;
    d.open = lcd_open;
    d.close = lcd_close;
    d.read = lcd_read;
    d.write = lcd_write;
    d.seek = lcd_seek;
    d.ioctl = lcd_ioctl;
    return d;
}();

}  // namespace korvex
