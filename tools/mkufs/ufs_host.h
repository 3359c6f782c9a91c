// ufs_host.h - ufs volumes in host files: build one from a folder, list it, extract it.
//
// The volume code is the firmware's own ufs layer; this file only gives it a device (a host
// file read and written at byte offsets) and walks host folders. Errors are reported as text in
// the error argument and a false result.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "fs/ufs/ufs.h"

namespace ufs_host {

// A volume file opened as a ufs device.
struct volume_file {
    int fd = -1;
    korvex::ufs_device dev{};
    ~volume_file();
};

// Creates path as a zero-filled file of size bytes (replacing it), or opens an existing one.
bool create_file(volume_file *vf, const std::string &path, uint32_t size, std::string *error);
bool open_file(volume_file *vf, const std::string &path, bool writable, std::string *error);

// The time every node made by build_volume carries (Unix seconds).
void set_build_time(uint32_t seconds);

struct format {
    uint32_t inodes = 512;
    uint32_t blocks = 65535;      // lowered to what fits on the device
    uint32_t block_size = 256;
    uint32_t device_size = 0;
};

// The order in which entries are added: a list of image paths ("/etc/.init"); an entry is placed
// by the first line that names it or anything below it. Empty: name order.
struct order_list {
    std::vector<std::string> paths;
};
// Reads the first word of every line of file that is not blank or a '#' comment.
bool read_order(const std::string &file, order_list *order, std::string *error);

// Formats path with the given geometry (f->blocks receives the count written) and copies the
// folder's tree into it. With a non-empty order every file of the folder must be listed and every
// listed path must exist.
bool build_volume(const std::string &path, format *f, const std::string &folder,
                  const order_list &order, std::string *error);

// One node of a volume, in directory order (depth first).
struct node {
    std::string path;    // "/etc/.init"; "/" is the root
    uint32_t kind;
    uint32_t size;
    uint32_t mtime;
};
bool list_volume(korvex::ufs_volume *vol, std::vector<node> *out, std::string *error);
bool read_node(korvex::ufs_volume *vol, const std::string &path, std::string *data,
               std::string *error);
// Writes every directory and file of the volume below folder.
bool extract_volume(korvex::ufs_volume *vol, const std::string &folder, std::string *error);

}  // namespace ufs_host
