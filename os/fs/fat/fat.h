// fat.h - FAT16 volumes: the shared layer of the file-system types msdos (8.3 names) and vfat
// (long names).
//
// The on-disk format is FAT16 as PCs read and write it: a boot sector with its parameter
// block, two copies of a table of 16-bit cluster links (the FAT), a fixed root directory and a
// data area of clusters, with 32-byte directory entries. A volume is FAT16 by the number of
// its data clusters, 4085 to 65524, at format and at mount; fewer would be read as FAT12 by a
// PC and more as FAT32.
//
// One FAT volume is mounted at a time. Its geometry, a copy of its boot sector and the whole
// FAT (up to 256 sectors) live in one record that belongs to that mount; every change of the
// FAT is written to both copies on the device before the RAM copy, so the device is up to
// date after every call and nothing is held back at unmount. Nothing else is cached between
// calls: directories and file data are read from the device each time.
//
// Inode numbers are directory-slot positions: local 0 is the root directory, k (1 to R - 1)
// the node whose entry (or long-name run) begins in root slot k, R + j the node beginning in
// slot j of the data area (slots counted in 32-byte steps across all clusters), and the last
// number of the range the node in root slot 0, where volumes made elsewhere without a label
// keep a file. Moving an entry (a vfat rename) gives the node a new number.
//
// Every operation runs inside a system call under the kernel_lock, one at a time; the layer
// takes no lock of its own. Chain walks stop after the volume's cluster count, so a looping or
// broken chain ends the operation with -1 instead of hanging it; a device transfer that moves
// nothing is a failure.
#pragma once
#include <cstddef>
#include <cstdint>
#include "fs/vfs.h"

namespace korvex {

// ---------------------------------------------------------------- the on-disk format
constexpr uint32_t FAT_SECTOR = 512;
constexpr uint32_t FAT_SLOT = 32;                 // bytes of a directory entry
constexpr uint32_t FAT_BOOT_BYTES = 62;           // what the format writes of sector 0
constexpr uint32_t FAT_ROOT_ENTRIES = 512;        // root slots of a volume made here
constexpr uint32_t FAT_CLUSTERS_MIN = 4085;       // fewer data clusters: FAT12 for a PC
constexpr uint32_t FAT_CLUSTERS_MAX = 65524;      // more: FAT32
constexpr uint32_t FAT_RAM_SECTORS = 256;         // the whole FAT of the largest volume
constexpr uint32_t FAT_RAM_ENTRIES = FAT_RAM_SECTORS * FAT_SECTOR / 2;
constexpr uint16_t FAT_END = 0xFFFF;              // written at the end of a chain
constexpr uint16_t FAT_END_MIN = 0xFFF8;          // 0xFFF8..0xFFFF end a chain
constexpr uint8_t FAT_MEDIA = 0xF8;

// Offsets of the boot sector's fields (little-endian).
constexpr int FAT_BS_JUMP = 0, FAT_BS_OEM = 3, FAT_BS_BYTES_PER_SECTOR = 11,
              FAT_BS_SECTORS_PER_CLUSTER = 13, FAT_BS_RESERVED = 14, FAT_BS_FATS = 16,
              FAT_BS_ROOT_ENTRIES = 17, FAT_BS_TOTAL16 = 19, FAT_BS_MEDIA = 21,
              FAT_BS_FAT_SECTORS = 22, FAT_BS_TRACK_SECTORS = 24, FAT_BS_HEADS = 26,
              FAT_BS_TOTAL32 = 32, FAT_BS_SIGNATURE = 38, FAT_BS_SERIAL = 39, FAT_BS_LABEL = 43,
              FAT_BS_TYPE = 54;  // hidden sectors (28), drive number (36): written 0

// The volume label, in the boot sector and in root slot 0 alike.
constexpr char FAT_LABEL[] = "SOVAKVOLUME";

// Attribute bits; a long-name slot has the low six bits 0x0F.
constexpr uint8_t FAT_ATTR_LABEL = 0x08, FAT_ATTR_DIR = 0x10,
                  FAT_ATTR_FILE = 0x20, FAT_ATTR_LONG = 0x0F, FAT_ATTR_LONG_MASK = 0x3F;
constexpr uint8_t FAT_SLOT_END = 0x00;      // first byte of a never-used slot: the end
constexpr uint8_t FAT_SLOT_DELETED = 0xE5;  // first byte of a deleted entry
constexpr uint8_t FAT_SLOT_E5 = 0x05;       // stored for a name whose first byte is 0xE5
constexpr uint8_t FAT_CASE_BASE = 0x08;     // byte 12: the base is shown in lower case
constexpr uint8_t FAT_CASE_EXT = 0x10;      // byte 12: the extension is shown in lower case

struct fat16_dirent {
    uint8_t name[11];      // 8 + 3, padded with spaces
    uint8_t attr;
    uint8_t case_bits;     // written 0
    uint8_t ctime_tenths;  // written 0
    uint16_t ctime, cdate, adate;
    uint16_t cluster_high; // written 0
    uint16_t wtime, wdate;
    uint16_t cluster;      // first cluster, 0 none
    uint32_t size;         // bytes; 0 for directories
};
static_assert(sizeof(fat16_dirent) == 32 && offsetof(fat16_dirent, case_bits) == 12 &&
                  offsetof(fat16_dirent, adate) == 18 && offsetof(fat16_dirent, wtime) == 22 &&
                  offsetof(fat16_dirent, cluster) == 26 && offsetof(fat16_dirent, size) == 28,
              "the directory entry on the device");

// A long-name slot: 13 characters as UTF-16 in three pieces.
struct vfat_slot {
    uint8_t sequence;      // 1..n; the run's first slot also carries 0x40
    uint8_t chars1[10];    // characters 1-5
    uint8_t attr;          // 0x0F
    uint8_t type;          // 0
    uint8_t checksum;      // of the short entry's 11 name bytes
    uint8_t chars2[12];    // characters 6-11
    uint16_t cluster;      // 0
    uint8_t chars3[4];     // characters 12-13
};
static_assert(sizeof(vfat_slot) == 32 && offsetof(vfat_slot, attr) == 11 &&
                  offsetof(vfat_slot, checksum) == 13 && offsetof(vfat_slot, cluster) == 26,
              "the long-name slot on the device");

constexpr uint8_t VFAT_LAST = 0x40;        // sequence bit of a run's first slot
constexpr int VFAT_SLOT_CHARS = 13;
constexpr int VFAT_NAME_MAX = 32;          // the longest name this system writes
constexpr int VFAT_RUN_MAX = 20;           // long-name slots of the longest name a PC writes
constexpr int VFAT_KEPT_MAX = 3 * VFAT_SLOT_CHARS;  // characters of a long name read back
constexpr int FAT_LISTED_MAX = 31;         // a listed name and its terminator fill vfs_dirent

inline uint16_t fat_get16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t fat_get32(const uint8_t *p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }
inline void fat_put16(uint8_t *p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void fat_put32(uint8_t *p, uint32_t v) {
    fat_put16(p, v);
    fat_put16(p + 2, v >> 16);
}

// ---------------------------------------------------------------- the mounted volume
struct fat_volume {
    uint8_t sectors_per_cluster;
    uint32_t volume_size;    // bytes: total sectors x 512
    uint32_t reserved_size;  // bytes before FAT 1
    uint32_t fat_offset;     // FAT 1; FAT 2 at fat_offset + fat_size
    uint32_t fat_size;       // bytes of one FAT
    uint32_t root_offset;
    uint32_t root_size;      // root entries x 32
    uint32_t data_offset;
    uint32_t data_size;      // volume size - data offset
    uint16_t *fat;           // the RAM copy of the whole FAT
    uint32_t cluster_size;   // sectors per cluster x 512
    uint32_t clusters;       // data clusters: the valid numbers are 2 to clusters + 1
    uint32_t root_entries;
    int16_t device;          // open-file index of the volume's device
};

// The layout a format gives a device: 0, or -1 when no FAT16 volume fits it.
struct fat_geometry {
    uint32_t sectors;              // the volume's total
    uint32_t sectors_per_cluster;  // 1 to 128, doubled while sectors / it exceeds 65525
    uint32_t fat_sectors;          // enough for every data cluster and the two reserved entries
    uint32_t clusters;             // data clusters
};
int fat_geometry_for(uint32_t device_size, fat_geometry *g);

// Reads and checks the boot sector of device dev (whose size is device_size bytes, 0 when it
// is not known) into v and boot: the data-cluster count, or -1 for a volume that is not FAT16
// as this layer reads it (sector size, cluster size, two FATs, a FAT that covers the data
// area, a layout inside the device, the type text).
int32_t fat_read_geometry(fat_volume *v, uint8_t *boot, int16_t dev, uint32_t device_size);

// The volume that entry e belongs to, null when e is no entry of the mounted FAT volume.
fat_volume *fat_volume_of(int16_t e);
// The mount of the FAT volume, null when none is mounted.
const mount_entry *fat_mount_entry();
// Bumped by every mount but the one a sync makes right after its umount (same slot, same
// device, no format in between): node records of an older generation are stale.
uint32_t fat_generation();

// ---------------------------------------------------------------- device transfers
// Moves count bytes at the device offset: 0 when all of them moved, -1 when the seek, a
// transfer or a transfer that moves nothing fails.
int fat_dev_read(int16_t dev, uint32_t offset, void *buf, uint32_t count);
int fat_dev_write(int16_t dev, uint32_t offset, const void *buf, uint32_t count);

// ---------------------------------------------------------------- the allocation table
bool fat_cluster_valid(const fat_volume *v, uint32_t cluster);
// Device offset of a cluster, 0 for a number outside the data area.
uint32_t fat_cluster_offset(const fat_volume *v, uint32_t cluster);
// From the RAM copy: the next cluster, FAT_END at an end mark, 0 for a free, reserved or bad
// entry, a link outside the data area, and a cluster number outside it.
uint32_t fat_next_cluster(const fat_volume *v, uint32_t cluster);
// The lowest free cluster, marked as a one-cluster chain; 0 when none is free or the write
// fails.
uint32_t fat_alloc_cluster(fat_volume *v);
// Write 0, FAT_END or next into the cluster's entry (FAT 1, FAT 2, then the RAM copy): 0, or
// -1 for a cluster outside the data area or a failed write (the RAM copy then unchanged).
int fat_free_cluster(fat_volume *v, uint32_t cluster);
int fat_end_chain(fat_volume *v, uint32_t cluster);
int fat_link_cluster(fat_volume *v, uint32_t cluster, uint32_t next);
// A walk along a chain that notices a damaged volume's loops (Brent's method: one cluster
// passed earlier is kept and compared at every step) and never takes more steps than the
// volume has clusters.
struct fat_chain {
    uint32_t cluster;      // where the walk is
    uint32_t saved;        // a cluster passed earlier
    uint32_t power, lam;   // when `saved` moves on next
    uint32_t steps;
};
void fat_chain_start(fat_chain *w, uint32_t first);
// One cluster on: 0; -1 at the end mark (the walk stays on the last cluster); -2 where the
// chain is broken: a free, reserved or bad link, a link out of the data area, a loop.
int fat_chain_next(const fat_volume *v, fat_chain *w);
// Frees the chain from cluster to its end: 0, or -1 at a failed write.
int fat_free_chain(fat_volume *v, uint32_t cluster);
// Free entries among the data clusters.
uint32_t fat_free_count(const fat_volume *v);
// Writes zero sectors over a whole cluster: 0, or -1 at the first failed write.
int fat_clear_cluster(const fat_volume *v, uint32_t cluster);

// ---------------------------------------------------------------- dates
// Date and time words of FAT entries; local time is universal time. Years before 1980 (the
// first a date word holds) are written as 1980-01-01 00:00:00.
void fat_unix_to_words(uint32_t seconds, uint16_t *date, uint16_t *time);
void fat_now(uint16_t *date, uint16_t *time);
uint32_t fat_time_to_unix(uint16_t date, uint16_t time);

// ---------------------------------------------------------------- inode numbers
uint32_t fat_inode_count(const fat_volume *v);
// The local number of the node whose entry or run begins at the slot at device offset off.
uint32_t fat_slot_number(const fat_volume *v, uint32_t off);
// The device offset of the slot that local number names; 0 for the root (local 0) and for a
// number outside the volume.
uint32_t fat_number_slot(const fat_volume *v, uint32_t local);
uint32_t fat_local(int16_t e);  // entry e's local number

// ---------------------------------------------------------------- directories
// A place in a directory: a slot of the root, or a slot of a cluster of a subdirectory's
// chain. Moving on follows the chain and stops after the volume's cluster count.
struct fat_cursor {
    fat_chain walk;    // walk.cluster 0: the root
    uint32_t index;    // slot within the root or the cluster
    bool done;         // moved past the directory's last slot
};
// The cursor at a directory's first slot (first cluster 0: the root): 0, or -1 for an
// invalid cluster.
int fat_cursor_dir(const fat_volume *v, uint32_t first_cluster, fat_cursor *c);
// The cursor at byte position pos of the directory: 0, or -1 past the directory's end.
int fat_cursor_seek(const fat_volume *v, uint32_t first_cluster, uint32_t pos, fat_cursor *c);
// The cursor at the slot at device offset off (root or data area): 0, or -1.
int fat_cursor_at(const fat_volume *v, uint32_t off, fat_cursor *c);
// The device offset of the cursor's slot, 0 once it is done.
uint32_t fat_cursor_offset(const fat_volume *v, const fat_cursor *c);
// One slot on: 0; -1 at the end of the root or of the chain, -2 where the chain is broken
// (fat_chain_next). Both leave it done.
int fat_cursor_next(const fat_volume *v, fat_cursor *c);
uint32_t fat_slots_per_cluster(const fat_volume *v);

// One entry of a directory as a listing sees it.
struct fat_found {
    int slots;              // slots the read took
    uint32_t first_slot;    // device offset of the run's first slot, or of the entry
    uint32_t entry_offset;  // the short entry
    fat16_dirent entry;
    bool long_usable;       // a long name of at most 39 printable characters was read
    int long_len;           // its length
    char long_name[VFAT_KEPT_MAX + 1];
};
// Reads the entry at the cursor and moves the cursor past what it took. long_names: a valid
// run (sequence, checksums and its short entry) is one entry; without, or for a broken run,
// long-name slots are passed one by one. 1: an entry (also "." and ".."); 0: a slot passed
// (deleted, a label, a long-name slot); -1: the end of the directory or a failed read.
int fat_dir_entry(const fat_volume *v, fat_cursor *c, bool long_names, fat_found *out);

// The directory's first cluster, from the entry that local number `local` names (0: the root,
// first cluster 0): 0, or -1 when that is no directory.
int fat_dir_cluster(const fat_volume *v, bool long_names, uint32_t local, uint32_t *cluster);
// The local number of the directory whose ".." entry leads to its parent: the parent's number
// (its run's first slot for long names), the root's (0) when the parent is the root or
// cannot be found on a damaged volume.
uint32_t fat_parent_number(const fat_volume *v, bool long_names, uint32_t dir_cluster);
// Whether the directory holds anything but dot, deleted and free slots: 0 empty, -1 not (or
// unreadable, or its chain broken).
int fat_dir_is_empty(const fat_volume *v, uint32_t dir_cluster);
// The local number of the entry of directory dir_cluster (0: the root) that is a directory
// with first cluster `wanted` (dot entries aside), -1 when none is.
int32_t fat_find_dir_by_cluster(const fat_volume *v, bool long_names, uint32_t dir_cluster,
                                uint32_t wanted);
// Room for `slots` consecutive free or deleted slots: the cursor at the first. A subdirectory
// grows by zeroed clusters when its chain has none; a run may cross into the next cluster.
// 0, or -1 (the root is full, no cluster is free, a device failure).
int fat_dir_room(fat_volume *v, uint32_t dir_cluster, int slots, fat_cursor *at);
// How many slots lie from the cursor up to the slot at device offset off (at most a run's
// long-name slots), or -1 when off is not among them.
int fat_slots_between(const fat_volume *v, fat_cursor c, uint32_t off);
// Writes count 32-byte slots from the cursor on, along the chain: 0, or -1.
int fat_dir_write_slots(const fat_volume *v, fat_cursor c, const void *slots, int count);
// Marks count slots from the cursor on as deleted: 0, or -1.
int fat_dir_delete_slots(const fat_volume *v, fat_cursor c, int count);
// Whether the directory holds a short name equal to name11, letter case aside.
bool fat_dir_has_short(const fat_volume *v, uint32_t dir_cluster, const uint8_t *name11);

// ---------------------------------------------------------------- nodes
// What an open-file entry holding a FAT node knows of it, one per open-file entry.
struct fat_node {
    uint32_t first_slot;     // the run's first slot, or the entry; the root: root offset
    uint32_t first_cluster;  // 0: no data yet, and the root
    uint8_t attr;            // FAT_ATTR_LABEL for the root
    uint32_t entry_offset;   // the short entry; 0 for the root
    uint32_t inode;          // the global number loaded; INODE_NONE before a load
    uint32_t generation;     // fat_generation() at the load
};
extern fat_node fat_nodes[OPEN_FILE_MAX];

// The node record of entry e when it was loaded for e's node on the mounted volume, else null.
fat_node *fat_node_of(int16_t e);
// Loads entry e from the entry found at its number (long_names: vfat's runs): the node record
// and the entry's kind (directory by the directory bit, file otherwise), size, mtime and
// position 0. 0, or -1 with the entry's kind 0 and the record invalid.
int fat_load_node(int16_t e, bool long_names);

// A new entry's fields for the name bytes already in d: a directory gets a new cluster
// (zeroed, with its "." and ".." entries for the parent cluster), a file none; dates now. The
// first cluster, or -1 when none is free or a write fails (nothing linked then).
int32_t fat_init_dirent(fat_volume *v, fat16_dirent *d, uint32_t kind, uint32_t parent_cluster);
// Writes "." (cluster) and ".." (parent cluster, 0 for the root) into the first two slots of
// a directory's first cluster: 0, or -1.
int fat_write_dot_entries(const fat_volume *v, uint32_t cluster, uint32_t parent_cluster);

// The directory operations both types share, for long names (vfat) or without (msdos).
int fat_readdir_as(int16_t dir, vfs_dirent *d, bool long_names);
int32_t fat_lookup_as(int16_t dir, const char *name, bool long_names);
// The entry of the directory that `name` names ("." and ".." aside): 1 with the entry and the
// cursor at its first slot (at may be null); 0 when there is none before the directory's end
// (or a slot that cannot be read); -1 for a first cluster outside the data area.
int fat_find_name(const fat_volume *v, uint32_t dir_cluster, const char *name, bool long_names,
                  fat_found *out, fat_cursor *at);
// Removes the loaded node: a directory must be empty; its short entry, then its long-name
// slots are marked deleted, then its clusters freed. 0, or -1.
int fat_remove_node(int16_t node);

// fs_ops slots shared by msdos and vfat.
int fat_init();
int fat_check(mount_entry *m);
int fat_mkfs(int16_t device, const mkfs_params *p);
int fat_mount(mount_entry *m);
int fat_umount(mount_entry *m);
int fat_replace_inode(int16_t dir, uint32_t from, uint32_t to);
int32_t fat_telldir(int16_t dir);
int32_t fat_seekdir(int16_t dir, int32_t slot);
int fat_set_device(int16_t dir, uint32_t inode, int32_t device);
int fat_store_inode(int16_t e);
int32_t fat_read(int16_t e, void *buf, uint32_t count);
int32_t fat_write(int16_t e, const void *buf, uint32_t count);
int32_t fat_seek(int16_t e, int32_t offset, int whence);
int fat_truncate(int16_t e, uint32_t length);
// statvfs of both types: block size = cluster size, blocks = data clusters, free blocks =
// free clusters, the given maximum name length; 0, or -1.
int fat_statvfs(mount_entry *m, statvfs_record *r, uint32_t name_max);

// Cluster and offset of byte pos of the chain from first: 0 with *cluster the cluster holding
// it; 0 with *cluster FAT_END when pos is exactly the end of a chain of whole clusters (*last
// then its last cluster); -1 for a broken chain or a position beyond its end.
int fat_locate(const fat_volume *v, uint32_t first, uint32_t pos, uint32_t *cluster,
               uint32_t *offset, uint32_t *last);

// ---------------------------------------------------------------- names
// 8.3 conversion of msdos: 0 with the 11 bytes, or -1 for an invalid name (empty; a base of
// more than 8 or an extension of more than 3 characters after cutting to 12; a second '.'; a
// leading space; a character PCs refuse in a short name). ".x" gives "." and "..x" "..".
int msdos_make_name(const char *name, uint8_t *out11);
// 11 bytes as text: base and extension without their trailing spaces, joined by '.' when the
// extension is not blank; case bits put the parts in lower case. out holds 13 bytes.
void msdos_print_name(const uint8_t *name11, uint8_t case_bits, char *out);
// Whether a character may stand in a name on a PC (no control character, none of *?<>|"\/:).
bool fat_char_allowed(uint8_t c);
bool fat_is_dot(const uint8_t *name11);     // "." padded
bool fat_is_dotdot(const uint8_t *name11);  // ".." padded

uint8_t vfat_checksum(const uint8_t *name11);
// The slots of a long name (1 to 32 characters), sequence n first: n, or -1.
int vfat_pack_long_name(const char *name, vfat_slot *slots, uint8_t checksum);
// The 13 UTF-16 characters of a slot, in order.
void vfat_unpack_name_chars(const vfat_slot *slot, uint16_t *out13);
// A short name for a new long name, unique in the directory: the name itself in upper case
// when it is a valid 8.3 name, else up to six characters, "~" and a number. 0, or -1.
int vfat_make_alias(const fat_volume *v, uint32_t dir_cluster, const char *name, uint8_t *out11);
// Whether a long name may be written: 1 to 32 allowed characters, not beginning with '.'.
// 0, or -1 with the error recorded (37 too long, 28 invalid).
int vfat_check_name(const char *name);

}  // namespace korvex
