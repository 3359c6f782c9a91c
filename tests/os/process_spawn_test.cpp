// Program start: process ids, the command line and argv, the search path, program links, the
// program tables of both images and the programs not built in yet.
#include <cstring>
#include <fstream>
#include <sstream>
#include "fs/vfs.h"
#include "kernel/errors.h"
#include "kernel_harness.h"
#include "process_test_util.h"
#include "programs/programs.h"
#include "ulib/errno.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

struct spawn_test : process_fixture {};

// Every stub of an image's list ("<path> stub <index> <priority> <stack> <kind>") must be the
// row of its index in the image's table.
void expect_table_matches_list(const program_table_t &t, const char *list) {
    std::ifstream in(std::string(KORVEX_ROOTFS_DIR) + "/" + list);
    ASSERT_TRUE(in) << list;
    std::string line;
    int stubs = 0;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::string path, kind_word;
        int index, priority, stack, kind;
        if (!(w >> path >> kind_word) || kind_word != "stub" || !(w >> index >> priority >> stack >> kind))
            continue;
        stubs++;
        ASSERT_LT(index, t.count) << path;
        const program_entry &r = t.rows[index];
        EXPECT_EQ(path.substr(path.rfind('/') + 1), r.name) << path;
        EXPECT_EQ(priority, r.priority) << path;
        EXPECT_EQ(stack, r.stack_size) << path;
        EXPECT_EQ(kind, r.kind) << path;
    }
    EXPECT_EQ(stubs, t.count) << list;
}

TEST(program_table, each_image_has_one_row_per_stub_of_its_built_in_image) {
    EXPECT_EQ(program_table_app.count, 47);
    EXPECT_EQ(program_table_boot.count, 36);
    expect_table_matches_list(program_table_app, "app.list");
    expect_table_matches_list(program_table_boot, "boot.list");
    EXPECT_EQ(program_table_app.rows[0].main, initd_main);
    EXPECT_EQ(program_table_app.rows[44].main, mgrd_main);
    EXPECT_EQ(program_table_boot.rows[32].main, bootloader_main);
    EXPECT_EQ(program_table, &program_table_app);  // what an image uses unless it chooses
}

// Every test in this file brackets its link writes with kernel_booting set to 1 and then back to
// 0.
TEST_F(spawn_test, a_program_not_built_in_yet_says_so_and_fails) {
    static int status;
    static std::string out;
    process_run([] {
        kernel_program_table_use(&program_table_boot);  // korvex-boot's table, as this build has it
        kernel_booting = 1;
        EXPECT_EQ(kernel_program_link_write("/bin/r8cd", "r8cd"), 0);
        kernel_booting = 0;
        // The ASSERTs rely on open returning 0 and then 1, so /dev/null becomes the child's
        // standard input and /out its standard output.
        ASSERT_EQ(open("/dev/null", OPEN_READ), 0);
        ASSERT_EQ(open("/out", OPEN_WRITE | OPEN_CREATE), 1);  // the child's standard output
        status = wait_status(start("/bin/r8cd", {"r8cd", "-l"}));
        // Descriptor 1 is closed before /out is read back, so the write is finished first.
        close(1);
        out = read_file("/out");
    });
    // The program is in the boot table but not built in, so it ends with status 255 and writes its
    // message, ended by CR LF, to the child's standard output.
    EXPECT_EQ(status, 255);
    EXPECT_EQ(out, "error: r8cd not available\r\n");
}

TEST_F(spawn_test, process_ids_run_1_to_8_then_wrap_to_the_lowest_free_after_the_last) {
    static std::vector<int> pids;
    static int ninth, err9;
    pids.clear();
    process_run([] {
        // Process 1 runs this function, so the seven children take ids 2 to 8. The first three
        // sleep 10 ticks and the rest 100, so 2, 3 and 4 end well before the others.
        for (int i = 0; i < 7; i++)
            pids.push_back(start("/bin/t_sleep", {"t_sleep", i < 3 ? "10" : "100", "0"}));
        // With ids 2 to 8 in use there is no free id, so start returns the negative vfork result,
        // -48, and errno is ERR_NOMEM.
        ninth = start("/bin/t_status", {"t_status"});
        err9 = errno_get();
        // kernel_spawn fails with the same -48 when no id is free.
        EXPECT_EQ(kernel_spawn("/bin/t_status", nullptr, 0, 1), -48);
        for (int i = 0; i < 3; i++)
            wait_status(pids[i]);  // 2, 3, 4 end first
        // After 8 the search wraps around, and the lowest free id is 2.
        pids.push_back(start("/bin/t_sleep", {"t_sleep", "1", "0"}));  // after 8: wraps to 2
        wait_status(pids.back());
        // Id 2 is free again after the wait, but the next id is 3, because the search starts after
        // the last id handed out.
        pids.push_back(start("/bin/t_sleep", {"t_sleep", "1", "0"}));  // then 3, not 2 again
        // Reaps every remaining child until waitpid reports none left.
        while (waitpid(-1, nullptr, 0) > 0) {
        }
    });
    EXPECT_EQ(pids, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 2, 3}));
    EXPECT_EQ(ninth, -48);
    EXPECT_EQ(err9, ERR_NOMEM);
}

TEST_F(spawn_test, the_command_line_holds_the_path_and_the_arguments_each_ended_by_nul) {
    static int pid;
    static int argc;
    static char cmdline[PROCESS_CMDLINE];
    process_run([] {
        kernel_booting = 1;
        vfs_mkdir("/usr", 0);
        vfs_mkdir("/usr/sbin", 0);
        // The link lies outside /bin and names the t_args row, so test_args shows what the program
        // received.
        write_link("/usr/sbin/initd", PROGRAM_LINK_MARK, T_ARGS);
        kernel_booting = 0;
        char *argv[] = {(char *)"initd", (char *)"-i", (char *)"/dev/ttys0", (char *)"-o", (char *)"/dev/ttys0", nullptr};
        cyg_scheduler_lock();  // as at start-up: the program does not run before we look
        pid = kernel_spawn("/usr/sbin/initd", argv, 0, 0);
        kernel_process *p = kernel_process_get(pid);
        // -1 stands for a missing process, which makes the argc check fail.
        argc = p ? p->argc : -1;
        if (p)
            memcpy(cmdline, p->cmdline, sizeof cmdline);
        cyg_scheduler_unlock();
        // The delay lets the spawned program run after the unlock, so test_args is filled before
        // process_run returns.
        cyg_thread_delay(5);
    });
    EXPECT_EQ(pid, 2);
    EXPECT_EQ(argc, 5);
    // argv[0] is replaced by the full path. EXPECT_STREQ stops at the path's NUL, so this checks
    // only the first word.
    EXPECT_STREQ(cmdline, "/usr/sbin/initd");
    // The words with their NULs take 16 + 3 + 11 + 3 + 11 = 44 bytes. The length-taking
    // std::string constructor keeps the embedded NULs in the comparison.
    EXPECT_EQ(std::string(cmdline, 44), std::string("/usr/sbin/initd\0-i\0/dev/ttys0\0-o\0/dev/ttys0\0", 44));
    EXPECT_EQ(test_args, (std::vector<std::string>{"/usr/sbin/initd", "-i", "/dev/ttys0", "-o", "/dev/ttys0"}));
}

TEST_F(spawn_test, a_start_takes_19_arguments_after_the_path_and_refuses_more_or_a_longer_line) {
    static std::vector<std::string> args19;
    static int r20, err20, r_long, err_long, r_fit;
    process_run([] {
        // Twenty words, argv[0] plus 19 arguments, is the most accepted.
        std::vector<const char *> v(20, "a");  // argv[0] and 19 arguments
        wait_status(start("/bin/t_args", v));
        // argv[0] "a" comes back as the path, as in the command line test.
        args19 = test_args;
        v.push_back("b");  // a 20th argument
        // In the vfork child, execv returns only when it fails, so each result and errno goes into
        // a static that the parent reads after the wait.
        int pid = vfork();
        if (pid == 0) {
            // There are 22 slots: 21 words and the NULL end.
            char *w[22] = {};
            for (size_t i = 0; i < v.size(); i++)
                w[i] = (char *)v[i];
            r20 = execv("/bin/t_args", w);
            err20 = errno_get();
            std::string word(54, 'x');  // "/bin/t_args" + NUL + 54 + NUL = 67 bytes
            char *l[] = {(char *)"t_args", (char *)word.c_str(), nullptr};
            r_long = execv("/bin/t_args", l);
            err_long = errno_get();
            word.resize(51);  // 64 bytes: fits
            r_fit = execv("/bin/t_args", l);
            // This is reached only if the 64-byte start also failed, and the parent would then see
            // status 100.
            exit(100);
        }
        wait_status(pid);
    });
    std::vector<std::string> want(20, "a");
    want[0] = "/bin/t_args";
    EXPECT_EQ(args19, want);
    EXPECT_EQ(r20, -1);
    EXPECT_EQ(err20, ERR_INVAL);
    EXPECT_EQ(r_long, -1);
    EXPECT_EQ(err_long, ERR_NAMETOOLONG);
    EXPECT_EQ(r_fit, 0);  // not reached: the program started (execv returns only on failure)
    // test_args holds what the last successful start saw, which is the 64-byte one.
    ASSERT_EQ(test_args.size(), 2u);
    EXPECT_EQ(test_args[1], std::string(51, 'x'));
}

TEST_F(spawn_test, execl_takes_19_words_and_refuses_a_longer_list_without_a_call) {
    static int r20, err20, status19;
    process_run([] {
        int pid = vfork();
        if (pid == 0) {
            // errno is cleared, so a refusal made before any system call leaves it at 0.
            errno_set(0);
            // There are twenty words after the path, one more than allowed.
            r20 = execl("/bin/t_args", "a", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12",
                        "13", "14", "15", "16", "17", "18", "19", nullptr);
            err20 = errno_get();
            // With 19 words the program starts and returns argc, 19, as its status, so exit(100)
            // is not reached.
            execl("/bin/t_args", "a", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13",
                  "14", "15", "16", "17", "18", nullptr);
            exit(100);
        }
        status19 = wait_status(pid);
    });
    EXPECT_EQ(r20, -1);
    EXPECT_EQ(err20, 0);  // refused before the trap
    EXPECT_EQ(status19, 19);
    ASSERT_EQ(test_args.size(), 19u);
    EXPECT_EQ(test_args[18], "18");
}

TEST_F(spawn_test, a_path_that_does_not_open_is_looked_for_in_the_search_folders_in_order) {
    static int from_usr, from_sbin, from_net, absolute, nowhere;
    process_run([] {
        kernel_booting = 1;
        for (const char *d : {"/usr", "/usr/sbin", "/usr/bin", "/usr/bin/net", "/mnt", "/mnt/share",
                              "/mnt/share/locale", "/usr/sbin/sub"})
            vfs_mkdir(d, 0);
        write_link("/usr/a", PROGRAM_LINK_MARK, T_STATUS);       // /usr before /usr/sbin
        write_link("/usr/sbin/a", PROGRAM_LINK_MARK, T_EXIT);
        write_link("/usr/sbin/b", PROGRAM_LINK_MARK, T_EXIT);
        write_link("/usr/bin/b", PROGRAM_LINK_MARK, T_STATUS);
        write_link("/usr/bin/net/c", PROGRAM_LINK_MARK, T_SLEEP);
        write_link("/usr/sbin/sub/d", PROGRAM_LINK_MARK, T_STATUS);
        vfs_mkdir("/usr/c", 0);  // a directory of the name is passed over
        kernel_booting = 0;
        program_link l;
        // Gives the table row of the link that was found, or -1 when kernel_find_program fails.
        auto index_of = [&](const char *p) { return kernel_find_program(p, &l) == 0 ? l.index : -1; };
        from_usr = index_of("a");
        // b exists in both /usr/sbin and /usr/bin. The /usr/sbin link, T_EXIT, is found, so
        // /usr/sbin is searched before /usr/bin.
        from_sbin = index_of("b");
        // c is found only as /usr/bin/net/c, after the directory /usr/c is passed over.
        from_net = index_of("c");
        absolute = index_of("/sub/d");  // "/usr/sbin" + "/sub/d": no "/" added
        nowhere = index_of("e");
    });
    EXPECT_EQ(from_usr, T_STATUS);
    EXPECT_EQ(from_sbin, T_EXIT);
    EXPECT_EQ(from_net, T_SLEEP);
    EXPECT_EQ(absolute, T_STATUS);
    EXPECT_EQ(nowhere, -1);
}

TEST_F(spawn_test, long_command_words_never_overrun_the_search_buffer) {
    static int found59, found60, found_long;
    process_run([] {
        // a 59-character relative path under /usr: "/usr/" + 59 = 64 characters, a valid path
        std::string dir = "/usr", name59;
        kernel_booting = 1;
        vfs_mkdir(dir.c_str(), 0);
        for (int i = 0; i < 6; i++) {
            // Six 9-character steps plus "nnnnn" make 6 * 9 + 5 = 59 characters. Each folder is
            // made before the one inside it.
            name59 += "dddddddd/";
            dir += "/dddddddd";
            vfs_mkdir(dir.c_str(), 0);
        }
        name59 += "nnnnn";
        write_link(("/usr/" + name59).c_str(), PROGRAM_LINK_MARK, T_EXIT);
        kernel_booting = 0;
        program_link l;
        found59 = kernel_find_program(name59.c_str(), &l) == 0 ? l.index : -1;
        std::string name60 = name59 + "n";  // a 60-character shell word: 65 with "/usr/"
        // The 65-character candidate gives -1, so it is refused rather than cut to the existing
        // 64-character path.
        found60 = kernel_find_program(name60.c_str(), &l);
        std::string name200(200, 'z');
        // A 200-character word, far past the buffer, also gives -1.
        found_long = kernel_find_program(name200.c_str(), &l);
    });
    EXPECT_EQ(found59, T_EXIT);
    EXPECT_EQ(found60, -1);
    EXPECT_EQ(found_long, -1);
}

TEST_F(spawn_test, a_link_file_that_is_no_link_or_names_no_row_starts_nothing) {
    static std::vector<int> results;
    results.clear();
    process_run([] {
        kernel_booting = 1;
        write_link("/bin/script", '#', T_STATUS);  // a script, not a program
        write_link("/bin/past", PROGRAM_LINK_MARK, 4);   // the test table has 4 rows
        write_link("/bin/neg", PROGRAM_LINK_MARK, -1);
        // Only four bytes, shorter than an eight-byte link.
        write_file("/bin/short", std::string("\x1B\x0A\x00\x10", 4));
        vfs_mkdir("/bin/dir", 0);
        kernel_booting = 0;
        // /dev/null is a device, not a link file.
        for (const char *p : {"/bin/script", "/bin/past", "/bin/neg", "/bin/short", "/bin/dir", "/dev/null"}) {
            results.push_back(kernel_spawn(p, nullptr, 0, 1));
            int pid = vfork();
            if (pid == 0)
                exit(execl(p, p, nullptr) == -1 ? 1 : 2);  // back here: nothing started
            results.push_back(wait_status(pid));
        }
    });
    // For each path there is a pair: kernel_spawn returns -1, then the vfork child exits with 1
    // because execl failed.
    EXPECT_EQ(results, (std::vector<int>{-1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1}));
    // No test program ran at all.
    EXPECT_EQ(test_starts, 0);
}

TEST_F(spawn_test, a_link_written_for_a_row_names_it_and_an_unknown_name_writes_nothing) {
    process_run([] {
        kernel_booting = 1;
        // A known row name writes a link holding that row's values.
        EXPECT_EQ(kernel_program_link_write("/bin/x", "t_sleep"), 0);
        EXPECT_EQ(kernel_program_link_write("/bin/y", "nope"), -1);
        kernel_booting = 0;
        program_link l{};
        ASSERT_EQ(kernel_find_program("/bin/x", &l), 0);
        EXPECT_EQ(l.mark, PROGRAM_LINK_MARK);
        // The link carries t_sleep's row values (priority 10, stack 2048, user), not write_link's
        // fixed 4096 and system.
        EXPECT_EQ(l.priority, 10);
        EXPECT_EQ(l.stack_size, 2048);
        EXPECT_EQ(l.kind, PROGRAM_USER);
        EXPECT_EQ(l.index, T_SLEEP);
        // The refused write left nothing that finds as a program at /bin/y.
        EXPECT_EQ(kernel_find_program("/bin/y", &l), -1);
    });
}

TEST_F(spawn_test, a_spawned_program_without_parent_is_freed_when_it_ends) {
    static int pid, slot_after;
    process_run([] {
        char *argv[] = {(char *)"t_status", (char *)"3", nullptr};
        // t_status returns 3 at once.
        pid = kernel_spawn("/bin/t_status", argv, 0, 0);
        // After five ticks the program has ended, and its slot is gone without any waitpid.
        cyg_thread_delay(5);
        slot_after = kernel_process_get(pid) != nullptr;
    });
    EXPECT_EQ(pid, 2);
    EXPECT_EQ(test_starts, 1);
    EXPECT_FALSE(slot_after);
}

// Call counts for each constructor, all zero before the test.
int s_ctor_calls[4];
void ctor_a() { s_ctor_calls[0]++; }
void ctor_b() { s_ctor_calls[1]++; }
void ctor_c() { s_ctor_calls[2]++; }

TEST(ctor_list, the_entries_from_the_marker_on_run_again_and_those_before_it_do_not) {
    // The marker is the second entry. Running from it makes three calls (the marker, ctor_b and
    // ctor_c), while ctor_a before it is not called.
    void (*const list[])() = {ctor_a, kernel_ctor_marker, ctor_b, ctor_c};
    EXPECT_EQ(kernel_ctor_run_from(list, 4, kernel_ctor_marker), 3);
    EXPECT_EQ(s_ctor_calls[0], 0);
    EXPECT_EQ(s_ctor_calls[1], 1);
    EXPECT_EQ(s_ctor_calls[2], 1);
    // A list without the marker runs nothing and returns 0.
    void (*const none[])() = {ctor_a};
    EXPECT_EQ(kernel_ctor_run_from(none, 1, kernel_ctor_marker), 0);
    EXPECT_EQ(s_ctor_calls[0], 0);
}

}  // namespace
}  // namespace korvex
