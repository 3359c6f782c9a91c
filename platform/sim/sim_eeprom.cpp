// sim_eeprom.cpp - the EEPROM as the factory leaves it.
//
// An instrument leaves the factory with /etc formatted on its EEPROM ("/usr/etc/.mount" mounts
// it at every start, and the setup and identity files live there). A new eeprom.bin gets the
// etc image: a ufs volume of the EEPROM's 32 KiB made by mkufs with the geometry of the
// firmware's own EEPROM format (100 nodes, 499 blocks of 64 bytes), written from byte 0 up to
// the boot-mode word (prod_flag_word, which "shutdown -r" writes past the volume's end): that
// word and the bytes after it stay blank, as the firmware's own format leaves them, so a new
// instrument starts korvex-app. The EEPROM's bytes are stored as they are (no inversion,
// unlike the flash chips).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "board_link.h"
#include "sim.h"

namespace {

// Reads the whole file (at most max bytes) into buf; its size, or a negative errno (-EFBIG
// when it is larger than max).
long read_small_file(const char *path, unsigned char *buf, size_t max) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    struct stat st;
    long rc = fstat(fd, &st) == 0 ? 0 : -errno;
    if (rc == 0 && (uint64_t)st.st_size > max)
        rc = -EFBIG;
    if (rc == 0) {
        ssize_t n = pread(fd, buf, (size_t)st.st_size, 0);
        rc = n == (ssize_t)st.st_size ? (long)n : n < 0 ? -errno : -EIO;
    }
    close(fd);
    return rc;
}

}  // namespace

void sim_factory_eeprom(const sim_world *w) {
    static unsigned char image[STATE_EEPROM_SIZE];
    if (!w->etc[0]) {
        sim_say("factory: /dev/hd/hde left blank: the etc image has no path");
        return;
    }
    long n = read_small_file(w->etc, image, sizeof image);
    if (n > (long)PROD_FLAG_OFFSET) {  // what lies from the boot-mode word on must be unused
        bool used = false;
        for (long i = (long)PROD_FLAG_OFFSET; i < n; i++)
            used |= image[i] != 0;
        n = used ? -EFBIG : (long)PROD_FLAG_OFFSET;
    }
    if (n == -EFBIG) {
        sim_say("factory: /dev/hd/hde left blank: the etc image (%s) does not fit below the "
                "boot-mode word (%llu bytes)",
                w->etc, (unsigned long long)PROD_FLAG_OFFSET);
        return;
    }
    if (n < 0) {
        sim_say("factory: /dev/hd/hde left blank: the etc image %s: %s", w->etc, strerror((int)-n));
        return;
    }
    int rc = sim_state_write(w->abs, STATE_EEPROM, 0, image, (size_t)n);
    if (rc < 0)
        sim_warn("factory: cannot write /dev/hd/hde: %s", strerror(-rc));
    else
        sim_say("factory: /dev/hd/hde formatted for /etc with the etc image (%ld bytes)", n);
}
