// setup_load.cpp - loading the setup at start and saving it, with its companion values.
//
// Load order: an interrupted replace is finished; the voltage-drop reference; the backup
// "/etc/.bsetup" (made from the built-in defaults when missing, where /etc has the room); the
// record "/etc/.setup" (made from a whole backup, or from the defaults, when missing or not
// whole); the model word of the fitted board; the memory mode handed to the card; the sort
// order of the results memory; then the general settings are unpacked. A file is used only
// when it holds exactly its record, so a record that is short, long or missing never leaves
// part of itself in use.
#include <cstring>
#include "drivers/board/dev_board.h"
#include "drivers/sd/dev_sd.h"
#include "fs/vfs.h"
#include "storage/setup/setup_internal.h"
#include "ulib/syscalls.h"

namespace korvex {

setup setup_live;
uint8_t mem_mode_active;
float drop_zref;

namespace {

constexpr uint8_t BOARD_ID_MASK = 0x1F;

// A new file at path holding count bytes; 0, or -1 when it cannot be made or written.
int create_file(const char *path, const void *bytes, int count) {
    int fd = open(path, OPEN_WRITE | OPEN_CREATE, 0);
    if (fd < 0)
        return -1;
    close(fd);
    if ((fd = open(path, OPEN_WRITE, 0)) < 0)
        return -1;
    int n = write(fd, bytes, count);
    int c = close(fd);
    return n == count && c == 0 ? 0 : -1;
}

// The reference impedance of the voltage-drop test; a missing file is made with 0 ohm.
// 0, or -1 when the file could not be made.
int load_dvref() {
    char bytes[sizeof(float) + 1] = {};
    int n = setup_file_read(SETUP_DVREF_PATH, bytes, (int)sizeof(float));
    if (n == (int)sizeof(float)) {
        memcpy(&drop_zref, bytes, sizeof drop_zref);
        return 0;
    }
    drop_zref = 0;
    if (n >= 0)
        return 0;  // not a whole value: unused, and left as it is
    memset(bytes, 0, sizeof bytes);
    return create_file(SETUP_DVREF_PATH, bytes, (int)sizeof(float));
}

}  // namespace

int setup_save_dvref(float z) {
    bool same = memcmp(&drop_zref, &z, sizeof z) == 0;
    drop_zref = z;
    if (same)
        return 0;
    int fd = open(SETUP_DVREF_PATH, OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC, 0);
    if (fd < 0)
        return -1;
    int n = write(fd, &z, (int)sizeof z);
    int c = close(fd);
    return n == (int)sizeof z && c == 0 ? 0 : -1;
}

namespace {

// The backup into the live image. 1 when the live image now holds a whole backup (read, or
// just made from the defaults with the board identifier), 0 when there is none (a backup of
// another length is removed), -1 when a missing backup could not be made.
int load_backup(uint8_t board_flag) {
    setup image;
    int n = setup_record_read(SETUP_BACKUP_PATH, &image);
    if (n == SETUP_SIZE) {
        setup_live = image;
        return 1;
    }
    if (n >= 0) {
        remove(SETUP_BACKUP_PATH);
        return 0;
    }
    setup_live = *setup_defaults_of(board_flag);
    setup_live.release = uint16_t(dev_board_read_id() & BOARD_ID_MASK);
    return create_file(SETUP_BACKUP_PATH, &setup_live, SETUP_SIZE) == 0 ? 1 : -1;
}

// The record into the live image. True when what the live image holds came whole from a file
// or went whole into "/etc/.setup". A record that is missing or not whole is made again from a
// whole backup; without one, a missing record is made from the defaults and one that is not
// whole is left for the next save.
bool load_record(uint8_t board_flag, bool backup_whole) {
    setup image;
    int n = setup_record_read(SETUP_PATH, &image);
    if (n == SETUP_SIZE) {
        setup_live = image;
        return true;
    }
    if (!backup_whole && n >= 0)
        return false;
    if (!backup_whole)
        setup_live = *setup_defaults_of(board_flag);
    return setup_store_write(&setup_live) == SETUP_SIZE || backup_whole;
}

void apply_model_word(uint8_t board_flag) {
    if (board_flag == 0)
        setup_live.model = setup_model_bcd(model_number_base);
    else if (board_flag == 1)
        setup_live.model = setup_model_bcd(model_number_rcdb);
}

void hand_memory_mode_to_card() {
    int fd = open("/dev/hd/sd0", OPEN_READ | OPEN_WRITE, 0);
    if (fd < 0)
        return;
    uint8_t mode = setup_live.memMode;
    ioctl(fd, (int)SD_SET_FLAG, &mode);
    close(fd);
}

void load_sort_order() {
    int fd = open(SETUP_SORT_PATH, OPEN_READ, 0);
    if (fd < 0)
        return;
    uint8_t order;
    if (read(fd, &order, 1) == 1)
        setup_live.sortOrder = order;
    close(fd);
}

// /etc cannot take a file: the defaults are used, nothing more is done.
int load_failed(setup_values *v, uint8_t board_flag) {
    setup_live = *setup_defaults_of(board_flag);
    setup_unpack_general(v);
    return -1;
}

}  // namespace

int setup_load(setup_values *v, uint8_t board_flag) {
    setup_store_recover();
    if (load_dvref() < 0)
        return load_failed(v, board_flag);
    // A backup that a full /etc has no room to make again does not keep the record from use.
    bool whole = load_record(board_flag, load_backup(board_flag) == 1);
    if (!whole)
        setup_live = *setup_defaults_of(board_flag);
    apply_model_word(board_flag);
    hand_memory_mode_to_card();
    load_sort_order();
    setup_unpack_general(v);
    return whole ? 0 : -1;
}

int setup_save(const setup_values *v) {
    setup next = setup_live;
    setup_pack_general(&next, v);
    int n = setup_store_write(&next);
    if (n != SETUP_STORE_NOT_MADE)
        setup_live = next;
    return n == SETUP_SIZE ? SETUP_SIZE : -1;
}

}  // namespace korvex
