// ufs_test_util.h - a ufs volume on a device in memory, with failures a test can switch on.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include "fs/ufs/ufs.h"

namespace ufs_test {

using namespace korvex;

constexpr uint32_t TEST_TIME = 1700000000;
inline uint32_t test_clock = TEST_TIME;
inline uint32_t test_now() { return test_clock; }

// The device: reads and writes stop at its end; a write at or after write call number
// fail_writes_from (counted from 0) fails, as does every read while fail_reads is set. With a
// page size set, a write call moves at most up to the next page boundary, as the EEPROM takes a
// page at a time: the layer's write then takes one call per page touched.
struct mem_device {
    std::vector<uint8_t> bytes;
    long writes = 0;
    long fail_writes_from = -1;
    bool fail_reads = false;
    uint32_t page = 0;
    ufs_device dev{};

    explicit mem_device(size_t size) : bytes(size, 0) {
        dev.read = read;
        dev.write = write;
        dev.ctx = this;
        dev.size = uint32_t(size);
        dev.now = test_now;
    }
    mem_device(const mem_device &) = delete;

    static long read(void *ctx, uint32_t off, void *buf, uint32_t count) {
        auto *d = static_cast<mem_device *>(ctx);
        if (d->fail_reads || off >= d->bytes.size())
            return -1;
        uint32_t n = std::min<uint32_t>(count, uint32_t(d->bytes.size() - off));
        memcpy(buf, d->bytes.data() + off, n);
        return n;
    }
    static long write(void *ctx, uint32_t off, const void *buf, uint32_t count) {
        auto *d = static_cast<mem_device *>(ctx);
        long call = d->writes++;
        if ((d->fail_writes_from >= 0 && call >= d->fail_writes_from) || off >= d->bytes.size())
            return -1;
        uint32_t n = std::min<uint32_t>(count, uint32_t(d->bytes.size() - off));
        if (d->page)
            n = std::min<uint32_t>(n, d->page - off % d->page);
        memcpy(d->bytes.data() + off, buf, n);
        return n;
    }
};

// A freshly formatted and mounted volume.
struct volume {
    mem_device mem;
    ufs_volume vol{};
    uint32_t blocks;

    volume(uint32_t device_size, uint32_t inodes, uint32_t block_count, uint32_t block_size,
           uint32_t first = 0)
        : mem(device_size), blocks(block_count) {
        format_result = ufs_makefs(&mem.dev, inodes, &blocks, block_size, device_size);
        mount_result = format_result < 0 ? format_result : ufs_mount(&vol, &mem.dev, first);
    }
    ~volume() {
        if (vol.super.bitmap)
            ufs_umount(&vol);
    }
    int format_result, mount_result;

    uint32_t root() const { return vol.first; }
    bool block_used(uint32_t n) const { return vol.super.bitmap[n / 8] & (1u << (n % 8)); }
    uint32_t used_blocks() const {
        uint32_t n = 0;
        for (uint32_t i = 0; i < vol.block_count; i++)
            n += block_used(i);
        return n;
    }
    // The raw inode record fields.
    uint32_t inode_field(uint32_t inode, uint32_t offset, int width) const {
        const uint8_t *p = mem.bytes.data() + vol.super.inode_table_offset +
                           (inode - vol.first) * UFS_INODE_SIZE + offset;
        return width == 2 ? uint32_t(p[0] | p[1] << 8)
                          : uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
    }
    uint32_t inode_size(uint32_t inode) const { return inode_field(inode, 2, 4); }
    uint16_t first_block(uint32_t inode) const { return uint16_t(inode_field(inode, 12, 2)); }
    uint16_t single_block(uint32_t inode) const { return uint16_t(inode_field(inode, 14, 2)); }
    uint16_t double_block(uint32_t inode) const { return uint16_t(inode_field(inode, 16, 2)); }
    // Entry k of index block no.
    uint16_t index_entry(uint32_t no, uint32_t k) const {
        const uint8_t *p = mem.bytes.data() + vol.super.data_offset +
                           no * vol.super.block_size + 2 * k;
        return uint16_t(p[0] | p[1] << 8);
    }

    ufs_file open(uint32_t inode) {
        ufs_file f{};
        f.inode = inode;
        f.device = -1;
        ufs_load_inode(&vol, &f);
        return f;
    }
    // Creates a file with the given contents in dir; its inode number.
    int32_t make_file(uint32_t dir, const char *name, const std::string &data) {
        int32_t ino = ufs_create(&vol, dir, name, UFS_KIND_FILE);
        if (ino < 0 || data.empty())
            return ino;
        ufs_file f = open(uint32_t(ino));
        long n = ufs_write(&vol, &f, data.data(), uint32_t(data.size()));
        ufs_store_inode(&vol, &f);
        return n == long(data.size()) ? ino : int32_t(n < 0 ? n : -1);
    }
    std::string read_all(uint32_t inode) {
        ufs_file f = open(inode);
        std::string out(f.size, '\0');
        long n = ufs_read(&vol, &f, out.data(), f.size);
        out.resize(n < 0 ? 0 : size_t(n));
        return out;
    }
    // The names of a directory, in record order.
    std::vector<std::string> list(uint32_t dir) {
        std::vector<std::string> names;
        ufs_file d = open(dir);
        char name[UFS_NAME_MAX + 1];
        uint32_t ino;
        while (ufs_readdir(&vol, &d, name, &ino) == 0)
            names.push_back(name);
        return names;
    }
};

// A pattern that differs from byte to byte and from block to block.
inline std::string pattern(size_t n, unsigned seed = 1) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++)
        s[i] = char((i * 131 + seed * 7 + i / 251) & 0xFF);
    return s;
}

}  // namespace ufs_test
