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
#include "storage/setup/setup_internal.h"
#include <cstring>
#include "fs/vfs.h"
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
    int fd = open(SETUP_NEW_PATH, OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC, 0);
    if (fd < 0)
        return SETUP_STORE_NOT_MADE;
    int n = write(fd, image, SETUP_SIZE);
    if (close(fd) != 0 || n != SETUP_SIZE) {
        remove(SETUP_NEW_PATH);
        return SETUP_STORE_FAILED;
    }
    return replace_record(image);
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
