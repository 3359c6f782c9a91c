// ufs_host.cpp - ufs volumes in host files, built from and extracted to host folders.
#include "ufs_host.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;
using namespace korvex;

namespace ufs_host {

namespace {

// Shared by set_build_time and build_clock: set_device installs build_clock as every device's
// clock, so all nodes made after set_build_time carry this one value, or 0 if it was never set.
uint32_t build_time;
uint32_t build_clock() { return build_time; }

// Reads count bytes at byte offset off of the volume file that set_device stored as ctx, returning
// what pread returns: the count read, or -1 on failure.
long file_read(void *ctx, uint32_t off, void *buf, uint32_t count) {
    return pread(static_cast<volume_file *>(ctx)->fd, buf, count, off);
}

long file_write(void *ctx, uint32_t off, const void *buf, uint32_t count) {
    return pwrite(static_cast<volume_file *>(ctx)->fd, buf, count, off);
}

// ctx points at vf itself, so the device works only while that volume_file stays at the same
// address and its fd stays open.
void set_device(volume_file *vf, uint32_t size) {
    vf->dev.read = file_read;
    vf->dev.write = file_write;
    vf->dev.ctx = vf;
    vf->dev.size = size;
    vf->dev.now = build_clock;
}

// The ufs calls report failure as a negated code, so -r selects the text; for example r =
// -UFS_ERR_NO_SPACE gives "volume full", and any code not named here gives the general text.
std::string ufs_error_text(int r) {
    switch (-r) {
    case UFS_ERR_IO: return "device read or write failed";
    case UFS_ERR_NAME_TOO_LONG: return "name longer than 30 characters";
    case UFS_ERR_NO_SPACE: return "volume full";
    case UFS_ERR_NOT_FOUND: return "no such file";
    default: return "invalid volume or argument";
    }
}

// Always returns false, so callers can write "return fail(...)", "ok = fail(...)" or "r == 0 ||
// fail(...)".
bool fail(std::string *error, const std::string &text) {
    *error = text;
    return false;
}

// The position of an entry in the order list: the first line naming it or anything below it.
long order_key(const order_list &order, const std::string &path) {
    // A line also places every folder above it: with lines {"/bin", "/etc/.init"}, "/etc" gets key
    // 1 through "/etc/.init", while "/et" gets no key because the character after its length is
    // 'c', not '/'.
    for (size_t i = 0; i < order.paths.size(); i++) {
        const std::string &p = order.paths[i];
        if (p == path || (p.size() > path.size() && p.compare(0, path.size(), path) == 0 &&
                          p[path.size()] == '/'))
            return long(i);
    }
    return -1;
}

// Avoids a doubled slash under the root: ("/", "etc") gives "/etc" and ("/etc", "init") gives
// "/etc/init".
std::string child_path(const std::string &dir, const std::string &name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// A handle with every field zero except inode and device; callers fill the rest with
// ufs_load_inode.
ufs_file node_file(uint32_t inode) {
    ufs_file f{};
    f.inode = inode;
    f.device = -1;
    return f;
}

// Loads the inode into a handle, appends the host file through ufs_write in 4096-byte pieces, then
// stores the inode record back once all data is written.
bool copy_in(ufs_volume *vol, const fs::path &host, uint32_t inode, std::string *error) {
    std::ifstream in(host, std::ios::binary);
    if (!in)
        return fail(error, host.string() + ": cannot read");
    ufs_file f = node_file(inode);
    ufs_load_inode(vol, &f);
    char buf[4096];
    // The last, partial read sets the fail state but leaves gcount above zero, so its bytes are
    // still written; a 10000-byte file goes in as 4096, 4096 and 1808 bytes.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        uint32_t n = uint32_t(in.gcount());
        long r = ufs_write(vol, &f, buf, n);
        // A write of 0 bytes means the file cannot grow and is reported as the size limit; a
        // negative result carries the ufs error code.
        if (r >= 0 && r < long(n))   // a short count: the next write tells why
            r = ufs_write(vol, &f, buf + r, n - uint32_t(r));
        if (r == 0)
            return fail(error, host.string() + ": larger than a file of this volume can be");
        if (r < 0)
            return fail(error, host.string() + ": " + ufs_error_text(int(r)));
    }
    int r = ufs_store_inode(vol, &f);
    return r == 0 || fail(error, host.string() + ": " + ufs_error_text(r));
}

// State shared across the recursion: added gathers the image path of every node created, which
// build_volume then compares with the order list.
struct builder {
    ufs_volume *vol;
    const order_list *order;
    std::set<std::string> added;
    std::string *error;

    bool add_dir(const fs::path &host, const std::string &path, uint32_t dir);
    bool add_entry(const fs::directory_entry &e, const std::string &path, uint32_t dir);
};

// directory_entry's type tests follow symbolic links, so a link counts as the folder or file it
// points to; anything else stops the build.
bool builder::add_entry(const fs::directory_entry &e, const std::string &path, uint32_t dir) {
    std::string name = e.path().filename().string();
    bool is_dir = e.is_directory();
    if (!is_dir && !e.is_regular_file())
        return fail(error, e.path().string() + ": neither a file nor a folder");
    int32_t ino = ufs_create(vol, dir, name.c_str(), is_dir ? UFS_KIND_DIR : UFS_KIND_FILE);
    if (ino < 0)
        return fail(error, path + ": " + ufs_error_text(ino));
    added.insert(path);
    // Recursing at once fills a folder's whole subtree before its next sibling is created.
    return is_dir ? add_dir(e.path(), path, uint32_t(ino))
                  : copy_in(vol, e.path(), uint32_t(ino), error);
}

// Without a list every key is 0, so entries sort by name alone. With lines "/etc/b" then "/etc/a",
// b gets key 0 and a gets key 1, so b is added first.
bool builder::add_dir(const fs::path &host, const std::string &path, uint32_t dir) {
    std::vector<std::pair<long, fs::directory_entry>> entries;
    std::error_code ec;
    // With an error code the loop just ends on failure, and ec is tested after it.
    for (const fs::directory_entry &e : fs::directory_iterator(host, ec)) {
        std::string p = child_path(path, e.path().filename().string());
        long key = 0;
        if (!order->paths.empty() && (key = order_key(*order, p)) < 0)
            return fail(error, p + ": not in the list of the volume's contents");
        entries.push_back({key, e});
    }
    if (ec)
        return fail(error, host.string() + ": " + ec.message());
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first < b.first
                                  : a.second.path().filename() < b.second.path().filename();
    });
    for (auto &e : entries)
        if (!add_entry(e.second, child_path(path, e.second.path().filename().string()), dir))
            return false;
    return true;
}

// Appends the children of dir, each before its own subtree, so the output is depth first with
// every folder ahead of its contents.
bool list_dir(ufs_volume *vol, const std::string &path, uint32_t dir, std::vector<node> *out,
              std::string *error) {
    std::vector<std::pair<std::string, uint32_t>> children;
    ufs_file d = node_file(dir);
    int r = ufs_load_inode(vol, &d);
    char name[UFS_NAME_MAX + 1];
    uint32_t ino;
    // All names are read before any child is loaded, so the handle d is not in use during the
    // recursion; readdir ends with -UFS_ERR_NOT_FOUND, and any other code, including a failed load
    // of d, is an error.
    while (r == 0 && (r = ufs_readdir(vol, &d, name, &ino)) == 0)
        if (strcmp(name, ".") != 0 && strcmp(name, "..") != 0)
            children.push_back({name, ino});
    if (r != -UFS_ERR_NOT_FOUND)
        return fail(error, path + ": " + ufs_error_text(r));
    for (auto &c : children) {
        ufs_file f = node_file(c.second);
        if ((r = ufs_load_inode(vol, &f)) < 0)
            return fail(error, path + ": " + ufs_error_text(r));
        std::string p = child_path(path, c.first);
        out->push_back({p, f.kind, f.size, f.mtime});
        if ((f.kind & UFS_KIND_DIR) && !list_dir(vol, p, c.second, out, error))
            return false;
    }
    return true;
}

}  // namespace

// fd starts at -1, so a volume_file whose open failed or never happened closes nothing.
volume_file::~volume_file() {
    if (fd >= 0)
        close(fd);
}

// O_TRUNC empties an existing file and ftruncate extends it with zero bytes, so the file has
// exactly size bytes.
bool create_file(volume_file *vf, const std::string &path, uint32_t size, std::string *error) {
    vf->fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (vf->fd < 0 || ftruncate(vf->fd, off_t(size)) < 0)
        return fail(error, path + ": " + strerror(errno));
    set_device(vf, size);
    return true;
}

// The device size is the file's length; offsets are 32-bit, so longer files are refused.
bool open_file(volume_file *vf, const std::string &path, bool writable, std::string *error) {
    struct stat st;
    vf->fd = open(path.c_str(), writable ? O_RDWR : O_RDONLY);
    if (vf->fd < 0 || fstat(vf->fd, &st) < 0)
        return fail(error, path + ": " + strerror(errno));
    if (st.st_size > off_t(UINT32_MAX))
        return fail(error, path + ": larger than a device can be");
    set_device(vf, uint32_t(st.st_size));
    return true;
}

void set_build_time(uint32_t seconds) { build_time = seconds; }

// Lines are appended, so several -l lists form one order in the sequence given.
bool read_order(const std::string &file, order_list *order, std::string *error) {
    std::ifstream in(file);
    if (!in)
        return fail(error, file + ": cannot read");
    std::string line;
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        std::string path = line.substr(start, line.find_first_of(" \t", start) - start);
        // Trailing slashes are dropped except for a lone root: "/etc//" becomes "/etc" and "/"
        // stays "/".
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        if (path[0] != '/')
            return fail(error, file + ": " + path + ": paths begin with /");
        order->paths.push_back(path);
    }
    return true;
}

// Steps run in order: create the sized file, format (ufs_makefs may lower f->blocks), mount, add
// the folder's tree, compare with the list, check, unmount. The volume file is left in place on
// failure.
bool build_volume(const std::string &path, format *f, const std::string &folder,
                  const order_list &order, std::string *error) {
    volume_file vf;
    if (!create_file(&vf, path, f->device_size, error))
        return false;
    int r = ufs_makefs(&vf.dev, f->inodes, &f->blocks, f->block_size, f->device_size);
    if (r < 0)
        return fail(error, path + ": cannot format: " + ufs_error_text(r));
    ufs_volume vol;
    if ((r = ufs_mount(&vol, &vf.dev, 0)) < 0)
        return fail(error, path + ": cannot mount the new volume: " + ufs_error_text(r));
    builder b{&vol, &order, {}, error};
    bool ok = b.add_dir(folder, "/", 0);
    // The root is never added as an entry, so "/" is skipped.
    for (size_t i = 0; ok && i < order.paths.size(); i++)
        if (order.paths[i] != "/" && !b.added.count(order.paths[i]))
            ok = fail(error, order.paths[i] + ": listed but not in " + folder);
    if (ok && ufs_check(&vol) != 0)
        ok = fail(error, path + ": the new volume does not pass its check");
    // Unmounting runs even after a failure, but its error replaces the text only when nothing
    // failed before.
    if (ufs_umount(&vol) < 0 && ok)
        ok = fail(error, path + ": cannot write the bitmaps");
    return ok;
}

bool list_volume(ufs_volume *vol, std::vector<node> *out, std::string *error) {
    ufs_file root = node_file(vol->first);
    int r = ufs_load_inode(vol, &root);
    if (r < 0)
        return fail(error, "/: " + ufs_error_text(r));
    out->push_back({"/", root.kind, root.size, root.mtime});
    return list_dir(vol, "/", vol->first, out, error);
}

// Follows the path one name at a time from vol->first: "/etc/.init" looks up "etc", then ".init";
// "/" skips the loop and reads the root. The whole file is read in one call, and any count other
// than its size fails.
bool read_node(ufs_volume *vol, const std::string &path, std::string *data, std::string *error) {
    uint32_t ino = vol->first;
    size_t at = 1;
    while (at < path.size()) {
        size_t end = path.find('/', at);
        std::string name = path.substr(at, end == std::string::npos ? end : end - at);
        int32_t r = ufs_lookup(vol, ino, name.c_str());
        if (r < 0)
            return fail(error, path + ": " + ufs_error_text(r));
        ino = uint32_t(r);
        at = end == std::string::npos ? path.size() : end + 1;
    }
    ufs_file f = node_file(ino);
    int r = ufs_load_inode(vol, &f);
    if (r < 0)
        return fail(error, path + ": " + ufs_error_text(r));
    data->assign(f.size, '\0');
    long n = ufs_read(vol, &f, data->data(), f.size);
    if (n != long(f.size))
        return fail(error, path + ": " + (n < 0 ? ufs_error_text(int(n)) : "short read"));
    return true;
}

bool extract_volume(ufs_volume *vol, const std::string &folder, std::string *error) {
    std::vector<node> nodes;
    if (!list_volume(vol, &nodes, error))
        return false;
    // list_volume gives every folder before its contents, so each folder exists before files are
    // written into it; each file is looked up again by path, and existing host files are replaced.
    for (const node &n : nodes) {
        fs::path host = fs::path(folder) / n.path.substr(1);
        std::error_code ec;
        if (n.kind & UFS_KIND_DIR) {
            fs::create_directories(host, ec);
            if (ec)
                return fail(error, host.string() + ": " + ec.message());
            continue;
        }
        std::string data;
        if (!read_node(vol, n.path, &data, error))
            return false;
        std::ofstream out(host, std::ios::binary);
        if (!out.write(data.data(), std::streamsize(data.size())))
            return fail(error, host.string() + ": cannot write");
    }
    return true;
}

}  // namespace ufs_host
