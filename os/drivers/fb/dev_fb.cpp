// dev_fb.cpp - fb/fb: the list of displays over the LCD's frame memory.
//
// The displays are display_desc records from the heap, linked in display order. An entry's
// driver word points at its selected display, 0 for none; its position is the byte offset
// inside that display. A transfer at or beyond the display's end moves nothing, and a seek
// that would make the position negative fails, so no transfer leaves the display. A display
// taken out of the list is first unselected in every entry that still selects it.
//
// The driver takes no lock: the list is changed by the tasks that make the requests (initd at
// start-up), and programs draw into the frame memory without coordination.
#include <cstring>
#include "drivers/fb/dev_fb.h"
#include "kernel/object.h"

namespace korvex {

fb_display_list fb_displays;

static display_desc *fb_selected(int16_t e) {
    return (display_desc *)open_file_table[e].driver_word;
}

static void fb_select(int16_t e, display_desc *d) { open_file_table[e].driver_word = (uintptr_t)d; }

static display_desc *fb_nth(uint32_t n) {
    display_desc *d = fb_displays.first;
    for (uint32_t i = 0; d && i < n; i++)
        d = d->next;
    return d;
}

static uint32_t fb_bytes(const display_desc &d) { return d.width * d.height * (d.depth / 8u); }

static int fb_load(int) {
    fb_displays = fb_display_list{};
    return 0;
}

static int fb_open(int16_t, uint32_t) { return 0; }

static int fb_close(int16_t e) {
    const open_file &f = open_file_table[e];
    bool last_reader = (f.flags & OPEN_READ) && f.readers == 0;
    bool last_writer = (f.flags & OPEN_WRITE) && f.readers == 0 && f.writers == 0;
    if ((last_reader || last_writer) && fb_selected(e) != fb_displays.first)
        fb_select(e, nullptr);
    return 0;
}

static int fb_never_ready(int16_t, open_file *) { return -1; }

// The bytes a transfer may move from the position; -1 without a selected display.
static int32_t fb_span(int16_t e, int32_t count) {
    const display_desc *d = fb_selected(e);
    if (!d)
        return -1;
    uint32_t pos = open_file_table[e].position;
    if (count <= 0 || pos >= d->frame_size)
        return 0;
    return (uint32_t)count < d->frame_size - pos ? count : (int32_t)(d->frame_size - pos);
}

static int32_t fb_read(int16_t e, void *buf, int32_t count) {
    int32_t n = fb_span(e, count);
    if (n > 0) {
        memcpy(buf, fb_selected(e)->frame + open_file_table[e].position, (size_t)n);
        open_file_table[e].position += (uint32_t)n;
    }
    return n;
}

static int32_t fb_write(int16_t e, const void *data, int32_t count) {
    int32_t n = fb_span(e, count);
    if (n > 0) {
        memcpy(fb_selected(e)->frame + open_file_table[e].position, data, (size_t)n);
        open_file_table[e].position += (uint32_t)n;
    }
    return n;
}

static int32_t fb_seek(int16_t e, int32_t offset, int whence) {
    open_file &f = open_file_table[e];
    int64_t to = whence == 0 ? offset : whence == 1 || whence == 2 ? (int64_t)f.position + offset
                                                                   : (int64_t)f.position;
    if (to < 0 || to > INT32_MAX)
        return -1;  // before the display: refused, the position stays
    f.position = (uint32_t)to;
    return (int32_t)to;
}

static void fb_append(display_desc *d) {
    if (!fb_displays.first) {
        fb_displays.first = d;
    } else {
        display_desc *last = fb_displays.first;
        while (last->next)
            last = last->next;
        last->next = d;
    }
    fb_displays.count++;
}

// DEV_LINK {lower descriptor, record}: display 0 (or a further whole-screen display).
static int fb_link(int16_t e, const display_desc *rec) {
    const open_file &f = open_file_table[e];
    if (!(f.flags & OPEN_WRITE))
        return -1;
    if (fb_selected(e))
        return 0;
    if (!rec)
        return -1;
    display_desc *d = (display_desc *)kernel_malloc(sizeof *d);
    if (!d)
        return -1;
    *d = *rec;
    d->next = nullptr;
    d->frame_size = fb_bytes(*d);
    d->lower_entry = f.lower_write >= 0 && rec->lower_entry < 0 ? f.lower_write : -1;
    fb_append(d);
    fb_select(e, d);
    return 0;
}

// FB_SELECT {record, n}: appends display n (n must be the count) below the ones before it.
static int fb_add(int16_t e, display_desc *rec, uint32_t n) {
    display_desc *zero = fb_displays.first;
    if (!rec || !zero || n == 0 || n != fb_displays.count)
        return -1;
    display_desc *d = (display_desc *)kernel_malloc(sizeof *d);
    if (!d)
        return -1;
    uint8_t *frame = zero->frame;
    for (uint32_t k = 1; k < n; k++) {
        const display_desc *b = fb_nth(k);
        frame += b->height * b->line_length * b->depth / 8;
    }
    *d = *rec;
    d->frame = frame;
    d->frame_size = fb_bytes(*d);
    d->palette = zero->palette;
    d->palette_entries = zero->palette_entries;
    d->lower_entry = zero->lower_entry;
    d->next = nullptr;
    fb_append(d);
    *rec = *d;
    fb_displays.current = (uint16_t)n;
    fb_select(e, d);
    return 0;
}

static int fb_info(int16_t e, display_desc *rec, uint32_t n) {
    if (!rec || !fb_displays.first || n >= fb_displays.count)
        return -1;
    display_desc *d = fb_nth(n);
    *rec = *d;
    fb_displays.current = (uint16_t)n;
    fb_select(e, d);
    return 0;
}

// DEV_UNLINK {n}: display n leaves the list (display 0 stays).
static int fb_remove(uint32_t n) {
    if (n == 0 || n >= fb_displays.count)
        return 0;
    display_desc *before = fb_nth(n - 1), *d = before->next;
    for (int i = 0; i < OPEN_FILE_MAX; i++)
        if (open_file_table[i].dev == &dev_fb_desc && open_file_table[i].driver_word == (uintptr_t)d)
            open_file_table[i].driver_word = 0;
    before->next = d->next;
    kernel_free(d);
    fb_displays.count--;
    fb_displays.current = 0;
    return 0;
}

static int fb_ioctl(int16_t e, uint32_t request, intptr_t *args) {
    intptr_t a0 = args ? args[0] : 0, a1 = args ? args[1] : 0;
    switch (request) {
    case DEV_LINK: return fb_link(e, (const display_desc *)a1);
    case DEV_UNLINK: return fb_remove((uint32_t)a0);
    case FB_SELECT: return fb_add(e, (display_desc *)a0, (uint32_t)a1);
    case FB_GET_INFO: return fb_info(e, (display_desc *)a0, (uint32_t)a1);
    }
    return 0;
}

constexpr device_desc dev_fb_desc = [] {
    device_desc d{};
    d.name = "fb/fb\0";
    d.kind = NODE_BLOCK;
    d.load = fb_load;
    d.open = fb_open;
    d.close = fb_close;
    d.read_ready = fb_never_ready;
    d.write_ready = fb_never_ready;
    d.read = fb_read;
    d.write = fb_write;
    d.seek = fb_seek;
    d.ioctl = fb_ioctl;
    return d;
}();

}  // namespace korvex
