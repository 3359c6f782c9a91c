// bmp_main.cpp - bmp: draws BMP files over the whole screen, as the start-up script shows the
// splash picture ("bmp usr/share/bmp/splsh.bmp").
//
//     bmp [-o DEVICE] FILE...
//
// Each file is drawn at 0, 0 as a 320 x 240 picture, the next over the one before; a file that
// cannot be read draws nothing. -o opens an output device for writing (it is not drawn on).
// korvex-boot's build draws through the boot screen's set-up and image drawing, korvex-app's
// through the toolkit's.
#include <cstring>
#include "fs/vfs.h"
#include "gui/gui_graphics.h"
#ifdef KORVEX_IMAGE_BOOT
#include "boot/boot_graphics.h"
#endif
#include "programs/programs.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

static void bmp_draw(const char *path) {
    gui_image picture = {GUI_SCREEN_WIDTH, GUI_SCREEN_HEIGHT, "", nullptr};
    if (strlen(path) >= sizeof picture.path)
        return;  // a name the record cannot hold names no file it could draw
    strcpy(picture.path, path);
#ifdef KORVEX_IMAGE_BOOT
    boot_init_graphics();
    boot_draw_image(0, 0, &picture, 0);
#else
    gui_init_graphics();
    gui_draw_image(0, 0, &picture, 0);
#endif
}

int bmp_main(int argc, char *argv[]) {
    int out = -1;
    for (int i = 1; i < argc && argv[i]; i++) {
        if (strcmp(argv[i], "-o") != 0) {
            bmp_draw(argv[i]);
            continue;
        }
        const char *device = i + 1 < argc ? argv[++i] : nullptr;
        if (out >= 0)
            close(out);
        out = device ? open(device, (int)OPEN_WRITE) : -1;
        if (out < 0) {
            fprintf(stderr, "error: cannot open output device\r\n");
            return -1;
        }
    }
    if (out >= 0)
        close(out);
    return 0;
}

}  // namespace korvex
