// setup_store.cpp - reading whole files and replacing "/etc/.setup" so that a power loss never
// leaves a torn record that the next start would take.
//
// The EEPROM takes a 64-byte page at a time, and the file system writes a file's blocks one by
// one and its size last, so rewriting "/etc/.setup" in place can be cut half way with the file
// still 324 bytes long. A save therefore runs in three steps, each leaving a state the next
// start can tell apart:
//   1. the new record is written whole into "/etc/.nsetup" (a cut leaves it short: not whole);
//   2. it is copied over "/etc/.setup" (a cut may tear .setup, but .nsetup is whole);
//   3. "/etc/.nsetup" is removed (a cut leaves it whole, or short after its blocks went).
// At the next start setup_store_recover redoes step 2 from a whole .nsetup and removes one that
// is not whole: the record in use is then the old one or the new one, each whole. The new file
// is the last entry of /etc when a save removes it, so that removal moves no other entry.
//
// A full /etc (no block, or no inode, for the new file) must not cost the user the change. The
// backup "/etc/.bsetup", a whole record of the same size, then steps aside: it is read, removed,
// and made again once the save is through, which gives the new file the room it needs. A power
// loss before the backup is back leaves /etc without it, and perhaps without the room it took
// (a removal cut short keeps its blocks from use). The next start reads the record all the same
// and makes the backup again from the built-in defaults where it can, as for any missing backup;
// the record in use stays the old or the new one, whole, as above. A later save that finds
// neither room nor a backup rewrites the record in place.
#include "storage/setup/setup_internal.h"
#include <cstring>
#include "fs/vfs.h"
#include "kernel/errors.h"
#include "ulib/errno.h"
#include "ulib/syscalls.h"

namespace korvex {

namespace {

bool file_exists(const char *path, uint32_t *size) {
    stat_record st;
    if (stat(path, &st) != 0)
        return false;
    *size = st.size;
    return true;
}

// Writes the whole image into the file at path, opened with flags. SETUP_SIZE, or -1.
int put_image(const char *path, uint32_t flags, const setup *image) {
    int fd = open(path, (int)flags, 0);
    if (fd < 0)
        return -1;
    int n = write(fd, image, SETUP_SIZE);
    int c = close(fd);
    return n == SETUP_SIZE && c == 0 ? SETUP_SIZE : -1;
}

// Step 2 and 3: image over "/etc/.setup", then the new file goes. An existing record of the
// right length is rewritten in place (no block changes hands); any other is emptied first.
int replace_record(const setup *image) {
    uint32_t size;
    if (!file_exists(SETUP_PATH, &size))
        return rename(SETUP_NEW_PATH, SETUP_PATH) == 0 ? SETUP_SIZE : SETUP_STORE_FAILED;
    uint32_t flags = OPEN_WRITE | (size == (uint32_t)SETUP_SIZE ? 0 : OPEN_TRUNC);
    if (put_image(SETUP_PATH, flags, image) != SETUP_SIZE)
        return SETUP_STORE_FAILED;  // the new file stays: the next start finishes the copy
    remove(SETUP_NEW_PATH);
    return SETUP_SIZE;
}

// Step 1: image whole into the new file. SETUP_SIZE; else the new file is gone again and the
// result is SETUP_STORE_NOT_MADE, with *no_room telling whether /etc lacked a block or an inode
// for it (error 51, or a write that took only part of the record).
int write_new(const setup *image, bool *no_room) {
    errno_set(0);
    int fd = open(SETUP_NEW_PATH, OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC, 0);
    int n = fd < 0 ? -1 : write(fd, image, SETUP_SIZE);
    // read before the close, which clears the error
    *no_room = errno_get() == ERR_NOSPC || (n >= 0 && n < SETUP_SIZE);
    int c = fd < 0 ? -1 : close(fd);
    if (n == SETUP_SIZE && c == 0)
        return SETUP_SIZE;
    remove(SETUP_NEW_PATH);
    return SETUP_STORE_NOT_MADE;
}

// No room and no backup to set aside (a power loss in the middle of an earlier such save can
// leave /etc so): the record is rewritten where it stands, which takes no block and no inode.
// Only a power loss during these few page writes could then tear it.
int write_in_place(const setup *image) {
    uint32_t size;
    if (!file_exists(SETUP_PATH, &size) || size != (uint32_t)SETUP_SIZE)
        return SETUP_STORE_NOT_MADE;
    return put_image(SETUP_PATH, OPEN_WRITE, image) == SETUP_SIZE ? SETUP_SIZE : SETUP_STORE_FAILED;
}

// The save with the backup set aside for the new file's room (see above).
int write_in_backups_room(const setup *image) {
    setup backup;
    if (setup_record_read(SETUP_BACKUP_PATH, &backup) != SETUP_SIZE)
        return write_in_place(image);
    if (remove(SETUP_BACKUP_PATH) != 0)
        return SETUP_STORE_NOT_MADE;
    bool no_room = false;
    int n = write_new(image, &no_room);
    if (n == SETUP_SIZE)
        n = replace_record(image);
    put_image(SETUP_BACKUP_PATH, OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC, &backup);
    return n;
}

}  // namespace

int setup_file_read(const char *path, void *buf, int size) {
    int fd = open(path, OPEN_READ, 0);
    if (fd < 0)
        return -1;
    int got = 0;
    while (got <= size) {
        int n = read(fd, (char *)buf + got, size + 1 - got);
        if (n <= 0)
            break;
        got += n;
    }
    close(fd);
    return got;
}

int setup_record_read(const char *path, setup *out) {
    char buf[SETUP_SIZE + 1];
    int n = setup_file_read(path, buf, SETUP_SIZE);
    if (n == SETUP_SIZE)
        memcpy(out, buf, SETUP_SIZE);
    return n;
}

int setup_store_write(const setup *image) {
    bool no_room = false;
    if (write_new(image, &no_room) == SETUP_SIZE)
        return replace_record(image);
    return no_room ? write_in_backups_room(image) : SETUP_STORE_NOT_MADE;
}

void setup_store_recover() {
    uint32_t size;
    if (!file_exists(SETUP_NEW_PATH, &size))
        return;
    setup image;
    if (setup_record_read(SETUP_NEW_PATH, &image) == SETUP_SIZE)
        replace_record(&image);
    else
        remove(SETUP_NEW_PATH);
}

}  // namespace korvex
