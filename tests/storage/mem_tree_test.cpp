// The results memory's folder tree: sibling lists and their orders, numbers as text, the
// status icons a test-location folder gets from its records, the object structure and its
// state file, removing a folder with its contents, and names a PC put on the card.
#include <cstring>
#include <string>
#include <vector>
#include "fs/vfs.h"
#include "setup_test_util.h"
#include "storage/records/mem_tree.h"
#include "storage/records/rec_image.h"
#include "ulib/syscalls.h"

namespace korvex {

namespace {

using mem_tree_test = setup_fixture;

// Joins the children's names with commas by walking first_child and next, then rebuilds the list
// backward from last_child through prev, putting each name in front. One call therefore checks
// both link directions: for children A,B the backward walk gives "B" and then "A,B", which must
// equal the forward text.
std::string children(const mem_node *parent) {
    std::string s;
    for (const mem_node *n = parent->first_child; n; n = n->next)
        s += std::string(s.empty() ? "" : ",") + n->name;
    // The backward links must give the same list.
    std::string back;
    for (const mem_node *n = parent->last_child; n; n = n->prev)
        back = std::string(n->name) + (back.empty() ? "" : ",") + back;
    EXPECT_EQ(s, back) << "prev links and last_child agree with the forward list";
    return s;
}

// mem_free_chain gets only the root's child chain, so the root node is freed separately
// afterwards.
void free_tree(mem_node *root) {
    mem_free_chain(root->first_child);
    free(root);
}

// A failing mkdir ends only this helper, not the calling test, and the message names the path that
// failed.
void mkdirs(const std::vector<const char *> &paths) {
    for (const char *p : paths)
        ASSERT_EQ(mkdir(p, 0), 0) << p;
}

}  // namespace

// Three cases. The first sorts names that include a duplicate "A". The second appends the same
// names in arrival order. The third shows that sorting compares names as text, so "Site10" comes
// before "Site2".
TEST_F(mem_tree_test, siblings_go_in_name_order_or_in_arrival_order_and_unlink_cleanly) {
    setup_power_on(*this, [] {
        struct {
            uint8_t sort;
            std::vector<const char *> names;
            const char *want;
        } cases[] = {
            {1, {"B", "A", "C", "A"}, "A,A,B,C"},
            {0, {"B", "A", "C", "A"}, "B,A,C,A"},
            {1, {"Site10", "Site2", "Site1"}, "Site1,Site10,Site2"},
        };
        for (auto &c : cases) {
            mem_node *root = mem_node_new("/mem1");
            int k = 0;
            for (const char *name : c.names) {
                mem_node *n = mem_node_new(name);
                // collapsed serves here only as a tag holding each node's arrival index, so the
                // first "A" carries 1 and the later one carries 3.
                n->collapsed = (uint32_t)k++;  // tells the two "A" apart
                ASSERT_EQ(c.sort ? mem_insert_sorted(n, root) : mem_append_child(n, root), 0);
            }
            EXPECT_EQ(children(root), c.want) << (int)c.sort;
            // Only the sorted duplicate case checks where an equal name lands: after the existing
            // one, so the second node is the "A" tagged 3.
            if (c.sort && std::string(c.want) == "A,A,B,C") {
                EXPECT_EQ(root->first_child->next->collapsed, 3u) << "the later A goes second";
            }
            free_tree(root);
        }
        // A one-child list. Removing a node that was never linked gives -1. Removing the only
        // child must clear both first_child and last_child.
        mem_node *root = mem_node_new("/mem1"), *only = mem_node_new("only");
        mem_node *stranger = mem_node_new("x");
        mem_append_child(only, root);
        EXPECT_EQ(mem_remove_child(stranger, root), -1) << "not a child";
        EXPECT_EQ(mem_remove_child(only, root), 0);
        EXPECT_EQ(root->first_child, nullptr);
        EXPECT_EQ(root->last_child, nullptr);
        // stranger was never in the tree and root has no children left, so each is freed directly.
        free(stranger);
        free(root);
    });
}

// mem_itoa puts a minus sign only in base 10; in base 16, -12 prints its magnitude as "C". Bases 2
// and 36 work, while bases 1 and 37 return nullptr. On success it returns the end of the written
// text.
TEST_F(mem_tree_test, numbers_become_text_in_any_base_and_names_become_numbers) {
    setup_power_on(*this, [] {
        struct {
            int32_t value;
            int base;
            const char *want;
        } cases[] = {{-12, 10, "-12"}, {-12, 16, "C"}, {255, 16, "FF"}, {0, 10, "0"},
                     {INT32_MIN, 10, "-2147483648"}, {35, 36, "Z"}, {5, 2, "101"},
                     {7, 1, nullptr}, {7, 37, nullptr}};
        for (auto &c : cases) {
            // The buffer starts as "untouched" so the rejected bases can be shown to write nothing
            // into it.
            char buf[40] = "untouched";
            char *end = mem_itoa(c.value, buf, c.base);
            if (!c.want) {
                EXPECT_EQ(end, nullptr) << c.base;
                EXPECT_STREQ(buf, "untouched");
                continue;
            }
            EXPECT_STREQ(buf, c.want) << c.value << " base " << c.base;
            EXPECT_EQ(end, buf + strlen(c.want));
        }
        // mem_node_number accepts leading zeros ("007" gives 7). Any non-digit, including a sign
        // ("7a", "-1"), gives -1. An empty name gives 0, and a null node gives -1.
        struct {
            const char *name;
            int want;
        } numbers[] = {{"007", 7}, {"7a", -1}, {"", 0}, {"999", 999}, {"-1", -1}};
        for (auto &n : numbers) {
            mem_node *node = mem_node_new(n.name);
            EXPECT_EQ(mem_node_number(node), n.want) << n.name;
            free(node);
        }
        EXPECT_EQ(mem_node_number(nullptr), -1);
    });
}

// /mem1/S/R with test-location folders holding record files of the marks given.
TEST_F(mem_tree_test, a_test_location_folder_shows_the_status_its_records_sum_up) {
    // Each folder under /mem1/S/R holds 740-byte files named with marks. Names not starting with
    // '-' (".hidden", "abc", ".objectState") leave the status alone: "passed" keeps the pass icon
    // with them, and "empty" with only ".objectState" gets the empty icon.
    setup_power_on(*this, [] {
        setup_mount_mem1();
        mkdirs({"/mem1/S", "/mem1/S/R"});
        struct {
            const char *folder;
            std::vector<const char *> files;
            const gui_image *want;
        } cases[] = {
            {"unjudged", {"-C001O1", "-E001U1"}, &mem_icon_unjudged},
            {"failed", {"-C001O1", "-C001K2"}, &mem_icon_fail},
            {"passed", {"-C001O1", "-M016O1", ".hidden", "abc"}, &mem_icon_pass},
            {"empty", {".objectState"}, &mem_icon_empty},
        };
        for (auto &c : cases) {
            std::string dir = std::string("/mem1/S/R/") + c.folder;
            ASSERT_EQ(mkdir(dir.c_str(), 0), 0);
            for (const char *f : c.files)
                put_file((dir + "/" + f).c_str(), std::string(740, 'x'));
        }
        // With sort order 0 the children are expected in the order the folders were made, not by
        // name.
        mem_sort_order = 0;
        mem_node *root = mem_node_new("/mem1");
        // Expanding the root reads only one level: S gets a marker child and incomplete set to 1.
        // S's own contents come from its separate expand call.
        ASSERT_EQ(mem_tree_expand(root, "/mem1"), 0);
        mem_node *s = mem_find_child("S", root);
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->first_child, nullptr) << "a marker child shows S can be opened";
        EXPECT_EQ(s->incomplete, 1u);
        ASSERT_EQ(mem_tree_expand(s, "/mem1/S"), 0);
        mem_node *r = mem_find_child("R", s);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(mem_tree_expand(r, "/mem1/S/R"), 0);
        EXPECT_EQ(children(r), "unjudged,failed,passed,empty");
        for (auto &c : cases) {
            mem_node *f = mem_find_child(c.folder, r);
            ASSERT_NE(f, nullptr) << c.folder;
            EXPECT_EQ(f->icon, c.want) << c.folder;
            EXPECT_EQ(f->first_child, nullptr) << "records never become nodes";
        }
        // The refresh after a save stops at the first mark that is not a pass.
        mem_node *failed = mem_find_child("failed", r);
        // The icon is overwritten first, so getting the fail icon back proves the refresh
        // recomputes it from the folder's files.
        failed->icon = &mem_icon_empty;
        EXPECT_EQ(mem_folder_refresh_icon(failed), 0);
        EXPECT_EQ(failed->icon, &mem_icon_fail);
        // mem_find_folder follows the path down from the first top-level node. A path with an
        // element that does not exist (X) gives nullptr.
        EXPECT_EQ(mem_find_folder(root->first_child, "/mem1/S/R/passed"), mem_find_child("passed", r));
        EXPECT_EQ(mem_find_folder(root->first_child, "/mem1/S/X/passed"), nullptr);
        free_tree(root);
    });
}

// The 30-character folder name is kept as its first 20 characters. mem_node_path builds the path
// from the cut name. A one-letter name ends right after its letter.
TEST_F(mem_tree_test, names_a_pc_put_on_the_card_are_cut_to_twenty_characters_and_paths_stay_bounded) {
    setup_power_on(*this, [] {
        setup_mount_mem1();
        const char *long_name = "/mem1/ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";  // 30 characters
        ASSERT_EQ(mkdir(long_name, 0), 0);
        ASSERT_EQ(mkdir("/mem1/x", 0), 0);
        mem_node *root = mem_node_new("/mem1");
        ASSERT_EQ(mem_tree_expand(root, "/mem1"), 0);
        mem_node *n = mem_find_child("ABCDEFGHIJKLMNOPQRST", root);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(strlen(n->name), 20u);
        char path[MEM_PATH_SIZE];
        EXPECT_STREQ(mem_node_path(path, n), "/mem1/ABCDEFGHIJKLMNOPQRST");
        EXPECT_EQ(mem_find_child("x", root)->name[1], '\0');
        free_tree(root);
    });
}

// Flag 1 makes the folders Site/Room/000 to Site/Room/999. It writes the state file as 1002 zero
// bytes and sets rec_image_dirty so the image is written back.
TEST_F(mem_tree_test, a_new_object_memory_has_1000_folders_and_a_cleared_state_file) {
    setup_power_on(*this, [] {
        ASSERT_GE(sd_stack(), 0);
        mkfs_params p = {1200, 4000, 512, 4u << 20};
        ASSERT_EQ(mkfs(FS_UFSX, "/dev/hd/sd0", &p), 0);
        ASSERT_EQ(mount(FS_UFSX, "/dev/hd/sd0", "/mem1"), 0);
        const char names[MEM_LEVEL_NAMES][MEM_NAME_MAX] = {"Root", "Site", "Room", "000", ""};
        rec_image_dirty = 0;
        mem_node *top = mem_node_new("/mem1");
        ASSERT_EQ(mem_object_create(top, names, 1), 0);
        EXPECT_EQ(rec_image_dirty, 1);
        EXPECT_EQ(get_file("/mem1/.objectState"), std::string(1002, '\0'));
        for (const char *d : {"/mem1/Site/Room/000", "/mem1/Site/Room/050", "/mem1/Site/Room/999"})
            EXPECT_TRUE(exists(d)) << d;
        // top's first child is the Site folder, and its first child is the Room folder holding the
        // 1000 object folders.
        mem_node *room = top->first_child->first_child;
        EXPECT_STREQ(room->first_child->name, "000");
        EXPECT_STREQ(room->last_child->name, "999");
        int count = 0;
        for (mem_node *o = room->first_child; o; o = o->next)
            count++;
        EXPECT_EQ(count, 1000);
        free_tree(top);

        // Built again after a restart: the statuses come from the file; a missing file is
        // written cleared without marking the image changed.
        mem_objects.status[7] = OBJECT_FAIL;
        mem_objects.status[8] = OBJECT_PASS;
        mem_objects.current = 7;
        ASSERT_EQ(mem_object_state_write(), 0);
        top = mem_node_new("/mem1");
        ASSERT_EQ(mem_object_create(top, names, 0), 0);
        room = top->first_child->first_child;
        EXPECT_EQ(mem_find_child("007", room)->icon, &mem_icon_fail);
        EXPECT_EQ(mem_find_child("008", room)->icon, &mem_icon_pass);
        EXPECT_EQ(mem_find_child("009", room)->icon, &mem_icon_empty);
        EXPECT_EQ(mem_objects.current, 7);
        free_tree(top);
        ASSERT_EQ(remove("/mem1/.objectState"), 0);
        rec_image_dirty = 0;
        top = mem_node_new("/mem1");
        ASSERT_EQ(mem_object_create(top, names, 0), 0);
        EXPECT_EQ(get_file("/mem1/.objectState"), std::string(1002, '\0'));
        EXPECT_EQ(rec_image_dirty, 0);
        free_tree(top);
    });
}

// The tree removed here has two levels of subfolders, files at two depths and an empty folder
// (S/R2). The sibling T must survive, and a path that does not exist gives -1.
TEST_F(mem_tree_test, a_folder_is_removed_with_everything_in_it) {
    setup_power_on(*this, [] {
        setup_mount_mem1();
        mkdirs({"/mem1/S", "/mem1/S/R", "/mem1/S/R/O", "/mem1/S/R2", "/mem1/T"});
        for (const char *f : {"/mem1/S/R/O/-C001O1", "/mem1/S/R/O/-C001O2", "/mem1/S/note"})
            put_file(f, "x");
        EXPECT_EQ(mem_remove_dir("/mem1/S"), 0);
        EXPECT_FALSE(exists("/mem1/S"));
        EXPECT_TRUE(exists("/mem1/T"));
        EXPECT_EQ(mem_remove_dir("/mem1/none"), -1);
    });
}

}  // namespace korvex
