// The built-in image linked into a firmware image: its geometry, every path in directory order
// with its size, the program stubs, the identifier and pictures, and the text files byte for
// byte as the source tree holds them. Built once per image (KORVEX_IMAGE_BOOT selects the boot
// image's table).
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include "rootfs/rootfs.h"
#include "ufs_host.h"

using namespace korvex;

namespace {

// One expected path and the size the listing must report for it.
struct entry {
    const char *path;
    uint32_t size;   // directories: 32 bytes per record
};

// A program stub's path and the three values its eight bytes must hold.
struct stub {
    const char *path;
    int index, stack, kind;
};

// The device size and five header sizes, compared with vol.super.
struct geometry {
    uint32_t device, bitmap, block_bitmap, inode_bitmap, inode_table, data;
};

#ifndef KORVEX_IMAGE_BOOT
// The same geometry the format test builds from 3604481 bytes, 512 inodes and 256-byte blocks.
const geometry expected_geometry{3604481, 1820, 1755, 65, 9216, 3593728};

// Order matters here. The directory-order test takes stubs from this table in sequence, each run
// right after its directory's entry.
const stub stubs[] = {
    {"/sbin/initd", 0, 4096, 5},      {"/sbin/boot", 1, 8192, 5},
    {"/sbin/btb", 2, 2048, 5},        {"/sbin/cat", 3, 2048, 5},
    {"/sbin/cp", 4, 2048, 5},         {"/sbin/date", 5, 2048, 5},
    {"/sbin/df", 6, 2048, 5},         {"/sbin/echo", 7, 2048, 5},
    {"/sbin/kill", 8, 2048, 5},       {"/sbin/ls", 9, 4096, 5},
    {"/sbin/lsh", 10, 4096, 5},       {"/sbin/mkdir", 11, 2048, 5},
    {"/sbin/mkfifo", 12, 2048, 5},    {"/sbin/mkfs", 13, 2048, 5},
    {"/sbin/mount", 14, 2048, 5},     {"/sbin/more", 15, 2048, 5},
    {"/sbin/od", 16, 2048, 5},        {"/sbin/ps", 17, 4096, 5},
    {"/sbin/pwd", 18, 2048, 5},       {"/sbin/rmdir", 19, 2048, 5},
    {"/sbin/rm", 20, 2048, 5},        {"/sbin/shutdown", 21, 2048, 5},
    {"/sbin/stty", 22, 2048, 5},      {"/sbin/sync", 23, 8192, 5},
    {"/sbin/touch", 24, 2048, 5},     {"/sbin/umount", 25, 2048, 5},
    {"/sbin/uname", 26, 2048, 5},     {"/sbin/wrapr", 27, 2048, 5},
    {"/sbin/xmodem", 28, 2048, 5},    {"/bin/Vkb", 29, 8192, 1},
    {"/bin/format_sdc", 30, 8192, 1}, {"/bin/format_eep", 31, 8192, 1},
    {"/bin/format_flash2", 32, 8192, 1}, {"/bin/tstspy", 33, 8192, 1},
    {"/bin/m16lsh", 34, 8192, 1},     {"/bin/sd_info", 35, 8192, 1},
    {"/bin/tstkb", 36, 8192, 1},      {"/bin/tstport", 37, 8192, 1},
    {"/bin/tstlum", 38, 8192, 1},     {"/bin/tstsound", 39, 8192, 1},
    {"/bin/memd", 40, 8192, 1},       {"/bin/xlcdd", 41, 4096, 1},
    {"/bin/bmp", 42, 4096, 1},        {"/bin/user/test", 43, 8192, 5},
    {"/bin/mgr/mgrd", 44, 42000, 1},  {"/bin/mdb/mdbd", 45, 8192, 1},
    {"/bin/mdb/mdbfsd", 46, 32000, 1},
};

// Stubs are listed above; here every other entry, each after the one before it in the image.
const entry entries[] = {
    {"/", 4 * 32},
    {"/sbin", 32 * 32},             // ".", "..", 29 stubs and sh
    {"/sbin/sh", 4 * 32},           {"/sbin/sh/prod", 37},      {"/sbin/sh/unprod", 34},
    {"/bin", 20 * 32},              // ".", "..", 14 stubs and 4 directories
    {"/bin/user", 3 * 32},          {"/bin/mgr", 3 * 32},       {"/bin/mdb", 4 * 32},
    {"/bin/sh", 5 * 32},            {"/bin/sh/flshapp", 94},    {"/bin/sh/flshboot", 94},
    {"/bin/sh/flshdata", 94},
    {"/etc", 7 * 32},               {"/etc/.init", 163},        {"/etc/.boot", 92},
    {"/etc/.mount", 42},            {"/etc/.memd", 169},        {"/etc/.build", 38},
    {"/share", 4 * 32},             {"/share/bmp", 5 * 32},
    {"/share/bmp/splsh.bmp", 38518}, {"/share/bmp/ScrIm111.bmp", 4150},
    {"/share/bmp/ScrIm112.bmp", 4150},
    {"/share/btb", 30 * 32},
    {"/share/btb/.fr8c", 1115},     {"/share/btb/.farm7", 106}, {"/share/btb/.fpwr", 99},
    {"/share/btb/.fm16c", 93},      {"/share/btb/.btb", 1612},  {"/share/btb/.f3p", 299},
    {"/share/btb/.famp", 217},      {"/share/btb/.fcal", 79},   {"/share/btb/.fcalib", 295},
    {"/share/btb/.fcont", 269},     {"/share/btb/.fdrop", 162}, {"/share/btb/.fcurvl", 3892},
    {"/share/btb/.fcurvn", 3892},   {"/share/btb/.ffft", 934},  {"/share/btb/.floop", 405},
    {"/share/btb/.fmohm", 201},     {"/share/btb/.fohm", 177},  {"/share/btb/.frcd", 351},
    {"/share/btb/.fvolt", 1397},    {"/share/btb/.fwatt", 342},
    {"/share/btb/.fprm_loop", 398}, {"/share/btb/.fprm_cont", 299},
    {"/share/btb/.fprm_acq", 430},  {"/share/btb/.fprm_mohm", 242},
    {"/share/btb/.fprm_rcd", 429},  {"/share/btb/.fprm_ohm", 251},
    {"/share/btb/.fprm_3p", 419},   {"/share/btb/.fsetup", 2370},
};

struct picture {
    const char *path;
    int width, height, bits;
};
// splsh.bmp's listed size, 38518, is 118 bytes of headers and palette plus 240 rows of 160 bytes.
// Each 72-row ScrIm picture, with rows padded from 54.5 to 56 bytes, comes to 4032 + 118 = 4150.
const picture pictures[] = {{"/share/bmp/splsh.bmp", 320, 240, 4},
                            {"/share/bmp/ScrIm111.bmp", 109, 72, 4},
                            {"/share/bmp/ScrIm112.bmp", 109, 72, 4}};
struct text {
    const char *path, *data;
};
// Each file must equal its text exactly, so a trailing newline present or absent counts.
// /etc/.memd here ends without one, matching its listed 169 bytes.
const text texts[] = {
    {"/etc/.boot", "/dev/kb0;\n0;\n0x00:initd -i /dev/ttys0 -o /dev/ttys0;\n"
                   "0x00:memd -i /dev/ttys1 -o /dev/ttys1;\n"},
    {"/etc/.mount", "ufs /dev/hd/hdd /mnt\nufs /dev/hd/hde /etc\n"},
    {"/etc/.init", "#just empty\nstty 115200\nbmp usr/share/bmp/splsh.bmp\n"
                   "mount /dev/sd  /dev/mci /dev/hd/sd0\nsync\nmount -t ufsx /dev/hd/sd0 /mem\n"
                   "xlcdd -o /dev/lcd0 mgr/mgrd\nmdb/mdbfsd\n"},
    {"/etc/.memd", "@0x0100; #200; r\n@0x0200; #250; r\n@0x0300; #250; r\n@0x0400; #200; r\n"
                   "@0x0500; #200; r\n@0x0600; #200; r\n@0x0700; #200; r\n@0x0800; #200; r\n"
                   "@0x0900; #200; r\n@0x0c00; #200; r"},
    {"/sbin/sh/prod", "#! lsh \ntouch /etc/.prod\nshutdown -r\n"},
    {"/sbin/sh/unprod", "#! lsh \nrm /etc/.prod\nshutdown -r\n"},
    {"/bin/sh/flshapp", "#! lsh \nboot -e /dev/hd/hdc\necho \"Programming Flash ...\"\n"
                        "xmodem -r -k /dev/hd/hdc\necho \"done\"\n"},
    {"/bin/sh/flshboot", "#! lsh \nboot -e /dev/hd/hdb\necho \"Programming Flash ...\"\n"
                         "xmodem -r -k /dev/hd/hdb\necho \"done\"\n"},
    {"/bin/sh/flshdata", "#! lsh \nboot -e /dev/hd/hdd\necho \"Programming Flash ...\"\n"
                         "xmodem -r -k /dev/hd/hdd\necho \"done\"\n"},
};
// The identifier's form: # stands for any digit.
const char build_id[] = "Ma9347v02r00b20_####-##-##_##h##m##s\r\n";
#else
// 2097152 bytes with 256-byte blocks give 2091008 / 256 = 8168 blocks and a block bitmap of 8168 /
// 8 + 1 = 1022 bytes. A 4608-byte table is 256 records of 18, whose bitmap is 256 / 8 + 1 = 33,
// making 1055 in all.
const geometry expected_geometry{2097152, 1055, 1022, 33, 4608, 2091008};

const stub stubs[] = {
    {"/sbin/initd", 0, 4096, 5},    {"/sbin/lsh", 1, 4096, 5},     {"/sbin/mount", 2, 2048, 5},
    {"/sbin/umount", 3, 2048, 5},   {"/sbin/ls", 4, 4096, 5},      {"/sbin/ps", 5, 4096, 5},
    {"/sbin/kill", 6, 2048, 5},     {"/sbin/touch", 7, 2048, 5},   {"/sbin/cat", 8, 2048, 5},
    {"/sbin/more", 9, 2048, 5},     {"/sbin/mkfs", 10, 2048, 5},   {"/sbin/df", 11, 2048, 5},
    {"/sbin/uname", 12, 2048, 5},   {"/sbin/pwd", 13, 2048, 5},    {"/sbin/rmdir", 14, 2048, 5},
    {"/sbin/mkdir", 15, 2048, 5},   {"/sbin/rm", 16, 2048, 5},     {"/sbin/od", 17, 2048, 5},
    {"/sbin/date", 18, 2048, 5},    {"/sbin/echo", 19, 2048, 5},   {"/sbin/btb", 20, 2048, 5},
    {"/sbin/xmodem", 21, 3072, 5},  {"/sbin/wrapr", 22, 2048, 5},  {"/sbin/shutdown", 23, 2048, 5},
    {"/sbin/stty", 24, 2048, 5},    {"/sbin/mkfifo", 25, 2048, 5}, {"/sbin/boot", 26, 8192, 5},
    {"/bin/Vkb", 27, 8192, 1},      {"/bin/memd", 28, 8192, 1},    {"/bin/m16lsh", 29, 8192, 1},
    {"/bin/bmp", 30, 8192, 1},      {"/bin/tstport", 31, 8192, 1},
    {"/bin/bootloader", 32, 8192, 1}, {"/bin/r8cd", 33, 8192, 1},  {"/bin/sd_info", 34, 8192, 1},
    {"/bin/tstsd", 35, 16384, 1},
};

// .fr8c and .boot are listed with size 0 because the listing test forces their reported sizes to 0
// before comparing.
const entry entries[] = {
    {"/", 4 * 32},
    {"/sbin", 30 * 32},             // ".", "..", 27 stubs and sh
    {"/sbin/sh", 4 * 32},           {"/sbin/sh/prod", 37},      {"/sbin/sh/unprod", 34},
    {"/bin", 12 * 32},              // ".", "..", 9 stubs and sh
    {"/bin/sh", 7 * 32},            {"/bin/sh/flshapp", 94},    {"/bin/sh/flshboot", 94},
    {"/bin/sh/flshdata", 94},       {"/bin/sh/lboot", 91},      {"/bin/sh/fatft.sh", 179},
    {"/etc", 7 * 32},               {"/etc/.init", 132},        {"/etc/.boot", 53},
    {"/etc/.mount", 42},            {"/etc/.memd", 171},        {"/etc/.build", 9},
    {"/share", 4 * 32},             {"/share/bmp", 3 * 32},     {"/share/bmp/splsh.bmp", 77878},
    {"/share/btb", 5 * 32},         {"/share/btb/.fr8c", 0},    {"/share/btb/.fpwr", 99},
    {"/share/btb/.boot", 0},
};

struct picture {
    const char *path;
    int width, height, bits;
};
// 320 × 240 pixels of one byte each, 76800, plus 54 + 1024 = 1078 bytes of headers and palette
// make the 77878 listed.
const picture pictures[] = {{"/share/bmp/splsh.bmp", 320, 240, 8}};
struct text {
    const char *path, *data;
};
const text texts[] = {
    {"/etc/.boot", "/dev/kb0;\n0;\n0x00:initd -i /dev/ttys0 -o /dev/ttys0;\n"},
    {"/etc/.mount", "ufs /dev/hd/hdd /mnt\nufs /dev/hd/hde /etc\n"},
    {"/etc/.init", "#just empty\nstty 115200\nbmp usr/share/bmp/splsh.bmp\n"
                   "mount /dev/sd /dev/mci /dev/hd/sd0\n#mount -t ufsx /dev/hd/sd0 /mem\n"
                   "bootloader &\n"},
    {"/etc/.memd", "@0x0100; #200; r\n@0x0200; #250; r\n@0x0300; #250; r\n@0x0400; #200; r\n"
                   "@0x0500; #200; r\n@0x0600; #200; r\n@0x0700; #200; r\n@0x0800; #200; r\n"
                   "@0x0900; #200; r\n@0x0c00; #200; r\n\n"},
    {"/etc/.build", "V3.00.0\n\n"},
    {"/bin/sh/lboot", "#! lsh\nboot -e /dev/hd/hdc\nmkfifo /xm\nboot -w -f /dev/hd/hdc < /xm &\n"
                      "xmodem -r -k /xm\nexit\n"},
    {"/bin/sh/fatft.sh", "# !lsh\necho 'fat format use a 2Go partition'\n"
                         "mkfs -t vfat -n 4000 -b 65520 -s 32768 -d /dev/hd/sd0\nmkdir /fattst\n"
                         "echo 'Before mount'\nmount -t vfat /dev/hd/sd0 /fattst\ntstfat\nexit\n"},
    {"/share/btb/.boot", "/boot|/usr/etc/.build@0;\nversion:%s#8@0;\n"},
};
// This identifier holds no '#', so every byte is compared literally, and its 9 bytes match the
// listed size of /etc/.build.
const char build_id[] = "V3.00.0\n\n";
#endif

// The image as the firmware presents it: a read-only device of rootfs_image_size bytes.
long image_read(void *, uint32_t off, void *buf, uint32_t count) {
    // A read starting at or past the end returns 0 bytes, and any other read is cut to what
    // remains of the image.
    if (off >= rootfs_image_size)
        return 0;
    uint32_t n = std::min(count, rootfs_image_size - off);
    memcpy(buf, rootfs_image + off, n);
    return n;
}
// Every write fails, which keeps the mounted image unchanged; the last test expects -UFS_ERR_IO
// from create and from write.
long image_write(void *, uint32_t, const void *, uint32_t) { return -1; }

// Each test mounts the linked-in image and lists all its nodes first, and a failed mount or
// listing stops the test in SetUp.
struct image : ::testing::Test {
    ufs_device dev{image_read, image_write, nullptr, rootfs_image_size, nullptr};
    ufs_volume vol{};
    // Nodes in the order the host listing returns them, which the listing test requires to match
    // the tables' directory order.
    std::vector<ufs_host::node> nodes;

    void SetUp() override {
        ASSERT_EQ(ufs_mount(&vol, &dev, 0), 0);
        std::string err;
        ASSERT_TRUE(ufs_host::list_volume(&vol, &nodes, &err)) << err;
    }
    // Unmounting gives back the volume's bitmap copy, of which only UFS_VOLUME_MAX can be held at
    // once.
    void TearDown() override { ufs_umount(&vol); }

    // A failed read is recorded against the test but still returns data as read_node left it, so
    // the caller's comparison fails too instead of the test stopping.
    std::string contents(const std::string &path) {
        std::string data, err;
        EXPECT_TRUE(ufs_host::read_node(&vol, path, &data, &err)) << err;
        return data;
    }
};

// Both images use 256-byte blocks, and besides the header sizes, ufs_check must find the mounted
// image consistent.
TEST_F(image, header_has_the_geometry_of_its_device) {
    EXPECT_EQ(rootfs_image_size, expected_geometry.device);
    EXPECT_EQ(memcmp(rootfs_image, "ufs 1.5", 7), 0);
    EXPECT_EQ(vol.super.block_size, 256u);
    EXPECT_EQ(vol.super.bitmap_size, expected_geometry.bitmap);
    EXPECT_EQ(vol.super.block_bitmap_size, expected_geometry.block_bitmap);
    EXPECT_EQ(vol.super.inode_bitmap_size, expected_geometry.inode_bitmap);
    EXPECT_EQ(vol.super.inode_table_size, expected_geometry.inode_table);
    EXPECT_EQ(vol.super.data_size, expected_geometry.data);
    EXPECT_EQ(ufs_check(&vol), 0);
}

// The stubs stand in their directories in table order, directly after the directory itself
// (korvex-app's /bin/user, /bin/mgr and /bin/mdb hold one stub each).
TEST_F(image, every_path_is_there_in_directory_order_with_its_size) {
    // want is built by walking entries and, after each, the stubs that sit directly in it, each 8
    // bytes long. got is the listing as returned.
    std::vector<std::pair<std::string, uint32_t>> want, got;
    // s only moves forward, so the stubs table must follow the same directory order as the
    // entries.
    size_t s = 0;
    for (const entry &e : entries) {
        want.push_back({e.path, e.size});
        // The trailing slash keeps "/bin" from matching a sibling such as "/binx". For "/" the
        // prefix "//" matches no stub, so the root gets none.
        std::string dir = std::string(e.path) + "/";
        // A stub is taken only while its path starts with dir and has no further slash.
        // /bin/user/test is therefore not taken under /bin but waits for the /bin/user entry, and
        // the loop stops at the first stub that does not fit.
        for (; s < std::size(stubs) && std::string(stubs[s].path).rfind(dir, 0) == 0 &&
               std::string(stubs[s].path).find('/', dir.size()) == std::string::npos;
             s++)
            want.push_back({stubs[s].path, 8});
    }
    // A stub left over never met its directory at the right place in the entries.
    EXPECT_EQ(s, std::size(stubs)) << "every stub has its directory";
    for (const auto &n : nodes)
        got.push_back({n.path, n.size});
#ifdef KORVEX_IMAGE_BOOT
    // Their reported sizes are set to 0 so that the comparison ignores them, matching the 0 in the
    // entries table.
    for (auto &g : got)   // korvex-boot's filter files have no fixed size
        if (g.first == "/share/btb/.fr8c" || g.first == "/share/btb/.boot")
            g.second = 0;
#endif
    // One comparison covers paths, sizes and order together.
    EXPECT_EQ(got, want);
}

TEST_F(image, stubs_name_their_program_table_rows) {
    for (const stub &s : stubs) {
        std::string data = contents(s.path);
        ASSERT_EQ(data.size(), 8u) << s.path;
        const auto *b = reinterpret_cast<const uint8_t *>(data.data());
        // Each stub starts with 0x1B and 10, followed by stack, kind and index as 16-bit
        // little-endian values at bytes 2, 4 and 6.
        EXPECT_EQ(b[0], 0x1B) << s.path;
        EXPECT_EQ(b[1], 10) << s.path;
        EXPECT_EQ(b[2] | b[3] << 8, s.stack) << s.path;
        EXPECT_EQ(b[4] | b[5] << 8, s.kind) << s.path;
        EXPECT_EQ(b[6] | b[7] << 8, s.index) << s.path;
    }
}

TEST_F(image, text_files_are_the_source_files_byte_for_byte) {
    int compared = 0;
    for (const auto &n : nodes) {
        // The node's path in the image is appended to the source tree's root to find the file it
        // was built from.
        std::ifstream in(std::string(KORVEX_ROOTFS_SOURCE) + n.path, std::ios::binary);
        if ((n.kind & UFS_KIND_DIR) || !in)
            continue;   // directories, and the files the build generates
        std::stringstream source;
        source << in.rdbuf();
        EXPECT_EQ(contents(n.path), source.str()) << n.path;
        compared++;
    }
    // At least ten files must have been compared, so a wrong source root, which would skip every
    // file, cannot pass.
    EXPECT_GE(compared, 10);
}

TEST_F(image, start_up_files_and_scripts_hold_their_texts) {
    for (const text &t : texts)
        EXPECT_EQ(contents(t.path), t.data) << t.path;
}

TEST_F(image, identifier_and_every_node_carry_the_build_time) {
    std::string id = contents("/etc/.build");
    // The identifier must have the template's length: 38 bytes for this image and 9 for the boot
    // image, as the entries tables list.
    ASSERT_EQ(id.size(), strlen(build_id)) << id;
    for (size_t i = 0; i < id.size(); i++)
        EXPECT_TRUE(build_id[i] == '#' ? isdigit(id[i]) : id[i] == build_id[i]) << id;
    for (const auto &n : nodes)
        EXPECT_EQ(n.mtime, nodes[0].mtime) << n.path;
#ifndef KORVEX_IMAGE_BOOT
    // "_YYYY-DD-MM_HHhMMmSSs", universal time
    struct tm t {};
    // The first 16 bytes are the fixed prefix ending in '_', so the year starts at 16. Day, month,
    // hour, minute and second follow at 21, 24, 27, 30 and 33, each after a one-byte separator.
    t.tm_year = std::stoi(id.substr(16, 4)) - 1900;
    t.tm_mday = std::stoi(id.substr(21, 2));
    t.tm_mon = std::stoi(id.substr(24, 2)) - 1;
    t.tm_hour = std::stoi(id.substr(27, 2));
    t.tm_min = std::stoi(id.substr(30, 2));
    t.tm_sec = std::stoi(id.substr(33, 2));
    // timegm reads the fields as universal time, so its result compares directly with the nodes'
    // time.
    EXPECT_EQ(uint32_t(timegm(&t)), nodes[0].mtime);
#endif
}

TEST_F(image, pictures_are_uncompressed_bitmaps_of_their_size_and_depth) {
    for (const picture &p : pictures) {
        std::string data = contents(p.path);
        // 54 bytes cover the 14-byte file header and the 40-byte info header, so every field read
        // below lies inside the data.
        ASSERT_GE(data.size(), 54u) << p.path;
        const auto *b = reinterpret_cast<const uint8_t *>(data.data());
        auto u32 = [b](int at) { return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24); };
        EXPECT_EQ(data.substr(0, 2), "BM") << p.path;
        // The size field at byte 2 must equal the file's whole length.
        EXPECT_EQ(u32(2), data.size()) << p.path;
        // 40 is the info header's own size. The field at byte 30 is the compression, 0 for none.
        EXPECT_EQ(u32(14), 40u) << p.path;
        EXPECT_EQ(u32(18), uint32_t(p.width)) << p.path;
        EXPECT_EQ(u32(22), uint32_t(p.height)) << p.path;
        // b[28] is the low byte of the 16-bit bits-per-pixel field.
        EXPECT_EQ(b[28], p.bits) << p.path;
        EXPECT_EQ(u32(30), 0u) << p.path;
        // Pixels start after the headers and a palette of 4 bytes per colour for 2^bits colours:
        // 54 + 64 = 118 for 4 bits and 54 + 1024 = 1078 for 8.
        EXPECT_EQ(u32(10), 54u + (4u << p.bits)) << p.path;
    }
}

TEST_F(image, image_is_read_only) {
    // Creating "new" in the root, inode 0, must fail with -UFS_ERR_IO because the device refuses
    // every write.
    EXPECT_EQ(ufs_create(&vol, 0, "new", UFS_KIND_FILE), -UFS_ERR_IO);
    ufs_file f{};
    // Looks up "etc" in the root and loads its inode, so the write below is tried on an existing
    // node.
    f.inode = uint32_t(ufs_lookup(&vol, 0, "etc"));
    f.device = -1;
    ASSERT_EQ(ufs_load_inode(&vol, &f), 0);
    // A one-byte write fails the same way.
    EXPECT_EQ(ufs_write(&vol, &f, "x", 1), -UFS_ERR_IO);
}

}  // namespace
