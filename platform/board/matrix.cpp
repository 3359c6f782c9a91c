// matrix.cpp - the bus matrix (0xFFFFEE00): only its master remap control (offset 0x00),
// which the power-off sequence clears, is modelled; the memory map itself never changes here.
#include "board_internal.h"
#include "bus.h"

static uint32_t s_mrcr;

static uint32_t matrix_read(uint32_t off, int width) {
    if (width == 4 && off == 0x00)
        return s_mrcr;
    bus_bad_access("matrix", "register not modelled", off, width);
    return 0;
}

static void matrix_write(uint32_t off, uint32_t v, int width) {
    if (width == 4 && off == 0x00) {
        s_mrcr = v & 3;
        return;
    }
    bus_bad_access("matrix", "register not modelled", off, width);
}

static const bus_model s_matrix = {"matrix", 0xFFFFEE00, 0x200, matrix_read, matrix_write};

int matrix_attach() {
    s_mrcr = 0;
    return bus_attach(&s_matrix);
}
