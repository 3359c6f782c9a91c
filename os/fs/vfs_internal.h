// vfs_internal.h - helpers shared by the VFS files, not part of its interface.
#pragma once
#include <cstdint>
#include "fs/vfs.h"

namespace korvex {

// The calling task's process id, 0 for the start-up context or a task of no process.
int16_t vfs_current_pid();

// The file-system operations on an entry, through the entry's own fs_ops.
inline void vfs_load(int16_t e) { open_file_table[e].fs->load_inode(e); }
inline void vfs_store(int16_t e) { open_file_table[e].fs->store_inode(e); }
// Stores and releases an entry taken by a walk.
inline void vfs_put(int16_t e) {
    vfs_store(e);
    vfs_entry_release(e);
}

// True when another entry in use holds the node of entry e open (a reader or writer count).
bool vfs_node_is_open(int16_t e);

// Reads directory d from its start until an entry named `name`; its inode into *inode. 0 when
// found, -1 when not (d's position is then at the end).
int vfs_dir_find_name(int16_t d, const char *name, uint32_t *inode);

// vfs_rm that also removes an attached device node (for fdetach).
int vfs_rm_attached(const char *path);

// The last component of a path: the text after its last "/", or the whole path.
const char *vfs_last_component(const char *path);

}  // namespace korvex
