// ufs_file.cpp - file contents: loading and storing a node, reading, writing and seeking.
//
// Nothing is cached between calls: each call reads the node's inode record, and the index blocks
// it needs once per change of index position. A write grows the file block by block: the block
// for a byte at or beyond the size is allocated when the byte is the first of its block, then
// linked into the inode or its index block, which is written at once with 0xFFFF after the new
// entry (unless it is the last of the block); a write inside the size allocates nothing and leaves
// the inode record untouched. Data blocks are written whole, read first when only part of them
// changes. The new size and any new block pointers reach the inode record at the end of the call,
// the pointers first. So a power cut at any write leaves the record naming only blocks already
// marked used, and its size reaching only blocks already linked.
//
// Writes start at or below the size: the VFS fills a gap with zeros before it writes past the end.
#include <cstring>
#include "fs/ufs/ufs_internal.h"

namespace korvex {

namespace {

ufs_index_cache read_cache;
ufs_index_cache write_cache;
uint8_t data_buf[UFS_BLOCK_SIZE_MAX];

bool is_special(uint32_t kind) {
    return kind & (UFS_KIND_BLOCK_DEV | UFS_KIND_CHAR_DEV | UFS_KIND_FIFO);
}

uint32_t min3(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t m = a < b ? a : b;
    return m < c ? m : c;
}

// The blocks one step of a write has taken, returned together when a later part of it fails.
struct step_blocks {
    uint16_t no[3];
    int n;
};

int32_t step_take(ufs_volume *vol, step_blocks *s) {
    int32_t b = ufs_block_alloc(vol);
    if (b >= 0)
        s->no[s->n++] = uint16_t(b);
    return b;
}

void step_undo(ufs_volume *vol, step_blocks *s, ufs_index_cache *c) {
    for (int i = 0; i < s->n; i++)
        ufs_block_free(vol, s->no[i]);
    ufs_index_cache_reset(c);
}

// A new index block lists nothing yet.
void index_fresh(uint16_t *held_no, uint8_t *buf, int32_t no, uint32_t block_size) {
    memset(buf, 0xFF, block_size);
    *held_no = uint16_t(no);
}

// Puts value at position k of an index block, 0xFFFF after it unless k is the last position,
// and writes the block.
int index_add(const ufs_volume *vol, uint8_t *buf, uint16_t no, uint32_t k, uint32_t value) {
    uint32_t per_block = vol->super.block_size / 2;
    ufs_put16(buf + 2 * k, value);
    if (k + 1 < per_block)
        ufs_put16(buf + 2 * k + 2, UFS_NO_BLOCK);
    return ufs_write_block(vol, buf, no);
}

int32_t new_single_slot(ufs_volume *vol, ufs_inode *w, ufs_map m) {
    ufs_index_cache *c = &write_cache;
    step_blocks s{};
    bool new_single = w->single == UFS_NO_BLOCK;
    int32_t r;
    if (new_single) {
        if ((r = step_take(vol, &s)) < 0)
            return r;
        index_fresh(&c->single_no, c->single, r, vol->super.block_size);
    } else if ((r = ufs_index_hold(vol, &c->single_no, c->single, w->single)) < 0) {
        return r;
    }
    int32_t data = step_take(vol, &s);
    if (data < 0 || (r = index_add(vol, c->single, c->single_no, m.index, data)) < 0) {
        step_undo(vol, &s, c);
        return data < 0 ? data : r;
    }
    w->single = c->single_no;
    return data;
}

// Children are written before the blocks that point at them: data, second-level, double.
int32_t new_double_slot(ufs_volume *vol, ufs_inode *w, ufs_map m, bool new_second) {
    ufs_index_cache *c = &write_cache;
    uint32_t bs = vol->super.block_size;
    step_blocks s{};
    int32_t r;
    if (w->dbl == UFS_NO_BLOCK) {
        if ((r = step_take(vol, &s)) < 0)
            return r;
        index_fresh(&c->dbl_no, c->dbl, r, bs);
        new_second = true;
    } else if ((r = ufs_index_hold(vol, &c->dbl_no, c->dbl, w->dbl)) < 0) {
        return r;
    }
    if (new_second) {
        if ((r = step_take(vol, &s)) < 0) {
            step_undo(vol, &s, c);
            return r;
        }
        index_fresh(&c->second_no, c->second, r, bs);
    } else if ((r = ufs_index_hold(vol, &c->second_no, c->second,
                                   ufs_get16(c->dbl + 2 * m.dbl))) < 0) {
        return r;
    }
    int32_t data = step_take(vol, &s);
    if (data < 0 || (r = index_add(vol, c->second, c->second_no, m.index, data)) < 0 ||
        (new_second && (r = index_add(vol, c->dbl, c->dbl_no, m.dbl, c->second_no)) < 0)) {
        step_undo(vol, &s, c);
        return data < 0 ? data : r;
    }
    w->dbl = c->dbl_no;
    return data;
}

// The data block for the byte at pos: the listed one, or, when the byte is the first of a block
// at or beyond the size, a new one linked into the working inode w or its index blocks.
int32_t write_slot(ufs_volume *vol, ufs_inode *w, uint32_t pos, bool fresh) {
    if (!fresh)
        return ufs_data_block(vol, w, pos, &write_cache);
    ufs_map m = ufs_block_map(vol->super.block_size, vol->range, pos);
    if (m.index < 0) {
        int32_t data = ufs_block_alloc(vol);
        if (data >= 0)
            w->first = uint16_t(data);
        return data;
    }
    if (m.dbl < 0)
        return new_single_slot(vol, w, m);
    uint32_t second_start = pos - uint32_t(m.byte) - uint32_t(m.index) * vol->super.block_size;
    return new_double_slot(vol, w, m, second_start >= w->size);
}

// Writes the record of a write that grew the file or gave it blocks. New block pointers go out
// with the old size first, then the new size: the EEPROM takes a page at a time, and a record
// that straddles two pages and is cut between them must never have a size that reaches past
// the blocks it names. (A size cut in its middle keeps its low bytes new and its high bytes old,
// which is never above the new size.) 0, or negative when a write failed.
int write_grown_inode(ufs_volume *vol, uint32_t inode, const ufs_inode *before,
                      const ufs_inode *w) {
    bool linked = w->first != before->first || w->single != before->single ||
                  w->dbl != before->dbl;
    if (!linked && w->size == before->size)
        return 0;
    if (linked && w->size != before->size) {
        ufs_inode first = *w;
        first.size = before->size;
        int r = ufs_write_inode(vol, inode, &first);
        if (r < 0)
            return r;
    }
    return ufs_write_inode(vol, inode, w);
}

}  // namespace

int ufs_load_inode(ufs_volume *vol, ufs_file *f) {
    ufs_inode ip;
    int r = ufs_read_inode(vol, f->inode, &ip);
    if (r < 0)
        return r;
    f->kind = ip.kind;
    f->size = ip.size;
    f->mtime = ip.mtime;
    f->position = 0;
    if (is_special(ip.kind))
        f->device = int16_t(ip.first);
    return 0;
}

// The size of files and directories is written by ufs_write and ufs_truncate; storing writes the
// time of a changed node, and the device number and size of a device or fifo node.
int ufs_store_inode(ufs_volume *vol, ufs_file *f) {
    ufs_inode ip;
    int r = ufs_read_inode(vol, f->inode, &ip);
    if (r < 0)
        return r;
    bool dirty = false;
    if (f->modified) {
        ip.mtime = ufs_now(vol);
        f->mtime = ip.mtime;
        f->modified = false;
        dirty = true;
    }
    if (is_special(ip.kind) && int16_t(ip.first) != f->device) {
        ip.first = uint16_t(f->device);
        ip.size = f->size;
        dirty = true;
    }
    if (dirty && (r = ufs_write_inode(vol, f->inode, &ip)) < 0)
        return r;
    f->position = 0;
    f->kind = 0;
    f->size = 0;
    return 0;
}

long ufs_read(ufs_volume *vol, ufs_file *f, void *buf, uint32_t count) {
    ufs_inode ip;
    int r = ufs_read_inode(vol, f->inode, &ip);
    if (r < 0)
        return r;
    uint32_t bs = vol->super.block_size;
    auto *out = static_cast<uint8_t *>(buf);
    ufs_index_cache_reset(&read_cache);
    uint32_t done = 0;
    while (done < count && f->position < ip.size) {
        uint32_t pos = f->position;
        uint32_t byte = ufs_block_map(bs, vol->range, pos).byte;
        uint32_t n = min3(count - done, bs - byte, ip.size - pos);
        int32_t block = ufs_data_block(vol, &ip, pos, &read_cache);
        if (block < 0)
            return block;
        if ((r = ufs_read_block(vol, data_buf, uint32_t(block))) < 0)
            return r;
        memcpy(out + done, data_buf + byte, n);
        f->position += n;
        done += n;
    }
    return long(done);
}

// Returns the bytes written: fewer when the volume fills (none left: -51) or the file reaches its
// largest size; -29 when a device transfer fails, even after some bytes went out.
long ufs_write(ufs_volume *vol, ufs_file *f, const void *buf, uint32_t count) {
    ufs_inode w;
    int r = ufs_read_inode(vol, f->inode, &w);
    if (r < 0)
        return r;
    if (f->position > w.size)
        return -UFS_ERR_INVALID;
    const ufs_inode before = w;
    uint32_t bs = vol->super.block_size;
    auto *in = static_cast<const uint8_t *>(buf);
    ufs_index_cache_reset(&write_cache);
    uint32_t done = 0;
    int err = 0;
    while (done < count && f->position < vol->max_size - 1) {
        uint32_t pos = f->position;
        uint32_t byte = ufs_block_map(bs, vol->range, pos).byte;
        uint32_t n = min3(count - done, bs - byte, vol->max_size - 1 - pos);
        bool fresh = pos - byte >= w.size;
        int32_t block = write_slot(vol, &w, pos, fresh);
        if (block < 0) {
            err = block;
            break;
        }
        if (fresh)
            memset(data_buf, 0, bs);
        else if (n < bs && (err = ufs_read_block(vol, data_buf, uint32_t(block))) < 0)
            break;
        memcpy(data_buf + byte, in + done, n);
        if ((err = ufs_write_block(vol, data_buf, uint32_t(block))) < 0)
            break;
        f->position += n;
        done += n;
        if (f->position > w.size)
            w.size = f->position;
    }
    if ((r = write_grown_inode(vol, f->inode, &before, &w)) < 0 && err == 0)
        err = r;
    if (w.size > f->size)
        f->size = w.size;
    f->modified = true;
    if (err == -UFS_ERR_IO || (err < 0 && done == 0))
        return err;
    return long(done);
}

long ufs_seek(ufs_volume *vol, ufs_file *f, int32_t offset, int whence) {
    int64_t base;
    if (whence == 0) {
        base = 0;
    } else if (whence == 1) {
        base = f->position;
    } else if (whence == 2) {
        ufs_inode ip;
        int r = ufs_read_inode(vol, f->inode, &ip);
        if (r < 0)
            return r;
        base = ip.size;
    } else {
        return -UFS_ERR_INVALID;
    }
    int64_t target = base + offset;
    if (target < 0 || target > INT32_MAX)
        return -UFS_ERR_INVALID;
    f->position = uint32_t(target);
    return long(target);
}

}  // namespace korvex
