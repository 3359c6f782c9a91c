// fat_test_util.h - FAT volumes for tests: a storage device stand-in, the RAM disk loaded from
// and saved to image files, the PC's tools (dosfstools, mtools) and the file calls by path.
//
// tdisk is a block device over host memory ("/dev/tdisk" in fat_run): its contents are
// tdisk.bytes, whose length is the device size it reports. It refuses every write after its
// write budget is spent (a power cut at that write) and can be made to move nothing on reads.
// fat_fixture puts it into device row TDISK_ROW for each test and starts it empty.
#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include "drivers/device.h"
#include "vfs_test_util.h"

namespace korvex {

struct tdisk_state {
    std::string bytes;       // the device
    long budget = -1;        // writes still accepted; -1 no limit
    long writes = 0;         // writes accepted so far
    bool stuck = false;      // reads and writes move nothing (and never fail)
};
extern tdisk_state tdisk;
constexpr int TDISK_ROW = DEV_SD;

struct tdisk_row {
    tdisk_row();
    ~tdisk_row();
    const device_desc *saved;
};

// vfs_run with "/dev/tdisk" made and the kernel heap large enough for the RAM disk.
void fat_run(void (*fn)());

struct fat_fixture : vfs_fixture {
    tdisk_row row;
    void SetUp() override { tdisk = tdisk_state{}; }
};

// ---------------------------------------------------------------- inside a task
// The RAM disk's bytes from an image (RAM_SIZE bytes), and back. Through /dev/ram's
// descriptor calls.
void ram_load(const std::string &image);
std::string ram_save();
// Formats a device for a type with the device's whole size and mounts it on dir (made when
// missing): 0, or the step that failed as a negative number.
int fat_make(int type, const char *device, const char *dir, uint32_t size);

// A whole file by path ("<error N>" when it does not open); writing one by path, in pieces of
// `piece` bytes: the bytes written, or -1.
std::string file_read(const std::string &path);
long file_write(const std::string &path, const std::string &data, size_t piece = 700);
// The names in a directory ("." and ".." left out), and each with its inode number.
std::set<std::string> dir_names(const std::string &path);
std::map<std::string, uint32_t> dir_numbers(const std::string &path);
uint32_t inode_of(const std::string &path);  // INODE_NONE when missing

// ---------------------------------------------------------------- on the host
std::string host_read(const std::string &path);
void host_write(const std::string &path, const std::string &data);
// Runs a shell command: its exit status (-1 when it could not run), its standard output in
// *out.
int host_run(const std::string &command, std::string *out = nullptr);
// Every file of a FAT image as mtools sees it: path below "::/" -> bytes; and every
// directory (path ending in "/") with an empty value.
std::map<std::string, std::string> mtools_tree(const std::string &image);

// A recognisable pattern of n bytes.
std::string fat_pattern(size_t n, int seed);

}  // namespace korvex
