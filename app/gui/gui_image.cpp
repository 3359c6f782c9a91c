// gui_image.cpp - image records: drawing them, and filling them from BMP headers.
//
// While an image draws, the controller's port line PA26 is high (its clock on, the line given
// to the port controller as an output); it goes low when the drawing is done.
//
// A header is taken only whole: a file shorter than its 54 bytes is no picture (its buffer
// would otherwise keep stale bytes taken for a header). A path is copied into a record only
// when it fits, so a record never names a cut-off file.
#include <cstring>
#include "bus.h"
#include "fs/vfs.h"
#include "gui/gui_graphics.h"
#include "nanox/sovak_screen_fb.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr uint32_t PMC_PCER = 0xFFFFFC10, PID_PIOA = 2;
constexpr uint32_t PIOA_PER = 0xFFFFF400, PIOA_OER = 0xFFFFF410, PIOA_SODR = 0xFFFFF430,
                   PIOA_CODR = 0xFFFFF434;
constexpr uint32_t PA26 = 1u << 26;

static void gui_pa26_high() {
    hw_write32(PMC_PCER, 1u << PID_PIOA);
    hw_write32(PIOA_PER, PA26);
    hw_write32(PIOA_OER, PA26);
    hw_write32(PIOA_SODR, PA26);
}

static void gui_pa26_low() { hw_write32(PIOA_CODR, PA26); }

void gui_draw_image(int x, int y, const gui_image *image, int inverted) {
    if (!image || (image->path[0] == '\0' && !image->image))
        return;
    nx_id gc = inverted ? gui_gfx.inverted_image_gc : gui_gfx.image_gc;
    gui_pa26_high();
    if (image->image)
        fb_sovak_drawimage_window(gui_gfx.window, gc, x, y, image->image);
    else
        nx_draw_image_from_file(gui_gfx.window, gc, x, y, image->width, image->height, image->path);
    gui_pa26_low();
}

int gui_read_bmp_header(const char *path, uint8_t buffer[GUI_BMP_HEADER]) {
    int fd = open(path, OPEN_READ);
    if (fd < 0)
        return -1;
    uint8_t header[GUI_BMP_HEADER];
    int n = 0;
    while (n < GUI_BMP_HEADER && read(fd, header + n, 1) == 1)
        n++;
    close(fd);
    if (n < GUI_BMP_HEADER)
        return -1;
    memcpy(buffer, header, sizeof header);
    return 0;
}

static int32_t gui_le32(const uint8_t *p) {
    return (int32_t)(p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

int gui_read_bmp_info(const char *path, gui_image *image) {
    uint8_t header[GUI_BMP_HEADER];
    if (!image || !path || strlen(path) >= sizeof image->path || gui_read_bmp_header(path, header) < 0)
        return -1;
    int32_t width = gui_le32(header + 18), height = gui_le32(header + 22);
    if (height < 0)
        height = height == INT32_MIN ? INT32_MAX : -height;  // stored top-down
    if (width % 8 != 0)
        return 1;
    if (width > GUI_SCREEN_WIDTH)
        return 2;
    if (height > GUI_SCREEN_HEIGHT)
        return 3;
    image->width = width;
    image->height = height;
    memcpy(image->path, path, strlen(path) + 1);
    image->image = nullptr;
    return 0;
}

int gui_draw_bmp_file(const char *path, gui_image *image, int x, int y) {
    int r = gui_read_bmp_info(path, image);
    if (r == 0)
        gui_draw_image(x, y, image, 0);
    return r;
}

}  // namespace korvex
