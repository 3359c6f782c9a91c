// sim_flash.cpp - the flash chips as the factory and the first-stage loader see them.
//
// The chip files hold each flash byte inverted (platform/board/storage.h): a hole is erased
// flash. The factory programs a new chip: korvex-boot into /dev/hd/hdb and korvex-app into
// /dev/hd/hdc, each sealed with its boot_trailer in the partition's last 12 bytes, and the data
// image into /dev/hd/hdd. A firmware image in flash is what the program file holds for memory:
// the file part of each loadable segment of the ELF program, in order (no symbols, no debug
// information), as a raw image programmed from the partition's start.
//
// boot_trailer, little-endian: u32 start offset of the image, u32 its size, u16 CRC-16/MODBUS
// of its bytes, u16 mark 0xABCD (programmed with -f, as here) or 0xDCBA. The loader starts an
// image only when the mark is one of the two, the image lies inside the partition before the
// trailer and its CRC matches.
//
// A partition the updater has written holds no trailer: it holds the ELF program file as sent,
// then the fill of the transfer's last packet. The loader takes such a program when its header
// is whole and every loadable segment and the section headers lie inside the partition, with
// the mandatory empty first section header in place (a transfer cut short leaves that table,
// at the file's end, erased); it copies the file out of the flash into the state folder and
// runs that copy.
//
// A sanitizer build's images carry the sanitizer's code and tables and outgrow the
// instrument's partitions (korvex-boot's 4 MiB). There, and only there, an image that does not
// fit is not placed: its partition gets the trailer of an empty image, so the loader's checks
// still run (an erased or damaged trailer still stops the start) while the program itself is
// the one started, and the factory says so. A normal build leaves such a partition erased.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "board_link.h"
#include "sim.h"
#include "storage.h"

namespace {

constexpr uint32_t TRAILER_SIZE = 12;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZER_BUILD = true;
#else
constexpr bool SANITIZER_BUILD = false;
#endif
constexpr uint16_t MARK_FORCED = 0xABCD, MARK_PLAIN = 0xDCBA;
const char *const CHIP_FILE[FLASH_CHIPS] = {STATE_FLASH0, STATE_FLASH1};

const flash_partition &partition_of(sim_image image) {
    return image == sim_image::boot ? FLASH_HDB : FLASH_HDC;
}

// CRC-16/MODBUS a byte at a time from a table: the loader checks megabytes at every power-on,
// and under the i386 emulator the bit loop costs more than a tenth of a second.
struct crc16_table {
    uint16_t v[256];
    constexpr crc16_table() : v() {
        for (int b = 0; b < 256; b++) {
            uint16_t crc = (uint16_t)b;
            for (int i = 0; i < 8; i++)
                crc = crc & 1 ? (uint16_t)(crc >> 1 ^ 0xA001) : (uint16_t)(crc >> 1);
            v[b] = crc;
        }
    }
};
constexpr crc16_table CRC16_TABLE;

uint16_t crc16(uint16_t crc, const uint8_t *p, size_t n) {
    while (n--)
        crc = (uint16_t)(crc >> 8 ^ CRC16_TABLE.v[(crc ^ *p++) & 0xFF]);
    return crc;
}

void put16(uint8_t *p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

void put32(uint8_t *p, uint32_t v) {
    put16(p, (uint16_t)v);
    put16(p + 2, (uint16_t)(v >> 16));
}

uint32_t get32(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Reads the whole file; null (errno set) when it cannot. The caller frees it.
uint8_t *file_bytes(const char *path, size_t *size) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0)
            close(fd);
        return nullptr;
    }
    uint8_t *buf = (uint8_t *)malloc(st.st_size ? (size_t)st.st_size : 1);
    ssize_t n = buf ? pread(fd, buf, (size_t)st.st_size, 0) : -1;
    close(fd);
    if (n != (ssize_t)st.st_size) {
        free(buf);
        errno = EIO;
        return nullptr;
    }
    *size = (size_t)st.st_size;
    return buf;
}

// The loadable bytes of an ELF program in place at the start of buf; their count, or 0 when
// buf holds no 32-bit ELF program with loadable segments inside the file.
size_t loadable_bytes(uint8_t *buf, size_t size) {
    Elf32_Ehdr eh;
    if (size < sizeof eh)
        return 0;
    memcpy(&eh, buf, sizeof eh);
    if (memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS32 ||
        eh.e_phentsize != sizeof(Elf32_Phdr) ||
        eh.e_phoff + (uint64_t)eh.e_phnum * sizeof(Elf32_Phdr) > size)
        return 0;
    Elf32_Phdr ph[64];
    int count = eh.e_phnum < 64 ? eh.e_phnum : 64;
    memcpy(ph, buf + eh.e_phoff, (size_t)count * sizeof(Elf32_Phdr));
    size_t out = 0;
    for (int i = 0; i < count; i++) {
        if (ph[i].p_type != PT_LOAD)
            continue;
        if (ph[i].p_offset + (uint64_t)ph[i].p_filesz > size || ph[i].p_offset < out)
            return 0;
        memmove(buf + out, buf + ph[i].p_offset, ph[i].p_filesz);
        out += ph[i].p_filesz;
    }
    return out;
}

// Writes flash bytes (inverting them) at a chip offset. 0 or a negative errno.
int flash_write(const char *abs, int chip, uint32_t offset, const uint8_t *data, size_t len) {
    uint8_t chunk[65536];
    for (size_t done = 0; done < len;) {
        size_t n = len - done < sizeof chunk ? len - done : sizeof chunk;
        bool erased = true;
        for (size_t i = 0; i < n; i++) {
            chunk[i] = (uint8_t)~data[done + i];
            erased &= chunk[i] == 0;
        }
        if (!erased) {  // a new chip reads erased already: holes stay holes
            int rc = sim_state_write(abs, CHIP_FILE[chip], offset + done, chunk, n);
            if (rc < 0)
                return rc;
        }
        done += n;
    }
    return 0;
}

int flash_read(const char *abs, int chip, uint32_t offset, uint8_t *buf, size_t len) {
    int rc = sim_state_read(abs, CHIP_FILE[chip], offset, buf, len);
    for (size_t i = 0; rc == 0 && i < len; i++)
        buf[i] = (uint8_t)~buf[i];
    return rc;
}

// Programs one partition from a file of the build: an ELF program as its loadable bytes,
// sealed with a trailer; else (the data image) the file as it is.
void program_partition(const char *abs, const flash_partition &p, const char *path, bool sealed,
                       const char *what) {
    size_t size = 0;
    uint8_t *buf = path[0] ? file_bytes(path, &size) : nullptr;
    if (!buf) {
        sim_say("factory: %s left erased: %s %s", p.node, what,
                path[0] ? strerror(errno) : "has no path");
        return;
    }
    if (sealed)
        size = loadable_bytes(buf, size);
    uint32_t room = p.size - (sealed ? TRAILER_SIZE : 0);
    const char *problem = sealed && size == 0 ? "is no ELF program with loadable segments"
                          : size > room        ? "does not fit"
                                               : nullptr;
    bool unplaced = SANITIZER_BUILD && sealed && size > room && size != 0;
    if (unplaced)
        problem = nullptr;
    int rc = problem || unplaced ? 0 : flash_write(abs, p.chip, p.offset, buf, size);
    if (!problem && rc == 0 && sealed) {
        uint32_t placed = unplaced ? 0 : (uint32_t)size;
        uint8_t trailer[TRAILER_SIZE];
        put32(trailer, 0);
        put32(trailer + 4, placed);
        put16(trailer + 8, crc16(0xFFFF, buf, placed));
        put16(trailer + 10, MARK_FORCED);
        rc = flash_write(abs, p.chip, p.offset + p.size - TRAILER_SIZE, trailer, sizeof trailer);
    }
    free(buf);
    if (unplaced && rc == 0)
        sim_say("factory: %s sealed empty for %s (%s, %zu bytes): a sanitizer build's image does "
                "not fit the partition (%u bytes), so the program runs without its bytes in flash",
                p.node, what, path, size, (unsigned)room);
    else if (problem)
        sim_say("factory: %s left erased: %s (%s, %zu bytes) %s (%u bytes)", p.node, what, path,
                size, problem, (unsigned)room);
    else if (rc < 0)
        sim_warn("factory: cannot program %s: %s", p.node, strerror(-rc));
    else
        sim_say("factory: %s programmed with %s (%zu bytes%s)", p.node, what, size,
                sealed ? ", sealed" : "");
}

// The length of the ELF program file at the start of a partition: 0, with the reason in why,
// when it is none or is damaged or truncated.
uint32_t elf_length(const char *abs, const flash_partition &p, char *why) {
    Elf32_Ehdr eh;
    if (flash_read(abs, p.chip, p.offset, (uint8_t *)&eh, sizeof eh) < 0 ||
        memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS32) {
        why[0] = '\0';   // no program at all
        return 0;
    }
    uint64_t end = sizeof eh;
    if (eh.e_phentsize != sizeof(Elf32_Phdr) || eh.e_phnum == 0 || eh.e_phnum > 64 ||
        eh.e_shentsize != sizeof(Elf32_Shdr) || eh.e_shnum == 0 || eh.e_shstrndx >= eh.e_shnum ||
        (uint64_t)eh.e_phoff + eh.e_phnum * sizeof(Elf32_Phdr) > p.size ||
        (uint64_t)eh.e_shoff + eh.e_shnum * sizeof(Elf32_Shdr) > p.size) {
        snprintf(why, SIM_WHY_MAX, "the ELF header in %s is damaged", p.node);
        return 0;
    }
    Elf32_Phdr ph[64];
    flash_read(abs, p.chip, p.offset + eh.e_phoff, (uint8_t *)ph, eh.e_phnum * sizeof(Elf32_Phdr));
    for (int i = 0; i < eh.e_phnum; i++) {
        uint64_t seg_end = (uint64_t)ph[i].p_offset + ph[i].p_filesz;
        if (ph[i].p_type == PT_LOAD && seg_end > p.size) {
            snprintf(why, SIM_WHY_MAX, "a loadable segment of the program in %s lies outside it",
                     p.node);
            return 0;
        }
        end = seg_end > end ? seg_end : end;
    }
    Elf32_Shdr first;
    flash_read(abs, p.chip, p.offset + eh.e_shoff, (uint8_t *)&first, sizeof first);
    const uint8_t *b = (const uint8_t *)&first;
    for (size_t i = 0; i < sizeof first; i++)
        if (b[i] != 0) {
            snprintf(why, SIM_WHY_MAX, "the program in %s is truncated or damaged (its section "
                     "headers are not there)", p.node);
            return 0;
        }
    uint64_t sh_end = (uint64_t)eh.e_shoff + eh.e_shnum * sizeof(Elf32_Shdr);
    end = sh_end > end ? sh_end : end;
    end = (uint64_t)eh.e_phoff + eh.e_phnum * sizeof(Elf32_Phdr) > end
              ? (uint64_t)eh.e_phoff + eh.e_phnum * sizeof(Elf32_Phdr)
              : end;
    return (uint32_t)end;
}

}  // namespace

int sim_flash_elf(const char *abs, sim_image image, char *path, char *why) {
    const flash_partition &p = partition_of(image);
    uint32_t length = elf_length(abs, p, why);
    if (length == 0)
        return why[0] ? -1 : -2;
    char name[32];
    snprintf(name, sizeof name, "%s.elf", p.node + strlen("/dev/hd/"));
    if (!sim_state_path(abs, name, path)) {
        snprintf(why, SIM_WHY_MAX, "the state folder's path is too long");
        return -1;
    }
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    int rc = fd < 0 ? -errno : 0;
    uint8_t chunk[65536];
    for (uint32_t done = 0; rc == 0 && done < length;) {
        uint32_t n = length - done < sizeof chunk ? length - done : (uint32_t)sizeof chunk;
        rc = flash_read(abs, p.chip, p.offset + done, chunk, n);
        if (rc == 0 && write(fd, chunk, n) != (ssize_t)n)
            rc = -EIO;
        done += n;
    }
    if (fd >= 0 && (close(fd) != 0 || fchmodat(AT_FDCWD, path, 0755, 0) != 0) && rc == 0)
        rc = -errno;
    if (rc < 0) {
        snprintf(why, SIM_WHY_MAX, "cannot copy the program of %s out: %s", p.node, strerror(-rc));
        return -1;
    }
    return 0;
}

void sim_factory_program(const sim_world *w, bool chip0, bool chip1) {
    if (chip0) {
        program_partition(w->abs, FLASH_HDB, w->images[(int)sim_image::boot], true, "korvex-boot");
        program_partition(w->abs, FLASH_HDC, w->images[(int)sim_image::app], true, "korvex-app");
    }
    if (chip1)
        program_partition(w->abs, FLASH_HDD, w->data, false, "the data image");
}

int sim_flash_check(const char *abs, sim_image image, char *why) {
    const flash_partition &p = partition_of(image);
    uint8_t t[TRAILER_SIZE];
    int rc = flash_read(abs, p.chip, p.offset + p.size - TRAILER_SIZE, t, sizeof t);
    if (rc < 0) {
        snprintf(why, SIM_WHY_MAX, "%s cannot be read: %s", p.node, strerror(-rc));
        return -1;
    }
    uint32_t start = get32(t), size = get32(t + 4);
    uint16_t crc = (uint16_t)(t[8] | t[9] << 8), mark = (uint16_t)(t[10] | t[11] << 8);
    if (mark != MARK_FORCED && mark != MARK_PLAIN) {
        snprintf(why, SIM_WHY_MAX, "%s holds no sealed image (no trailer)", p.node);
        return -1;
    }
    if (start > p.size - TRAILER_SIZE || size > p.size - TRAILER_SIZE - start) {
        snprintf(why, SIM_WHY_MAX, "the trailer of %s names bytes outside the partition", p.node);
        return -1;
    }
    uint16_t sum = 0xFFFF;
    uint8_t chunk[65536];
    for (uint32_t done = 0; done < size && rc == 0;) {
        uint32_t n = size - done < sizeof chunk ? size - done : (uint32_t)sizeof chunk;
        rc = flash_read(abs, p.chip, p.offset + start + done, chunk, n);
        sum = crc16(sum, chunk, n);
        done += n;
    }
    if (rc < 0 || sum != crc) {
        snprintf(why, SIM_WHY_MAX, "the image in %s is damaged (CRC %04X, trailer %04X)",
                 p.node, (unsigned)sum, (unsigned)crc);
        return -1;
    }
    return 0;
}
