// gui_test_util.cpp - the board, devices and displays of the graphics tests.
#include "gui_test_util.h"
#include <fstream>
#include <iterator>
#include "drivers/lcd/dev_lcd.h"
#include "drivers/ramdisk/dev_ramdisk.h"
#include "fs/vfs.h"
#include "outside.h"
#include "programs/initd/initd.h"
#include "ulib/syscalls.h"

// Host files, read outside the firmware's namespace (where open and read are its own).
static std::string host_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) : "";
}

namespace korvex {

static const bool s_heap = (cpu_heap_configure(32u << 20), true);  // room for the RAM disk
static void (*s_fn)();
static uint8_t s_rgb[PANEL_WIDTH * PANEL_HEIGHT * 3];

// A ufs volume of 2 MB on the RAM disk, mounted on /mnt.
static void gui_mount_files() {
    mkfs_params p{64, 8192, 256, RAM_SIZE};
    ASSERT_EQ(mkfs(FS_UFS, "/dev/ram", &p), 0);
    ASSERT_EQ(mkdir("/mnt", 0), 0);
    ASSERT_EQ(mount(FS_UFS, "/dev/ram", "/mnt"), 0);
}

void gui_run(const gui_fixture &f, void (*fn)()) {
    ASSERT_TRUE(s_heap);
    s_fn = fn;
    display_run(f, [] {
        initd_display_setup();
        gui_mount_files();
        s_fn();
    });
}

uint8_t *gui_frame() {
    int lcd = open("/dev/lcd0", OPEN_WRITE);
    uint8_t *frame = nullptr;
    ioctl(lcd, LCD_GET_FRAME, &frame);
    close(lcd);
    return frame;
}

gui_probe_picture gui_screen() {
    char err[160] = "";
    EXPECT_EQ(lcdc_render(s_rgb, err, sizeof err), 0) << err;
    return gui_probe_picture{s_rgb, PANEL_WIDTH, PANEL_HEIGHT};
}

uint32_t gui_screen_pixel(int x, int y) {
    const uint8_t *p = s_rgb + 3 * (y * PANEL_WIDTH + x);
    return (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
}

std::string gui_screenshot(const std::string &path) {
    char err[160] = "";
    return lcdc_screenshot(path.c_str(), err, sizeof err) == 0 ? "" : err;
}

void gui_streams_open() {
    for (int fd = 0; fd < 3; fd++)
        close(fd);
    gui_put_file("/mnt/in", "");
    EXPECT_EQ(open("/mnt/in", OPEN_READ), 0);
    EXPECT_EQ(open("/mnt/out", OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC), 1);
    EXPECT_EQ(open("/mnt/err", OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC), 2);
}

std::string gui_stream_text(int fd) {
    // A file is one open entry for all its descriptors: the stream is closed while it is read,
    // then opened again (the lowest free descriptor: its own) to write on at its end.
    const char *path = fd == 1 ? "/mnt/out" : "/mnt/err";
    close(fd);
    int in = open(path, OPEN_READ);
    std::string text;
    char buf[256];
    for (int n; in >= 0 && (n = read(in, buf, sizeof buf)) > 0;)
        text.append(buf, (size_t)n);
    close(in);
    EXPECT_EQ(open(path, OPEN_WRITE | OPEN_APPEND), fd);
    return text;
}

void gui_put_file(const char *path, const std::string &bytes) {
    int fd = open(path, OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC);
    ASSERT_GE(fd, 0) << path;
    for (size_t at = 0; at < bytes.size();) {
        int n = write(fd, bytes.data() + at, (int)(bytes.size() - at));
        ASSERT_GT(n, 0) << path;
        at += (size_t)n;
    }
    close(fd);
}

std::string gui_host_file(const std::string &path) { return host_file(path); }

static void put_le(std::string &s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++)
        s += (char)(v >> (8 * i) & 0xFF);
}

std::string gui_bmp_bytes(int32_t width, int32_t height, int bpp, const uint32_t *palette,
                          int colours, const std::string &rows) {
    uint32_t offset = 54 + 4 * (uint32_t)colours;
    std::string s = "BM";
    put_le(s, offset + (uint32_t)rows.size(), 4);
    put_le(s, 0, 4);
    put_le(s, offset, 4);
    put_le(s, 40, 4);
    put_le(s, (uint32_t)width, 4);
    put_le(s, (uint32_t)height, 4);
    put_le(s, 1, 2);
    put_le(s, (uint32_t)bpp, 2);
    put_le(s, 0, 4);
    put_le(s, (uint32_t)rows.size(), 4);
    put_le(s, 2835, 4);
    put_le(s, 2835, 4);
    put_le(s, (uint32_t)colours, 4);
    put_le(s, 0, 4);
    for (int i = 0; i < colours; i++)
        put_le(s, palette[i], 4);  // blue, green, red, 0: 0xRRGGBB little-endian
    return s + rows;
}

}  // namespace korvex
