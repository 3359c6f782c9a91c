// matrix.cpp - the bus matrix (0xFFFFEE00): only its master remap control (offset 0x00),
// which the power-off sequence clears, and the external bus's chip-select assignment EBI_CSA
// (0x30), which the keypad driver sets, are modelled; they are recorded only: the memory map
// and the external bus never change here.
#include "board_internal.h"
#include "bus.h"

static uint32_t s_mrcr, s_csa;

static uint32_t matrix_read(uint32_t off, int width) {
    if (width == 4 && off == 0x00)
        return s_mrcr;
    if (width == 4 && off == 0x30)
        return s_csa;
    bus_bad_access("matrix", "register not modelled", off, width);
    return 0;
}

static void matrix_write(uint32_t off, uint32_t v, int width) {
    if (width == 4 && off == 0x00) {
        s_mrcr = v & 3;
        return;
    }
    if (width == 4 && off == 0x30) {
        s_csa = v;
        return;
    }
    bus_bad_access("matrix", "register not modelled", off, width);
}

static const bus_model s_matrix = {"matrix", 0xFFFFEE00, 0x200, matrix_read, matrix_write};

int matrix_attach() {
    s_mrcr = 0;
    s_csa = 0;
    return bus_attach(&s_matrix);
}
