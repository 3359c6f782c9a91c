// mkufs - makes, checks, lists and extracts ufs volumes on the build machine.
//
//   mkufs make [-n inodes] [-b blocks] [-s block-size] -d device-size [-t seconds|@file]
//              [-l list]... [-f free-blocks[,free-nodes]] volume folder
//   mkufs check volume
//   mkufs list volume
//   mkufs extract volume folder
//
// make formats a "ufs 1.5" volume of device-size bytes with the firmware's own formatting (the
// block count is lowered to what fits) and copies the folder's tree into it; every node carries
// the time given with -t (from a file with @file; default: now). With lists (one image path per
// line, first word) entries are added in list order and the folder must hold exactly what the
// lists name. With -f the volume is then made again as small as the tree allows with that many
// blocks left free, and with as many inodes as the tree uses and free-nodes more when they are
// given (device-size is the bound it must fit, and the build fails past it): a flash partition
// is programmed only as far as its volume goes, and every inode of a mounted volume takes a
// global inode number. check adds missing bitmap
// marks and reports blocks reached from two places (which it leaves as they are): status 0 when
// the volume is sound, 2 after a repair or on such damage, 1 on errors.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include "ufs_host.h"

using namespace korvex;

namespace {

int usage() {
    fprintf(stderr,
            "usage: mkufs make [-n inodes] [-b blocks] [-s block-size] -d device-size\n"
            "                  [-t seconds|@file] [-l list]... [-f free-blocks[,free-nodes]] volume folder\n"
            "       mkufs check volume\n"
            "       mkufs list volume\n"
            "       mkufs extract volume folder\n");
    return 1;
}

int error(const std::string &text) {
    fprintf(stderr, "mkufs: %s\n", text.c_str());
    return 1;
}

bool parse_number(const std::string &text, uint32_t *out) {
    if (text.empty() || text[0] == '-')
        return false;
    errno = 0;
    char *end;
    unsigned long long v = strtoull(text.c_str(), &end, 0);
    if (errno || *end || v > UINT32_MAX)
        return false;
    *out = uint32_t(v);
    return true;
}

// -t seconds, or @file holding the seconds.
bool parse_time(const std::string &text, uint32_t *out) {
    if (text.empty() || text[0] != '@')
        return parse_number(text, out);
    std::ifstream in(text.substr(1));
    std::string word;
    return in >> word && parse_number(word, out);
}

// What -f asks for: free blocks and, when given, free inodes.
struct fit_spare {
    uint32_t blocks = 0, nodes = 0;
    bool fit = false, fit_nodes = false;
};

bool parse_spare(const std::string &text, fit_spare *out) {
    size_t comma = text.find(',');
    out->fit = true;
    out->fit_nodes = comma != std::string::npos;
    return parse_number(text.substr(0, comma), &out->blocks) &&
           (!out->fit_nodes || parse_number(text.substr(comma + 1), &out->nodes));
}

// The geometry of the smallest volume that holds what the volume file at path holds, with
// the spare blocks (and inodes) free: its inode and block counts, and a device size that
// leaves every block inside the device and lets the formatting keep the count.
bool fitted(const std::string &path, const fit_spare &spare, ufs_host::format *f,
            std::string *err) {
    ufs_host::volume_file vf;
    if (!ufs_host::open_file(&vf, path, false, err))
        return false;
    ufs_volume vol;
    ufs_stats st;
    if (ufs_mount(&vol, &vf.dev, 0) < 0 || ufs_statvfs(&vol, &st) < 0) {
        *err = path + ": the new volume cannot be mounted";
        return false;
    }
    uint32_t used = st.blocks - st.free_blocks;
    uint64_t blocks = uint64_t(used) + spare.blocks;
    // statvfs counts the free inodes over the whole bitmap, its unused tail bits included
    uint64_t used_nodes = uint64_t(vol.super.inode_bitmap_size) * 8 - st.free_nodes;
    uint64_t inodes = spare.fit_nodes ? used_nodes + spare.nodes : vol.inode_count;
    if (inodes > vol.inode_count)
        inodes = vol.inode_count;
    uint64_t header = vol.super.bitmap_offset, b = vol.super.block_size;
    uint64_t nodes = inodes * UFS_INODE_SIZE + inodes / 8 + 1;
    uint64_t exact = header + blocks / 8 + 1 + nodes + blocks * b;
    uint64_t kept = (blocks + 5) * b + nodes;  // what ufs_makefs needs to keep the count
    uint64_t size = exact > kept ? exact : kept;
    if (blocks > UFS_BLOCKS_MAX || size > f->device_size) {
        *err = path + ": " + std::to_string(used) + " blocks in use and " +
               std::to_string(spare.blocks) + " free do not fit " + std::to_string(f->device_size) +
               " bytes";
        return false;
    }
    f->inodes = uint32_t(inodes);
    f->blocks = uint32_t(blocks);
    f->device_size = uint32_t(size);
    return true;
}

int make(int argc, char **argv) {
    ufs_host::format f;
    fit_spare spare;
    ufs_host::order_list order;
    uint32_t when = uint32_t(time(nullptr));
    std::string err;
    int i = 2;
    for (; i + 1 < argc && argv[i][0] == '-' && strlen(argv[i]) == 2; i += 2) {
        std::string value = argv[i + 1];
        bool ok = true;
        switch (argv[i][1]) {
        case 'n': ok = parse_number(value, &f.inodes); break;
        case 'b': ok = parse_number(value, &f.blocks); break;
        case 's': ok = parse_number(value, &f.block_size); break;
        case 'd': ok = parse_number(value, &f.device_size); break;
        case 't': ok = parse_time(value, &when); break;
        case 'f': ok = parse_spare(value, &spare); break;
        case 'l':
            if (!ufs_host::read_order(value, &order, &err))
                return error(err);
            break;
        default: return usage();
        }
        if (!ok)
            return error(std::string("bad value for ") + argv[i] + ": " + value);
    }
    if (argc - i != 2 || f.device_size == 0)
        return usage();
    ufs_host::set_build_time(when);
    bool ok = ufs_host::build_volume(argv[i], &f, argv[i + 1], order, &err);
    if (ok && spare.fit)
        ok = fitted(argv[i], spare, &f, &err) &&
             ufs_host::build_volume(argv[i], &f, argv[i + 1], order, &err);
    if (!ok) {
        remove(argv[i]);
        return error(err);
    }
    printf("%s: %u inodes, %u blocks of %u bytes, %u bytes\n", argv[i], f.inodes, f.blocks,
           f.block_size, f.device_size);
    return 0;
}

// Mounts the volume file named by argv[2]; the result of fn decides the status.
template <typename Fn>
int with_volume(char **argv, bool writable, Fn fn) {
    ufs_host::volume_file vf;
    std::string err;
    if (!ufs_host::open_file(&vf, argv[2], writable, &err))
        return error(err);
    ufs_volume vol;
    int r = ufs_mount(&vol, &vf.dev, 0);
    if (r < 0)
        return error(std::string(argv[2]) + ": not a ufs volume that can be mounted");
    int status = fn(&vol);
    if (ufs_umount(&vol) < 0 && writable)
        return error(std::string(argv[2]) + ": cannot write the bitmaps back");
    return status;
}

int check(char **argv) {
    return with_volume(argv, true, [&](ufs_volume *vol) {
        int r = ufs_check(vol);
        if (r == 0)
            return 0;
        if (r == -1) {
            printf("%s: damaged: missing marks added, or a block reached from two places\n",
                   argv[2]);
            return 2;
        }
        return error(std::string(argv[2]) + ": an inode record cannot be read");
    });
}

char kind_letter(uint32_t kind) {
    if (kind & UFS_KIND_DIR) return 'd';
    if (kind & UFS_KIND_FIFO) return 'p';
    if (kind & UFS_KIND_CHAR_DEV) return 'c';
    if (kind & UFS_KIND_BLOCK_DEV) return 'b';
    return '-';
}

int list(char **argv) {
    return with_volume(argv, false, [&](ufs_volume *vol) {
        std::vector<ufs_host::node> nodes;
        std::string err;
        if (!ufs_host::list_volume(vol, &nodes, &err))
            return error(err);
        printf("%s: %s, %u inodes, %u blocks of %u bytes\n", argv[2],
               ufs_version_text(vol->version), vol->inode_count, vol->block_count,
               vol->super.block_size);
        for (const auto &n : nodes)
            printf("%c %8u %s\n", kind_letter(n.kind), n.size, n.path.c_str());
        return 0;
    });
}

int extract(char **argv) {
    return with_volume(argv, false, [&](ufs_volume *vol) {
        std::string err;
        return ufs_host::extract_volume(vol, argv[3], &err) ? 0 : error(err);
    });
}

}  // namespace

int main(int argc, char **argv) {
    std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "make")
        return make(argc, argv);
    if (cmd == "check" && argc == 3)
        return check(argv);
    if (cmd == "list" && argc == 3)
        return list(argv);
    if (cmd == "extract" && argc == 4)
        return extract(argv);
    return usage();
}
