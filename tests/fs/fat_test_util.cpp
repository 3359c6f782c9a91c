// fat_test_util.cpp - the storage stand-in, the RAM disk's images and the PC's tools.
#include "fat_test_util.h"
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include "drivers/ramdisk/dev_ramdisk.h"
#include "fs/vfs.h"
#include "kernel/object.h"
#include "ulib/syscalls.h"

namespace korvex {

tdisk_state tdisk;

// ---------------------------------------------------------------- the stand-in device
static int t_load(int) { return 0; }
// Every open rewinds the entry to offset 0, so each descriptor starts at the front of the device
// whatever earlier descriptors did.
static int t_open(int16_t e, uint32_t) {
    vfs_entry(e)->position = 0;
    return 0;
}
static int t_close(int16_t) { return 0; }

// Serves both directions; the checks run in order. A missing entry or negative count fails, stuck
// returns 0 before any budget is spent, and only then does a write spend budget. The count is
// clamped to what is left: with 1000 bytes, position 900 and count 512, it moves 100 and leaves
// position at 1000, so the next call returns 0.
static int32_t t_transfer(int16_t e, void *buf, int32_t count, bool read) {
    open_file *f = vfs_entry(e);
    if (!f || count < 0)
        return -1;
    if (tdisk.stuck)
        return 0;
    if (!read) {
        // A budget of 0 refuses the write with -1 and does not count it in writes.
        if (tdisk.budget == 0)
            return -1;  // the power is gone
        // Only a positive budget counts down, so -1 never runs out. A budget of 3 accepts three
        // writes and refuses the fourth.
        if (tdisk.budget > 0)
            tdisk.budget--;
        // The count is taken before the end-of-device check, so a write at or past the end counts
        // and spends budget even though it moves 0 bytes.
        tdisk.writes++;
    }
    uint32_t size = (uint32_t)tdisk.bytes.size();
    if (f->position >= size)
        return 0;
    uint32_t n = (uint32_t)count < size - f->position ? (uint32_t)count : size - f->position;
    if (read)
        memcpy(buf, &tdisk.bytes[f->position], n);
    else
        memcpy(&tdisk.bytes[f->position], buf, n);
    f->position += n;
    return (int32_t)n;
}

static int32_t t_read(int16_t e, void *buf, int32_t count) { return t_transfer(e, buf, count, true); }
static int32_t t_write(int16_t e, const void *buf, int32_t count) {
    return t_transfer(e, const_cast<void *>(buf), count, false);
}

// whence 0, 1 and 2 measure from the start, the current position and the end. The target must lie
// inside the device, so seeking exactly to the size (whence 2, offset 0) fails, while whence 2
// with offset -512 lands on the last sector.
static int32_t t_seek(int16_t e, int32_t offset, int whence) {
    open_file *f = vfs_entry(e);
    if (!f || whence < 0 || whence > 2)
        return -1;
    int64_t base = whence == 0 ? 0 : whence == 1 ? f->position : (int64_t)tdisk.bytes.size();
    int64_t target = base + offset;
    if (target < 0 || target >= (int64_t)tdisk.bytes.size())
        return -1;
    f->position = (uint32_t)target;
    return (int32_t)target;
}

// Answers only request 1, storing the device size through the pointer held in args[0]; this is the
// size the device reports.
static int t_ioctl(int16_t, uint32_t request, intptr_t *args) {
    if (request != 1 || !args)
        return -1;
    *(uint32_t *)args[0] = (uint32_t)tdisk.bytes.size();
    return 0;
}

// Built once by an immediately called lambda; every field not set here stays zero from d{}.
static const device_desc tdisk_desc = [] {
    device_desc d{};
    d.name = "tdisk\0";
    d.kind = NODE_BLOCK;
    d.load = t_load;
    d.open = t_open;
    d.close = t_close;
    d.read = t_read;
    d.write = t_write;
    d.seek = t_seek;
    d.ioctl = t_ioctl;
    return d;
}();

// Remembers whatever row TDISK_ROW held and installs tdisk; the destructor puts it back, so the
// swap lasts exactly as long as the object (one test as a fixture member).
tdisk_row::tdisk_row() : saved(device_table[TDISK_ROW]) { device_table[TDISK_ROW] = &tdisk_desc; }
tdisk_row::~tdisk_row() { device_table[TDISK_ROW] = saved; }

// Runs during static initialisation, before any test; the comma expression configures 32 MiB and
// yields true.
const bool s_heap = (cpu_heap_configure(32u << 20), true);  // room for the RAM disk

// The lambda captures nothing, so fn reaches it through the static s_fn. Inside the task the
// device node is made and errors are cleared before the test body runs.
void fat_run(void (*fn)()) {
    static void (*s_fn)();
    s_fn = fn;
    vfs_run([] {
        ASSERT_EQ(vfs_mknod("/dev/tdisk", NODE_BLOCK, TDISK_ROW), 0);
        err_clear();
        s_fn();
    });
}

// ---------------------------------------------------------------- inside a task
void ram_load(const std::string &image) {
    // Each write is a full 65536 bytes, so RAM_SIZE is expected to be a multiple of 65536.
    ASSERT_EQ(image.size(), (size_t)RAM_SIZE);
    int fd = open("/dev/ram", OPEN_READ | OPEN_WRITE);
    ASSERT_GE(fd, 0);
    for (size_t at = 0; at < image.size(); at += 65536)
        ASSERT_EQ(write(fd, image.data() + at, 65536), 65536) << at;
    close(fd);
}

std::string ram_save() {
    // Uses EXPECT instead of ASSERT so a failure still returns a string; the loop does not run at
    // all when the open failed.
    std::string out(RAM_SIZE, 0);
    int fd = open("/dev/ram", OPEN_READ);
    EXPECT_GE(fd, 0);
    for (size_t at = 0; fd >= 0 && at < out.size(); at += 65536)
        EXPECT_EQ(read(fd, &out[at], 65536), 65536) << at;
    close(fd);
    return out;
}

// The first three mkfs_params fields are 0 and the fourth is the size. An existing dir is reused,
// and the directory is made only when stat fails.
int fat_make(int type, const char *device, const char *dir, uint32_t size) {
    mkfs_params p{0, 0, 0, size};
    if (mkfs(type, device, &p) < 0)
        return -1;
    stat_record s;
    if (stat(dir, &s) < 0 && mkdir(dir, 0) < 0)
        return -2;
    return mount(type, device, dir) < 0 ? -3 : 0;
}

std::string file_read(const std::string &path) {
    int fd = open(path.c_str(), OPEN_READ);
    if (fd < 0)
        return "<error " + std::to_string(err()) + ">";
    std::string out;
    char buf[700];  // no multiple of a cluster: reads cross clusters
    // Stops at end of file or at the first error; on an error it returns the bytes read so far.
    for (int n; (n = read(fd, buf, sizeof buf)) > 0;)
        out.append(buf, (size_t)n);
    close(fd);
    return out;
}

// Empty data still creates or truncates the file and returns 0. A short write carries on from
// where it stopped, and a write of 0 or less ends the loop with -1. For 1500 bytes in 700-byte
// pieces the writes are 700, 700 and 100.
long file_write(const std::string &path, const std::string &data, size_t piece) {
    int fd = open(path.c_str(), OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC);
    if (fd < 0)
        return -1;
    size_t done = 0;
    while (done < data.size()) {
        size_t n = data.size() - done < piece ? data.size() - done : piece;
        int w = write(fd, data.data() + done, (int)n);
        if (w <= 0)
            break;
        done += (size_t)w;
    }
    close(fd);
    return done == data.size() ? (long)done : -1;
}

// A path that does not open gives an empty map.
std::map<std::string, uint32_t> dir_numbers(const std::string &path) {
    std::map<std::string, uint32_t> out;
    DIR *d = opendir(path.c_str());
    for (vfs_dirent *e; d && (e = korvex::readdir(d));)
        if (strcmp(e->name, ".") && strcmp(e->name, ".."))
            out[e->name] = e->inode;
    if (d)
        closedir(d);
    return out;
}

std::set<std::string> dir_names(const std::string &path) {
    std::set<std::string> out;
    for (auto &n : dir_numbers(path))
        out.insert(n.first);
    return out;
}

uint32_t inode_of(const std::string &path) {
    stat_record s;
    return stat(path.c_str(), &s) == 0 ? s.inode : INODE_NONE;
}

// ---------------------------------------------------------------- on the host
std::string host_read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void host_write(const std::string &path, const std::string &data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), (std::streamsize)data.size());
}

// All output is read to end of file before pclose. A command ended by a signal also yields -1.
int host_run(const std::string &command, std::string *out) {
    FILE *p = ::popen(command.c_str(), "r");
    if (!p)
        return -1;
    std::string text;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
        text.append(buf, n);
    int status = ::pclose(p);
    if (out)
        *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A path in single quotes for the shell.
static std::string quoted(const std::string &s) {
    // Each single quote becomes '\'' (close, escaped quote, reopen), so a'b becomes 'a'\''b'.
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Only listing lines starting with "::/" are entries (rfind at 0 is a prefix test). The mcopy exit
// status is ignored, so a copy that fails leaves whatever it printed, possibly nothing.
std::map<std::string, std::string> mtools_tree(const std::string &image) {
    std::map<std::string, std::string> tree;
    std::string listing;
    EXPECT_EQ(host_run("mdir -/ -b -i " + quoted(image) + " :: 2>&1", &listing), 0)
        << listing;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("::/", 0) != 0)
            continue;
        std::string path = line.substr(3);
        if (!path.empty() && path.back() == '/') {
            tree[path] = "";
            continue;
        }
        std::string bytes;
        host_run("mcopy -n -i " + quoted(image) + " " + quoted("::/" + path) +
                     " - 2>/dev/null",
                 &bytes);
        tree[path] = bytes;
    }
    return tree;
}

std::string fat_pattern(size_t n, int seed) {
    std::string s(n, 0);
    // Byte i is (13i + 7seed + i/512) mod 256. Within a 512-byte block it repeats every 256 bytes,
    // and it shifts by one from block to block. With seed 1, bytes 0 and 256 are 7 and byte 512 is
    // 8, so a sector taken from the wrong place shows.
    for (size_t i = 0; i < n; i++)
        s[i] = (char)((i * 13 + (size_t)seed * 7 + (i >> 9)) & 0xFF);
    return s;
}

}  // namespace korvex
