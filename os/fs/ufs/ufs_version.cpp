// ufs_version.cpp - the two header versions, reading and writing the header and the bitmaps.
//
// Header, from device offset 0: the 7-character version text, the block size (u16), then five
// sizes: bitmap area, block bitmap, inode bitmap, inode table, data area (u32 in "ufs 1.5", u16
// in "ufs 1.4"). The bitmap area, the inode table and the data area follow without gaps.
//
// Reading checks that the sizes agree with each other and with the device before anything is
// trusted: a header that would make the layer read or write outside its buffers or outside the
// device is refused (-28), so a damaged volume cannot be mounted.
#include <cstring>
#include "fs/ufs/ufs_internal.h"

namespace korvex {

namespace {

// Searched in this order.
constexpr ufs_version versions[] = {
    {"ufs 1.4", UFS_INODE_SIZE, 19, false},
    {"ufs 1.5", UFS_INODE_SIZE, 29, true},
};

void compute_offsets(ufs_super *s, uint32_t header_size) {
    s->bitmap_offset = header_size;
    s->inode_table_offset = s->bitmap_offset + s->bitmap_size;
    s->data_offset = s->inode_table_offset + s->inode_table_size;
}

// The sizes of a header, in header order.
void sizes_of(const ufs_super *s, uint32_t out[5]) {
    out[0] = s->bitmap_size;
    out[1] = s->block_bitmap_size;
    out[2] = s->inode_bitmap_size;
    out[3] = s->inode_table_size;
    out[4] = s->data_size;
}

// Whether the header's numbers describe a volume the layer can serve on this device.
bool geometry_is_sound(const ufs_super *s, uint32_t device_size) {
    uint32_t bs = s->block_size;
    if (bs < 2 || bs > UFS_BLOCK_SIZE_MAX || bs % 2 != 0)
        return false;
    if (s->inode_table_size == 0 || s->inode_table_size % UFS_INODE_SIZE != 0 ||
        s->data_size % bs != 0)
        return false;
    uint32_t inodes = s->inode_table_size / UFS_INODE_SIZE;
    uint32_t blocks = s->data_size / bs;
    if (inodes > UFS_INODES_MAX || blocks > UFS_BLOCKS_MAX)
        return false;
    // Formatting gives each bitmap count / 8 + 1 bytes; a bitmap must at least cover its count.
    if (s->block_bitmap_size < (blocks + 7) / 8 || s->inode_bitmap_size < (inodes + 7) / 8)
        return false;
    if (uint64_t(s->block_bitmap_size) + s->inode_bitmap_size != s->bitmap_size ||
        s->bitmap_size > UFS_BITMAP_MAX)
        return false;
    // The header, bitmaps and inode table must lie on the device; the data area may end past
    // it (the allocator then stops at the device's end).
    return device_size == 0 || uint64_t(s->data_offset) <= device_size;
}

}  // namespace

const ufs_version *ufs_find_version(const ufs_device *dev) {
    char text[UFS_VERSION_TEXT_SIZE] = {};
    if (ufs_dev_read(dev, 0, text, sizeof text) < 0)
        return nullptr;
    for (const ufs_version &v : versions)
        if (memcmp(text, v.text, UFS_VERSION_TEXT_SIZE) == 0)
            return &v;
    return nullptr;
}

const ufs_version *ufs_version_by_name(const char *text) {
    for (const ufs_version &v : versions)
        if (strcmp(text, v.text) == 0)
            return &v;
    return nullptr;
}

const char *ufs_version_text(const ufs_version *v) { return v->text; }

// Writes the header from vol->super, computes the offsets and zeroes the bitmap area.
int ufs_write_header(ufs_volume *vol) {
    const ufs_version *v = vol->version;
    uint8_t header[29];
    memcpy(header, v->text, UFS_VERSION_TEXT_SIZE);
    ufs_put16(header + 7, vol->super.block_size);
    uint32_t sizes[5];
    sizes_of(&vol->super, sizes);
    for (int i = 0; i < 5; i++) {
        if (v->wide)
            ufs_put32(header + 9 + 4 * i, sizes[i]);
        else
            ufs_put16(header + 9 + 2 * i, sizes[i]);
    }
    int r = ufs_dev_write(&vol->dev, 0, header, v->header_size);
    if (r < 0)
        return r;
    compute_offsets(&vol->super, v->header_size);
    static const uint8_t zeros[UFS_BLOCK_SIZE_MAX] = {};
    for (uint32_t done = 0; done < vol->super.bitmap_size;) {
        uint32_t n = vol->super.bitmap_size - done;
        n = n < sizeof zeros ? n : uint32_t(sizeof zeros);
        r = ufs_dev_write(&vol->dev, vol->super.bitmap_offset + done, zeros, n);
        if (r < 0)
            return r;
        done += n;
    }
    return 0;
}

// Reads and checks the header of version v, then reads the bitmap area into a new copy.
int ufs_read_header(ufs_volume *vol, const ufs_version *v) {
    uint8_t header[29];
    int r = ufs_dev_read(&vol->dev, 0, header, v->header_size);
    if (r < 0)
        return r;
    if (memcmp(header, v->text, UFS_VERSION_TEXT_SIZE) != 0)
        return -UFS_ERR_INVALID;
    ufs_super *s = &vol->super;
    *s = ufs_super{};
    s->block_size = ufs_get16(header + 7);
    uint32_t sizes[5];
    for (int i = 0; i < 5; i++)
        sizes[i] = v->wide ? ufs_get32(header + 9 + 4 * i) : ufs_get16(header + 9 + 2 * i);
    s->bitmap_size = sizes[0];
    s->block_bitmap_size = sizes[1];
    s->inode_bitmap_size = sizes[2];
    s->inode_table_size = sizes[3];
    s->data_size = sizes[4];
    compute_offsets(s, v->header_size);
    if (!geometry_is_sound(s, vol->dev.size))
        return -UFS_ERR_INVALID;
    s->bitmap = ufs_bitmap_get(s->bitmap_size);
    if (!s->bitmap)
        return -UFS_ERR_NO_SPACE;
    r = ufs_dev_read(&vol->dev, s->bitmap_offset, s->bitmap, s->bitmap_size);
    if (r < 0) {
        ufs_bitmap_put(s->bitmap);
        s->bitmap = nullptr;
        return r;
    }
    vol->version = v;
    return 0;
}

// Every change was written through byte by byte; the comparison only repairs a device copy that
// missed a write. The copy is compared a block at a time against the device.
int ufs_sync_bitmaps(ufs_volume *vol) {
    ufs_super *s = &vol->super;
    if (!s->bitmap)
        return 0;
    bool same = true;
    uint8_t chunk[UFS_BLOCK_SIZE_MAX];
    for (uint32_t done = 0; same && done < s->bitmap_size;) {
        uint32_t n = s->bitmap_size - done;
        n = n < sizeof chunk ? n : uint32_t(sizeof chunk);
        same = ufs_dev_read(&vol->dev, s->bitmap_offset + done, chunk, n) == 0 &&
               memcmp(chunk, s->bitmap + done, n) == 0;
        done += n;
    }
    int r = same ? 0 : ufs_dev_write(&vol->dev, s->bitmap_offset, s->bitmap, s->bitmap_size);
    ufs_bitmap_put(s->bitmap);
    s->bitmap = nullptr;
    return r;
}

}  // namespace korvex
