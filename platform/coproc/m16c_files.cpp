// m16c_files.cpp - the store of the measurement co-processor's production mode (m16c_store.h),
// kept in the state folder's m16c_files.bin: a header with the production-mode request, then
// its two volumes.
//
// A file whose header lacks the magic word is a new co-processor: both volumes formatted, the
// adjustment file ".adjust" on each, its copy ".oldadj" on hdb, as the factory leaves them.
#include <cstring>
#include <sys/mman.h>
#include "board.h"
#include "m16c_store.h"

constexpr uint32_t M16C_FACTORY_NODES = 120, M16C_FACTORY_BLOCKS = 1000;

static_assert(sizeof(m16c_files_file) <= STATE_M16C_FILES_SIZE, "m16c_files.bin layout");

static m16c_files_file *s_files;

// The factory's adjustment values: 78 words, each channel's gain at its nominal 0x4000 plus
// its index, so that copies can be told from a blank file.
static void m16c_factory_adjust(m16c_file *f, const char *name) {
    strcpy(f->name, name);
    f->size = M16C_ADJUST_SIZE;
    for (int i = 0; i < M16C_ADJUST_SIZE / 2; i++) {
        uint16_t v = (uint16_t)(0x4000 + i);
        f->data[2 * i] = (uint8_t)v;
        f->data[2 * i + 1] = (uint8_t)(v >> 8);
    }
}

static void m16c_files_factory(m16c_files_file *f) {
    memset(f, 0, sizeof *f);
    for (m16c_volume &v : f->volumes) {
        v.formatted = 1;
        v.nodes = M16C_FACTORY_NODES;
        v.blocks = M16C_FACTORY_BLOCKS;
        m16c_factory_adjust(&v.files[0], ".adjust");
    }
    m16c_factory_adjust(&f->volumes[0].files[1], ".oldadj");
    f->magic = M16C_FILES_MAGIC;
}

int m16c_files_attach() {
    if (s_files)
        munmap(s_files, STATE_M16C_FILES_SIZE);
    s_files = (m16c_files_file *)state_map(STATE_M16C_FILES, STATE_M16C_FILES_SIZE, 0, nullptr,
                                           true, nullptr);
    if (!s_files)
        return -1;
    if (s_files->magic != M16C_FILES_MAGIC)
        m16c_files_factory(s_files);
    return 0;
}

void m16c_files_request_production() {
    if (s_files)
        s_files->production = 1;
}

bool m16c_files_take_production() {
    if (!s_files || !s_files->production)
        return false;
    s_files->production = 0;
    return true;
}

m16c_volume *m16c_files_volume(int v) {
    return s_files && v >= 0 && v < M16C_VOLUMES ? &s_files->volumes[v] : nullptr;
}
