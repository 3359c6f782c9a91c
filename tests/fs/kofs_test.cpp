// kofs on /kernel through the file system calls: the root's three names, one directory per
// live process with its tasks and its "objects", the fixed sizes that stat shows, the
// positions of listings, and the operations that change nothing.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "fs/kofs/kofs.h"
#include "fs/vfs.h"
#include "kernel/object.h"
#include "kernel/process.h"
#include "rtos.h"
#include "ulib/pthread.h"
#include "ulib/syscalls.h"
#include "vfs_test_util.h"

namespace korvex {
namespace {

// The fixture adds no members of its own, so each TEST_F below gets only what vfs_fixture
// provides.
struct kofs_test : vfs_fixture {};

// The start-up's steps for /kernel, then fn.
void kofs_run(void (*fn)()) {
    // The lambda handed to vfs_run captures nothing, so fn reaches it through this static, which
    // each call overwrites before the run starts.
    static void (*s_fn)();
    s_fn = fn;
    vfs_run([] {
        // The mount point has to exist before vfs_mount. A failing ASSERT returns from the lambda,
        // so s_fn is then never called.
        ASSERT_EQ(vfs_mkdir("/kernel", 0), 0);
        ASSERT_EQ(vfs_mount(FS_KOFS, nullptr, "/kernel"), 0);
        s_fn();
    });
}

// Collects the names readdir returns, in listing order. A path that opendir cannot open gives an
// empty vector, because the loop condition tests d before every readdir.
std::vector<std::string> names_in(const char *path) {
    std::vector<std::string> out;
    DIR *d = opendir(path);
    while (vfs_dirent *e = d ? readdir(d) : nullptr)
        out.push_back(e->name);
    if (d)
        closedir(d);
    return out;
}

// stat's result is ignored, so size is preset to all ones. A lookup that fails without filling the
// record then shows a size no test here expects. A preset of zero would wrongly pass the empty
// /kernel/sem check.
stat_record status(const char *path) {
    stat_record s{};
    s.size = 0xFFFFFFFF;
    stat(path, &s);
    return s;
}

// 33 bytes hold the longest text kofs_number_text writes for a uint32_t: 32 binary digits, as the
// all-ones base 2 case shows, plus the terminator. The std::string copies the text before b goes
// out of scope.
std::string hex(uint32_t v) {
    char b[33];
    return kofs_number_text(v, b, 16);
}

// Waits for ever (the run ends when nothing else can happen).
void *idle_thread(void *) {
    // The semaphore is local to this thread and starts at zero. Nothing else can post it, so the
    // thread stays a live task that the listings count.
    cyg_sem_t never;  // its own: never posted
    cyg_semaphore_init(&never, 0);
    cyg_semaphore_wait(&never);
    return nullptr;
}

// A process named by path (its first argument) that waits for ever below the caller.
int idle_process(const char *path) {
    // The last field carries path. The proc listing shows only its last component: "/usr/bin/last"
    // is listed as "last" and "/bin/idle" as "idle".
    pthread_attr_t attr{20, 4096, TASK_KIND_SYSTEM, nullptr, path};
    // The proc test expects this to return the new process's slot number, starting at 2.
    return kernel_process_new(&attr, idle_thread, nullptr, 0);
}

// Bases 1 and 37 fall outside 2..36 and give an empty string. In base 36, 35 is the single digit
// "z" and 36 carries over to "10".
TEST(kofs_number_text, writes_digits_of_any_base_from_2_to_36_and_nothing_for_others) {
    struct {
        uint32_t value;
        int base;
        const char *want;
    } cases[] = {{255, 16, "ff"}, {0, 16, "0"}, {0, 10, "0"}, {255, 1, ""}, {255, 37, ""},
                 {5, 2, "101"}, {35, 36, "z"}, {36, 36, "10"}, {1024, 16, "400"},
                 {0xFFFFFFFF, 2, "11111111111111111111111111111111"}, {4294967295u, 10, "4294967295"}};
    for (auto &c : cases) {
        // The buffer is seeded with junk, so the empty-string cases pass only if the returned text
        // really is empty and not bytes left over in the buffer.
        char buf[33] = "junk";
        EXPECT_STREQ(kofs_number_text(c.value, buf, c.base), c.want) << c.value << " " << c.base;
    }
}

TEST_F(kofs_test, kernel_lists_proc_sem_and_mqueue_and_sem_and_mqueue_list_nothing) {
    // These are statics because the lambda captures nothing. The checks run after kofs_run has
    // returned.
    static std::vector<std::string> root, sem, mqueue;
    static stat_record st_root, st_proc, st_sem;
    kofs_run([] {
        root = names_in("/kernel");
        sem = names_in("/kernel/sem");
        mqueue = names_in("/kernel/mqueue");
        st_root = status("/kernel");
        st_proc = status("/kernel/proc");
        st_sem = status("/kernel/sem");
    });
    // The root lists exactly these three names, in this fixed order, and nothing else.
    EXPECT_EQ(root, (std::vector<std::string>{"proc", "sem", "mqueue"}));
    EXPECT_EQ(sem, std::vector<std::string>{});
    EXPECT_EQ(mqueue, std::vector<std::string>{});
    EXPECT_EQ(st_root.kind, NODE_DIR);
    EXPECT_EQ(st_root.size, 156u);
    EXPECT_EQ(st_proc.size, 2272u) << "eight process records of korvex-app";
    // proc's node number comes directly after the root's.
    EXPECT_EQ(st_proc.inode, st_root.inode + 1);
    EXPECT_EQ(st_sem.size, 0u);
}

TEST_F(kofs_test, seekdir_and_telldir_of_the_root_count_its_records) {
    static std::string after_seek;
    static long told;
    kofs_run([] {
        DIR *d = opendir("/kernel");
        ASSERT_NE(d, nullptr);
        // Seeking to position 2 skips "proc" and "sem", so the next read returns "mqueue". telldir
        // then reports 3, which shows that positions count records, not bytes.
        seekdir(d, 2);
        vfs_dirent *e = readdir(d);
        after_seek = e ? e->name : "";
        told = telldir(d);
        closedir(d);
    });
    EXPECT_EQ(after_seek, "mqueue");
    EXPECT_EQ(told, 3);
}

TEST_F(kofs_test, proc_lists_one_directory_per_live_process_by_its_programs_name_up_to_slot_8) {
    static std::vector<std::string> names;
    static stat_record st;
    static uint32_t started;
    kofs_run([] {
        // Slot 1 already holds the harness's own process, so each new process must land in the
        // next free slot, up to PROCESS_MAX.
        for (int i = 2; i <= PROCESS_MAX; i++)  // slots 2..8
            ASSERT_EQ(idle_process(i == 8 ? "/usr/bin/last" : "/bin/idle"), i);
        names = names_in("/kernel/proc");
        st = status("/kernel/proc/last");
        started = kernel_process_get(8)->start_time;
    });
    // The names follow slot order. Each name is the last component of the program path, so
    // duplicate names are all listed.
    std::vector<std::string> want = {"harness", "idle", "idle", "idle", "idle", "idle", "idle", "last"};
    EXPECT_EQ(names, want);
    EXPECT_EQ(st.kind, NODE_DIR);
    EXPECT_EQ(st.size, 2u) << "one task, plus one";
    // A process directory's modification time is the process's start_time.
    EXPECT_EQ(st.mtime, started);
}

TEST_F(kofs_test, a_process_directory_lists_its_tasks_then_objects_and_counts_them) {
    static std::vector<std::string> names;
    static std::string want_main, want_thread;
    static stat_record st_dir, st_task, st_objects;
    kofs_run([] {
        // This adds a second task to the harness process in slot 1.
        pthread_attr_t attr{20, 4096, TASK_KIND_USER, nullptr, nullptr};
        pthread_t t = nullptr;
        ASSERT_EQ(pthread_create(&t, &attr, idle_thread, nullptr), 0);
        // A task file is named "pthread." plus its id in lowercase hex, built here with the same
        // kofs_number_text, so no id is hard-coded.
        want_main = "pthread." + hex(kernel_process_get(1)->main->id);
        want_thread = "pthread." + hex(t->id);
        names = names_in("/kernel/proc/harness");
        st_dir = status("/kernel/proc/harness");
        st_task = status(("/kernel/proc/harness/" + want_thread).c_str());
        st_objects = status("/kernel/proc/harness/objects");
    });
    // Tasks come first, the main task before the new thread, and "objects" is always last.
    EXPECT_EQ(names, (std::vector<std::string>{want_main, want_thread, "objects"}));
    EXPECT_EQ(st_dir.size, 3u) << "two tasks, plus one";
    EXPECT_EQ(st_task.kind, NODE_FILE);
    EXPECT_EQ(st_task.size, 2284u);
    EXPECT_EQ(st_objects.kind, NODE_DIR);
}

TEST_F(kofs_test, objects_lists_the_processs_kernel_objects_newest_first_by_kind_and_address) {
    static std::vector<std::string> names, want;
    static stat_record st;
    static uint32_t count;
    kofs_run([] {
        static pthread_mutex_t m{};
        ASSERT_EQ(pthread_mutex_init(&m, nullptr), 0);
        object_args one{{1, 0, 0}};
        kernel_process *p = kernel_process_get(1);
        // The new semaphore goes at the head of p->objects, which the "newest first" check below
        // relies on.
        ASSERT_NE(kernel_object_create(&p->objects, kernel_object_kind::semaphore, 1, nullptr, &one),
                  nullptr);
        want.clear();
        // want is built by walking the list from its head, which is the order the listing must
        // reproduce.
        for (kernel_object *o = p->objects; o; o = o->next) {
            static const char *const prefix[] = {"unknow.0x", "mutex.0x", "sem.anonymous.0x",
                                                 "timer.0x", "pipe.0x"};
            // Kinds of 5 or more fall back to prefix 0, the same as kind 0. The address is cut to
            // 32 bits before it is turned into hex.
            want.push_back(prefix[o->kind < 5 ? o->kind : 0] + hex((uint32_t)(uintptr_t)o));
        }
        names = names_in("/kernel/proc/harness/objects");
        st = status(("/kernel/proc/harness/objects/" + want[0]).c_str());
        // The objects directory's size is the number of objects in the list.
        count = status("/kernel/proc/harness/objects").size;
    });
    ASSERT_GE(want.size(), 2u);
    EXPECT_EQ(want[0].rfind("sem.anonymous.0x", 0), 0u) << "the newest first";
    EXPECT_EQ(names, want);
    EXPECT_EQ(st.kind, NODE_FILE);
    EXPECT_EQ(st.size, 136u);
    EXPECT_EQ(count, (uint32_t)want.size());
}

TEST_F(kofs_test, a_task_without_a_node_number_is_left_out_and_never_taken_for_objects) {
    static std::vector<std::string> names;
    static uint32_t size;
    static int found;
    kofs_run([] {
        pthread_attr_t attr{20, 4096, TASK_KIND_USER, nullptr, nullptr};
        pthread_t t = nullptr;
        ASSERT_EQ(pthread_create(&t, &attr, idle_thread, nullptr), 0);
        uint32_t id = t->id;
        // hex(1024) is "400". The stat below checks that an id outside the range can neither be
        // listed nor looked up.
        t->id = KOFS_ID_RANGE;  // task ids run up to 1024; the files' range ends at 1023
        names = names_in("/kernel/proc/harness");
        size = status("/kernel/proc/harness").size;
        stat_record st;
        found = stat("/kernel/proc/harness/pthread.400", &st) == 0;
        t->id = id;
    });
    // Only the main task and "objects" remain. The size drops to 2 because only one task is still
    // counted.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1], "objects");
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(found, 0);
}

TEST_F(kofs_test, nodes_cannot_be_read_written_or_created_and_remove_and_rename_change_nothing) {
    static int read_r, write_r, create_r, remove_r, rename_r, mkdir_r;
    static std::vector<std::string> before, after;
    static statvfs_record vfs;
    kofs_run([] {
        std::string task = "/kernel/proc/harness/pthread." + hex(kernel_process_get(1)->main->id);
        int fd = open(task.c_str(), OPEN_READ);
        char b[8];
        // A failed open gives -2 here, so the expected -1 can only come from read itself. For
        // write, -1 covers both a failed open and a failed write.
        read_r = fd >= 0 ? read(fd, b, sizeof b) : -2;
        close(fd);
        fd = open(task.c_str(), OPEN_WRITE);
        write_r = fd >= 0 ? write(fd, "x", 1) : -1;
        close(fd);
        create_r = creat("/kernel/new", 0);
        mkdir_r = mkdir("/kernel/proc/new", 0);
        before = names_in("/kernel");
        // Both calls report success, yet after still equals before: the operations are accepted
        // and change nothing.
        remove_r = remove("/kernel/sem");
        rename_r = rename("/kernel/mqueue", "/kernel/queue");
        after = names_in("/kernel");
        statvfs("/kernel", &vfs);
    });
    EXPECT_EQ(read_r, -1);
    EXPECT_EQ(write_r, -1);
    EXPECT_EQ(create_r, -1);
    EXPECT_EQ(mkdir_r, -1);
    EXPECT_EQ(remove_r, 0);
    EXPECT_EQ(rename_r, 0);
    EXPECT_EQ(after, before);
    // statvfs reports a 32-character name limit and neither blocks nor nodes.
    EXPECT_EQ(vfs.name_max, 32u);
    EXPECT_EQ(vfs.blocks, 0u);
    EXPECT_EQ(vfs.nodes, 0u);
}

}  // namespace
}  // namespace korvex
