// mkufs: a folder made into a volume and read back byte for byte; the list that orders a
// volume's entries and the errors a build reports.
#include <gtest/gtest.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <map>
#include "ufs_host.h"
#include "ufs_test_util.h"

namespace fs = std::filesystem;
using namespace ufs_test;

namespace {

// Each test gets its own directory under the temp directory, named by process id and test name, so
// runs and tests never share a tree or a volume image; files keeps every path put into the tree so
// a test can compare what the volume gives back.
struct mkufs_fixture : ::testing::Test {
    fs::path dir = fs::temp_directory_path() /
                   ("mkufs_test_" + std::to_string(getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path tree = dir / "tree";
    std::string volume = (dir / "v.ufs").string();
    std::map<std::string, std::string> files;   // image path -> contents

    void SetUp() override { fs::create_directories(tree); }
    void TearDown() override { fs::remove_all(dir); }

    void put(const std::string &path, const std::string &data) {
        // The leading '/' is stripped first because appending an absolute path to a fs::path would
        // replace tree instead of going below it: "/a/b/c/deep" lands at tree/a/b/c/deep.
        fs::path host = tree / path.substr(1);
        fs::create_directories(host.parent_path());
        // The stream creates the file even when data is empty, so "/empty" exists in the tree with
        // zero bytes.
        std::ofstream(host, std::ios::binary).write(data.data(), std::streamsize(data.size()));
        files[path] = data;
    }
    // An empty order list lets the build choose the entry order.
    bool build(ufs_host::format *f, const ufs_host::order_list &order, std::string *err) {
        return ufs_host::build_volume(volume, f, tree.string(), order, err);
    }
};

TEST_F(mkufs_fixture, every_file_reads_back_byte_for_byte) {
    put("/empty", "");
    put("/one", "x");
    put("/etc/.init", "#just empty\nstty 115200\n");
    put("/block", pattern(256));
    put("/a/b/c/deep", pattern(1000, 2));
    put("/a/" + std::string(30, 'n'), "thirty");
    put("/large", pattern(33024 + 5000, 3));   // reaches the double-indirect range
    ufs_host::format f;
    f.device_size = 1 << 20;
    // A fixed build time makes every node's mtime known, which the loop over nodes checks.
    ufs_host::set_build_time(1234567890);
    std::string err;
    ASSERT_TRUE(build(&f, {}, &err)) << err;

    ufs_host::volume_file vf;
    ASSERT_TRUE(ufs_host::open_file(&vf, volume, false, &err)) << err;
    ufs_volume vol;
    ASSERT_EQ(ufs_mount(&vol, &vf.dev, 0), 0);
    // std::map visits paths in sorted order, so a failure names the first path that differs.
    for (auto &[path, data] : files) {
        std::string got;
        ASSERT_TRUE(ufs_host::read_node(&vol, path, &got, &err)) << err;
        EXPECT_EQ(got, data) << path;
    }
    std::vector<ufs_host::node> nodes;
    ASSERT_TRUE(ufs_host::list_volume(&vol, &nodes, &err)) << err;
    EXPECT_EQ(nodes.size(), files.size() + 5);   // the root, /etc, /a, /a/b, /a/b/c
    for (auto &n : nodes)
        EXPECT_EQ(n.mtime, 1234567890u) << n.path;
    EXPECT_EQ(ufs_check(&vol), 0);
    ufs_umount(&vol);
}

TEST_F(mkufs_fixture, list_orders_entries_by_their_first_mention) {
    for (const char *p : {"/z", "/a/2", "/a/1", "/m/x", "/b"})
        put(p, p);
    // The list names files out of name order and scatters /a's two files around other entries.
    ufs_host::order_list order{{"/m/x", "/a/2", "/z", "/a/1", "/b"}};
    ufs_host::format f;
    f.device_size = 1 << 18;
    std::string err;
    ASSERT_TRUE(build(&f, order, &err)) << err;
    ufs_host::volume_file vf;
    ASSERT_TRUE(ufs_host::open_file(&vf, volume, false, &err));
    ufs_volume vol;
    ASSERT_EQ(ufs_mount(&vol, &vf.dev, 0), 0);
    std::vector<ufs_host::node> nodes;
    ASSERT_TRUE(ufs_host::list_volume(&vol, &nodes, &err));
    std::vector<std::string> paths;
    for (auto &n : nodes)
        paths.push_back(n.path);
    // The root comes first, and each directory appears just before its first listed entry: /m
    // before /m/x, /a before /a/2. /a/1 follows /a/2 as the list orders them, not as their names
    // sort.
    EXPECT_EQ(paths, (std::vector<std::string>{"/", "/m", "/m/x", "/a", "/a/2", "/a/1", "/z",
                                               "/b"}));
    ufs_umount(&vol);
}

// Each case builds from a tree holding one file and passes only if the build fails and its error
// text contains the expected words.
TEST_F(mkufs_fixture, build_reports_what_it_cannot_put_in_the_volume) {
    struct {
        const char *what, *path;
        size_t size;
        uint32_t device;
        std::vector<std::string> order;
        const char *error;
    } cases[] = {
        {"name too long", "/abcdefghijklmnopqrstuvwxyz012345", 1, 1 << 18, {},
         "longer than 30"},
        {"volume full", "/big", 300000, 1 << 18, {}, "volume full"},
        {"file missing from the list", "/f", 1, 1 << 18, {"/g"}, "not in the list"},
        {"listed file missing", "/f", 1, 1 << 18, {"/f", "/g"}, "listed but not in"},
        {"device too small", "/f", 1, 2000, {}, "cannot format"},
    };
    for (auto &c : cases) {
        // The tree is emptied before each case so an earlier case's file cannot cause a later
        // failure.
        fs::remove_all(tree);
        fs::create_directories(tree);
        put(c.path, pattern(c.size));
        ufs_host::format f;
        f.device_size = c.device;
        std::string err;
        EXPECT_FALSE(build(&f, {c.order}, &err)) << c.what;
        EXPECT_NE(err.find(c.error), std::string::npos) << c.what << ": " << err;
    }
}

}  // namespace
