// A power cut at every device write of a ufs update: removes, truncates, a rename, a create that
// grows its directory, a write that grows a file, and a setup-like change of several files
// (a rewrite in place, a remove, a create with its write, a rename over a removed name). Each
// update runs on a copy of a small volume of /etc's geometry whose device stops taking writes at
// write N, for every N the update makes; the bytes left are mounted again, as after a restart:
//   - the volume check finds no block or inode free in the bitmap while something names it, and
//     no block reached from two places;
//   - no inode is named from two directories, no file the update leaves alone is lost, and every
//     file holds, byte by byte, only what that inode held before, between or after the steps;
//   - a new file written next, which takes the lowest free numbers (where a number released too
//     early would be handed out a second time), leaves every other file as it was; removing
//     every name then leaves a volume that passes the check.
// The cut falls at whole device writes, then at the EEPROM's 64-byte page writes, where a block
// or a record can be left half written.
#include <gtest/gtest.h>
#include <cstdio>
#include <algorithm>
#include <map>
#include "ufs_test_util.h"

using namespace ufs_test;

namespace {

constexpr uint32_t DEVICE = 32768, INODES = 100, BLOCKS = 499, BLOCK_SIZE = 64;   // /etc's
constexpr uint32_t EEPROM_PAGE = 64;

// A mounted copy of a volume image.
struct rig {
    mem_device mem;
    ufs_volume vol{};
    int mounted;
    explicit rig(const std::vector<uint8_t> &image, uint32_t page = 0) : mem(image.size()) {
        mem.bytes = image;
        mem.page = page;
        mounted = ufs_mount(&vol, &mem.dev, 0);
    }
    ~rig() {
        if (vol.super.bitmap)
            ufs_umount(&vol);
    }
};

// The inode of a path below the root ("d/c"), and of its directory; negative when missing.
int32_t path_inode(ufs_volume *vol, const std::string &path, int32_t *parent = nullptr) {
    int32_t ino = int32_t(vol->first), dir = ino;
    size_t at = 0;
    while (ino >= 0 && at <= path.size()) {
        size_t end = path.find('/', at);
        end = end == std::string::npos ? path.size() : end;
        dir = ino;
        ino = ufs_lookup(vol, uint32_t(dir), path.substr(at, end - at).c_str());
        at = end + 1;
    }
    if (parent)
        *parent = dir;
    return ino;
}

ufs_file node(uint32_t inode) {
    ufs_file f{};
    f.inode = inode;
    f.device = -1;
    return f;
}

// --- the updates' steps, as the VFS makes them

void rm(ufs_volume *vol, const char *path) {
    int32_t dir, ino = path_inode(vol, path, &dir);
    if (ino >= 0)
        ufs_remove(vol, uint32_t(dir), uint32_t(ino));
}

// Writes size bytes of pattern seed at offset from, then stores the node (its time).
void write_at(ufs_volume *vol, int32_t ino, uint32_t from, uint32_t size, unsigned seed) {
    ufs_file f = node(uint32_t(ino));
    if (ino < 0 || ufs_load_inode(vol, &f) < 0)
        return;
    std::string data = pattern(size, seed);
    f.position = from;
    ufs_write(vol, &f, data.data() + from, size - from);
    ufs_store_inode(vol, &f);
}

// An open with create and truncate, a write of the whole content, a close.
void put(ufs_volume *vol, const char *path, uint32_t size, unsigned seed) {
    int32_t dir, ino = path_inode(vol, path, &dir);
    if (ino < 0 && dir >= 0) {
        std::string name(path);
        name = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
        ino = ufs_create(vol, uint32_t(dir), name.c_str(), UFS_KIND_FILE);
    }
    ufs_file f = node(uint32_t(ino));
    if (ino >= 0 && ufs_load_inode(vol, &f) == 0)
        ufs_truncate(vol, &f, 0);
    write_at(vol, ino, 0, size, seed);
}

void cut(ufs_volume *vol, const char *path, uint32_t length) {
    int32_t ino = path_inode(vol, path);
    ufs_file f = node(uint32_t(ino));
    if (ino >= 0 && ufs_load_inode(vol, &f) == 0)
        ufs_truncate(vol, &f, length);
}

void ren(ufs_volume *vol, const char *from, const char *to) {
    ufs_rename(vol, vol->first, from, to);
}

// --- the fixture: tree.rc reaches the double-indirect range, log's record is the root's last.
std::vector<uint8_t> fixture_image() {
    volume v(DEVICE, INODES, BLOCKS, BLOCK_SIZE);
    EXPECT_EQ(v.mount_result, 0);
    v.make_file(v.root(), "tree.rc", pattern(2500, 1));
    v.make_file(v.root(), "setup", pattern(324, 2));
    int32_t d = ufs_create(&v.vol, v.root(), "d", UFS_KIND_DIR);
    ufs_create(&v.vol, v.root(), "x", UFS_KIND_DIR);
    v.make_file(v.root(), "log", pattern(700, 3));
    v.make_file(uint32_t(d), "c", pattern(150, 4));
    v.make_file(uint32_t(d), "e", pattern(40, 5));
    EXPECT_EQ(ufs_check(&v.vol), 0);
    ufs_umount(&v.vol);
    return v.mem.bytes;
}

// --- what a volume holds: every name reached from the root, every file's bytes by inode
struct tree_state {
    std::vector<std::pair<std::string, uint32_t>> names;   // path, inode ("." and ".." left out)
    std::map<uint32_t, std::string> content;               // files
    std::string error;
};

void walk(ufs_volume *vol, uint32_t dir, const std::string &prefix, tree_state *t, int depth) {
    ufs_file d = node(dir);
    if (depth > 4 || ufs_load_inode(vol, &d) < 0) {
        t->error += prefix + ": not a directory that can be read; ";
        return;
    }
    std::vector<std::pair<std::string, uint32_t>> here;
    char name[UFS_NAME_MAX + 1];
    uint32_t ino;
    while (ufs_readdir(vol, &d, name, &ino) == 0)
        if (strcmp(name, ".") != 0 && strcmp(name, "..") != 0)
            here.push_back({prefix + name, ino});
    for (auto &h : here) {
        t->names.push_back(h);
        ufs_file f = node(h.second);
        if (ufs_load_inode(vol, &f) < 0) {
            t->error += h.first + ": inode cannot be read; ";
        } else if (f.kind & UFS_KIND_DIR) {
            walk(vol, h.second, h.first + "/", t, depth + 1);
        } else {
            std::string c(f.size, '\0');
            if (ufs_read(vol, &f, c.data(), f.size) != long(f.size))
                t->error += h.first + ": content cannot be read; ";
            t->content[h.second] = c;
        }
    }
}

tree_state state_of(ufs_volume *vol) {
    tree_state t;
    walk(vol, vol->first, "", &t, 0);
    return t;
}

// Problems of a volume left by a cut, against the states the whole update passed through.
std::string compare(const tree_state &now, const std::vector<tree_state> &steps) {
    std::string bad = now.error;
    std::map<uint32_t, std::string> dir_of;
    for (auto &n : now.names) {
        std::string dir = n.first.substr(0, n.first.rfind('/') + 1);
        auto seen = dir_of.find(n.second);
        if (seen != dir_of.end() && seen->second != dir)
            bad += n.first + ": its inode is named from another directory too; ";
        dir_of[n.second] = dir;
    }
    for (auto &n : steps.front().names) {   // names no step changes must be there
        bool kept = true;
        for (auto &s : steps)
            kept = kept && std::find(s.names.begin(), s.names.end(), n) != s.names.end();
        if (kept && std::find(now.names.begin(), now.names.end(), n) == now.names.end())
            bad += n.first + ": lost; ";
    }
    for (auto &c : now.content) {
        std::vector<const std::string *> known;
        for (auto &s : steps)
            if (s.content.count(c.first))
                known.push_back(&s.content.at(c.first));
        if (known.empty()) {
            bad += "inode " + std::to_string(c.first) + ": no step has it; ";
            continue;
        }
        for (size_t i = 0; i < c.second.size(); i++) {
            bool own = false;
            for (auto *k : known)
                own = own || (i < k->size() && (*k)[i] == c.second[i]);
            if (!own) {
                bad += "inode " + std::to_string(c.first) + ": byte " + std::to_string(i) +
                       " is not its own; ";
                break;
            }
        }
    }
    return bad;
}

// Mounts what the cut left and checks it as the opening comment says. Empty when it held.
std::string check_after_cut(const std::vector<uint8_t> &image,
                            const std::vector<tree_state> &steps) {
    std::string bad;
    {
        rig checked(image);
        if (checked.mounted < 0)
            return "the volume does not mount";
        if (int c = ufs_check(&checked.vol); c != 0)
            bad += "check " + std::to_string(c) + " after the cut; ";
    }
    // The instrument goes on without a check: the next file takes the lowest free numbers.
    rig r(image);
    tree_state now = state_of(&r.vol);
    bad += compare(now, steps);
    int32_t z = ufs_create(&r.vol, r.vol.first, "z", UFS_KIND_FILE);
    write_at(&r.vol, z, 0, 640, 99);
    tree_state later = state_of(&r.vol);
    bad += later.error;
    if (z < 0 || later.content[uint32_t(z)] != pattern(640, 99))
        bad += "the next file is not whole; ";
    for (auto &c : now.content)
        if (later.content[c.first] != c.second)
            bad += "inode " + std::to_string(c.first) + " changed under the next file; ";
    if (int c = ufs_check(&r.vol); c != 0)
        bad += "check " + std::to_string(c) + " after the next file; ";
    // Every name removed once, deepest first: a name a cut left twice goes with the first.
    std::vector<std::string> gone;
    for (auto n = later.names.rbegin(); n != later.names.rend(); ++n) {
        if (std::find(gone.begin(), gone.end(), n->first) == gone.end())
            rm(&r.vol, n->first.c_str());
        gone.push_back(n->first);
    }
    if (int c = ufs_check(&r.vol); c != 0)
        bad += "check " + std::to_string(c) + " after removing every name; ";
    if (!state_of(&r.vol).names.empty())
        bad += "names left after removing every name; ";
    return bad;
}

using step = void (*)(ufs_volume *);
struct update {
    const char *what;
    std::vector<step> steps;
};

const update UPDATES[] = {
    {"remove of a record the last one replaces", {[](ufs_volume *v) { rm(v, "tree.rc"); }}},
    {"remove of the last record", {[](ufs_volume *v) { rm(v, "d/e"); }}},
    {"remove of an empty directory", {[](ufs_volume *v) { rm(v, "x"); }}},
    {"truncate into the single-indirect range", {[](ufs_volume *v) { cut(v, "tree.rc", 1000); }}},
    {"truncate to 0", {[](ufs_volume *v) { cut(v, "tree.rc", 0); }}},
    {"rename", {[](ufs_volume *v) { ren(v, "log", "log.old"); }}},
    {"create and write that grow a directory", {[](ufs_volume *v) { put(v, "d/new", 100, 6); }}},
    {"write that grows a file to the double-indirect range",
     {[](ufs_volume *v) { write_at(v, path_inode(v, "setup"), 324, 2300, 2); }}},
    {"setup-like change",
     {[](ufs_volume *v) { write_at(v, path_inode(v, "setup"), 0, 324, 12); },
      [](ufs_volume *v) { rm(v, "tree.rc"); },
      [](ufs_volume *v) { put(v, "tree.rc", 2500, 11); },
      [](ufs_volume *v) { put(v, ".nsetup", 324, 13); },
      [](ufs_volume *v) { rm(v, "setup"); },
      [](ufs_volume *v) { ren(v, ".nsetup", "setup"); }}},
};

// Cuts every write of every update; writes are whole device writes (page 0) or pages.
void cut_every_write(uint32_t page) {
    const std::vector<uint8_t> image = fixture_image();
    for (const update &u : UPDATES) {
        std::vector<tree_state> steps;
        long writes;
        {
            rig r(image, page);
            ASSERT_EQ(r.mounted, 0);
            steps.push_back(state_of(&r.vol));
            for (step s : u.steps) {
                s(&r.vol);
                steps.push_back(state_of(&r.vol));
            }
            writes = r.mem.writes;
            ASSERT_EQ(ufs_check(&r.vol), 0) << u.what << ": whole";
            ASSERT_EQ(steps.back().error, "") << u.what;
        }
        ASSERT_GT(writes, 0) << u.what;
        long held = 0;
        for (long n = 0; n < writes; n++) {
            std::vector<uint8_t> left;
            {
                rig r(image, page);
                r.mem.fail_writes_from = n;
                for (step s : u.steps)
                    s(&r.vol);
                left = r.mem.bytes;
            }
            std::string bad = check_after_cut(left, steps);
            EXPECT_EQ(bad, "") << u.what << ": cut at write " << n + 1 << " of " << writes;
            held += bad.empty();
        }
        printf("%s, cut at %s: %ld cut points, %ld held\n", u.what,
               page ? "64-byte pages" : "device writes", writes, held);
    }
}

TEST(UfsPowerCut, a_cut_at_any_device_write_of_an_update_leaves_no_number_free_while_named) {
    cut_every_write(0);
}

TEST(UfsPowerCut, a_cut_at_any_eeprom_page_of_an_update_leaves_no_number_free_while_named) {
    cut_every_write(EEPROM_PAGE);
}

}  // namespace
