// mgr_splash.cpp - the start screen (the picture of the RCD board value, the serial number and
// the firmware version) and the BMP helpers the manager's full-screen pictures use.
//
// The three start pictures are in-memory images made at build time (mgr_pictures.cmake); each
// keeps a black band at the bottom, where the serial number and version are drawn in inverted
// text. The build text's first line reads "Ma<project>v<version>r<release>b<build>_...".
#include <cstring>
#include "drivers/lcd/dev_lcd.h"
#include "fs/vfs.h"
#include "mgr/mgr_start.h"
#include "ulib/format.h"
#include "ulib/syscalls.h"

namespace korvex {

extern const nx_image_hdr mgr_start_rcd_bits, mgr_start_rcdb_bits, mgr_start_bits;

constexpr gui_image start_picture(const nx_image_hdr *image) {
    return gui_image{GUI_SCREEN_WIDTH, GUI_SCREEN_HEIGHT, "", image};
}

const gui_image mgr_start_pictures[3] = {start_picture(&mgr_start_rcd_bits),
                                         start_picture(&mgr_start_rcdb_bits),
                                         start_picture(&mgr_start_bits)};

const gui_image *mgr_start_picture(int rcdb) {
    return &mgr_start_pictures[rcdb == 0 ? 0 : rcdb == 1 ? 1 : 2];
}

constexpr int BUILD_LINE_MAX = 64;
constexpr int SERIAL_DEFAULT = 99999;

// The first line of the build text into line ("" without the file).
static void read_build_line(char *line, int size) {
    line[0] = '\0';
    int fd = open(MGR_BUILD_PATH, OPEN_READ);
    if (fd < 0)
        return;
    int n = read(fd, line, size - 1);
    close(fd);
    line[n > 0 ? n : 0] = '\0';
    line[strcspn(line, "\r\n")] = '\0';
}

int mgr_version_text(const char *build_line, char *out, int size) {
    int project = 0, v = 0, r = 2, b = 0;
    if (build_line[0])
        sscanf(build_line, "Ma%dv%dr%db%d_", &project, &v, &r, &b);
    bool debug = v == 99 && r > 89;
    snprintf(out, (size_t)size, debug ? "DEBUG Ver:%2d.%02d.%d " : " Ver:%2d.%02d.%d ", v, r, b);
    return debug ? 1 : 0;
}

// The serial number of "/etc/.s_num", 99999 without the file.
static int32_t read_serial() {
    int32_t serial = SERIAL_DEFAULT;
    int fd = open(MGR_SERIAL_PATH, OPEN_READ);
    if (fd >= 0) {
        if (read(fd, &serial, sizeof serial) != (int)sizeof serial)
            serial = SERIAL_DEFAULT;
        close(fd);
    }
    return serial;
}

void mgr_splash(int rcdb) {
    char line[BUILD_LINE_MAX], version[40], serial[24];
    read_build_line(line, sizeof line);
    int debug = mgr_version_text(line, version, sizeof version);
    snprintf(serial, sizeof serial, " Sn:%d ", (int)read_serial());

    gui_init_graphics();
    ioctl(1, LCD_CLEAR);
    gui_draw_image(0, 0, mgr_start_picture(rcdb), 0);
    ioctl(1, LCD_REFRESH);

    gui_set_font("Liberation_Mono_16");
    gui_set_inverse_text(1);
    gui_draw_text(serial, 5, 190);
    if (debug) {
        gui_draw_text(version, 5, 120);
        gui_draw_text("Should not be sold!", 5, 140);
    } else {
        gui_draw_text(version, 140, 190);
    }
    ioctl(1, LCD_REFRESH);
    gui_set_inverse_text(0);
    gui_set_font("Terminal_6x8");
}

int mgr_read_bmp_header(const char *path, uint8_t header[GUI_BMP_HEADER]) {
    return gui_read_bmp_header(path, header) < 0 ? -1 : 0;
}

static int32_t le32(const uint8_t *p) {
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
                     (uint32_t)p[3] << 24);
}

int mgr_draw_bmp_centered(const char *path, int x, int y, int w, int h) {
    uint8_t header[GUI_BMP_HEADER];
    if (mgr_read_bmp_header(path, header) < 0)
        return -1;
    gui_image image{le32(header + 18), le32(header + 22), "", nullptr};
    size_t length = strlen(path);
    if (image.width <= 0 || image.height <= 0 || image.width >= w || image.height >= h ||
        length >= sizeof image.path)
        return 0;
    memcpy(image.path, path, length + 1);
    gui_draw_image(x + (w - image.width) / 2, y + (h - image.height) / 2, &image, 0);
    return 0;
}

void mgr_draw_fullscreen_bmp(const char *path) {
    mgr_draw_bmp_centered(path, 0, 0, GUI_SCREEN_WIDTH, GUI_SCREEN_HEIGHT);
    ioctl(1, LCD_REFRESH);
}

}  // namespace korvex
