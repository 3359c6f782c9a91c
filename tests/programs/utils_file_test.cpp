// The file utilities: what they print, what they change and their exit statuses.
#include <string>
#include "fs/vfs.h"
#include "kernel/ktime.h"
#include "kernel/syscall.h"
#include "kernel/syscall_args.h"
#include "kernel_harness.h"
#include "programs/programs.h"
#include "ulib/syscalls.h"
#include "utils_test_util.h"

namespace korvex {
namespace {

// Adds nothing to utils_fixture; it only gives these tests their own group name.
struct file_utils : utils_fixture {};

// ---------------------------------------------------------------- ls

TEST_F(file_utils, ls_puts_four_names_on_a_line_hides_dot_names_and_counts_what_it_listed) {
    // Static so the capture-free lambda can fill it and the test body can check it after utils_run
    // returns.
    static run_result r;
    utils_run([] {
        vfs_mkdir("/var/d", 0);
        for (const char *f : {"/var/d/.hid", "/var/d/one", "/var/d/two", "/var/d/three", "/var/d/four"})
            put_file(f, "x");
        r = run({"ls", "/var/d"});
    });
    EXPECT_EQ(r.status, 0);
    // The header names the directory; names follow in rows of four, each with two spaces after it,
    // ".hid" is left out, and total counts only the four names listed.
    EXPECT_EQ(r.out, "ls /var/d\r\none  two  three  four  \r\n\r\ntotal 4\r\n");
}

TEST_F(file_utils, ls_without_a_directory_lists_the_current_one_and_names_no_directory) {
    static run_result r;
    utils_run([] {
        vfs_mkdir("/var/d", 0);
        for (const char *f : {"/var/d/a", "/var/d/b", "/var/d/c", "/var/d/d", "/var/d/e"})
            put_file(f, "");
        ASSERT_EQ(chdir("/var/d"), 0);
        r = run({"ls", "-a"});
    });
    EXPECT_EQ(r.status, 0);
    // With no directory the header line is left out; -a adds "." and "..", so seven names fill one
    // row of four and one of three, and total is 7.
    EXPECT_EQ(r.out, ".  ..  a  b  \r\nc  d  e  \r\ntotal 7\r\n");
}

TEST_F(file_utils, ls_al_shows_one_entry_a_line_with_type_size_and_time) {
    static run_result r;
    utils_run([] {
        put_file("/etc/setup", std::string(324, 's'));
        vfs_mkdir("/etc/sub", 0);
        ASSERT_EQ(mkfifo("/etc/pipe", 0), 0);
        r = run({"ls", "-al", "/etc"});
    });
    EXPECT_EQ(r.status, 0);
    // -a with -l gives one entry per line: a type letter ('d' directory, '-' file, 'f' fifo), the
    // size right-aligned in six columns, and the time.
    EXPECT_EQ(r.out, "ls /etc\r\n"
                     "drwxrwxrwx     50  Mar 05 14:07 .  \r\n"
                     "drwxrwxrwx     40  Mar 05 14:07 ..  \r\n"
                     "-rwxrwxrwx    324  Mar 05 14:07 setup  \r\n"
                     "drwxrwxrwx     20  Mar 05 14:07 sub  \r\n"
                     "frwxrwxrwx      0  Mar 05 14:07 pipe  \r\n"
                     "\r\ntotal 5\r\n");
}

// The file stamped at time 0 shows the current time, the one from another year shows its year
// instead of hh:mm, and in and err, which /var already holds, are listed after the test's own
// files.
TEST_F(file_utils, ls_l_shows_the_year_for_a_time_of_another_year_and_now_for_a_time_of_0) {
    static run_result r;
    utils_run([] {
        set_wall_clock(0);
        put_file("/var/zero", "");
        set_wall_clock(1700469000);  // Mon Nov 20 08:30:00 2023
        put_file("/var/old", "12");
        set_wall_clock(UTILS_NOW);
        r = run({"ls", "-l", "/var"});
    });
    EXPECT_EQ(r.out, "ls /var\r\n"
                     "-rwxrwxrwx      0  Mar 05 14:07 zero  \r\n"
                     "-rwxrwxrwx      2  Nov 20 2023 old  \r\n"
                     "-rwxrwxrwx      0  Mar 05 14:07 in  \r\n"
                     "-rwxrwxrwx      0  Mar 05 14:07 err  \r\n"
                     "\r\ntotal 4\r\n");
}

// The expected lines are built from vfs_stat because the inode numbers are only known at run time;
// -i puts each one first, six columns wide.
TEST_F(file_utils, ls_l_marks_devices_by_kind_and_i_adds_the_inode_number) {
    static run_result r;
    static stat_record null_st, proc_st;
    utils_run([] {
        vfs_mkdir("/var/d", 0);
        vfs_stat("/dev/null", &null_st);
        vfs_stat("/dev/proc", &proc_st);
        r = run({"ls", "-il", "/dev"});
    });
    char null_line[80], proc_line[80];
    snprintf(null_line, sizeof null_line, "%6d crwxrwxrwx      0  Mar 05 14:07 null  \r\n", (int)null_st.inode);
    snprintf(proc_line, sizeof proc_line, "%6d brwxrwxrwx      0  Mar 05 14:07 proc  \r\n", (int)proc_st.inode);
    EXPECT_NE(r.out.find(null_line), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(proc_line), std::string::npos) << r.out;
}

// "/var" plus five 9-character parts and "/fffffff" make 57 characters; "/g" brings the file to
// 59, which can still be stat'ed, and "/hhhhhhhh" brings it to 66, which cannot.
TEST_F(file_utils, ls_l_still_names_and_counts_an_entry_whose_path_is_too_long_to_stat) {
    static run_result r;
    utils_run([] {
        // 57 characters: the longest directory that leaves room for "ls -l" on a command line
        std::string dir = "/var";
        for (const char *part : {"/aaaaaaaa", "/bbbbbbbb", "/cccccccc", "/dddddddd", "/eeeeeeee", "/fffffff"}) {
            dir += part;
            vfs_mkdir(dir.c_str(), 0);
        }
        put_file((dir + "/g").c_str(), "");  // 59 characters: stat works
        ASSERT_EQ(chdir(dir.c_str()), 0);
        put_file("hhhhhhhh", "");              // 66 characters from the root: too long
        ASSERT_EQ(chdir("/"), 0);
        r = run({"ls", "-l", dir.c_str()});
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("-rwxrwxrwx      0  Mar 05 14:07 g  \r\n"), std::string::npos) << r.out;
    // An entry that cannot be stat'ed is still named with question marks in every field and still
    // counted, so total is 2.
    EXPECT_NE(r.out.find("??????????      ?             ? hhhhhhhh  \r\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\r\ntotal 2\r\n"), std::string::npos) << r.out;
}

TEST_F(file_utils, ls_of_a_missing_directory_fails_after_naming_it) {
    static run_result r;
    utils_run([] { r = run({"ls", "-l", "/nope"}); });
    // The header is printed before the directory is opened, so it shows even though ls then fails
    // with 255.
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "ls /nope\r\n");
}

// ---------------------------------------------------------------- cat

TEST_F(file_utils, cat_shows_each_line_feed_as_cr_lf_and_names_a_file_it_cannot_open) {
    static run_result r;
    utils_run([] {
        put_file("/var/a", "one\ntwo\n");
        put_file("/var/b", "three");
        r = run({"cat", "/var/a", "/var/nope", "/var/b"});
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "one\r\ntwo\r\nthree");
    EXPECT_EQ(r.err, "cat: /var/nope: \n");
}

// Ctrl-X (0x18) ends the copy without being written, both on standard input and in a file; in the
// file case /var/b is never read, so "never" is not printed.
TEST_F(file_utils, cat_copies_standard_input_until_ctrl_x_which_ends_it_unwritten) {
    static run_result from_input, from_file;
    utils_run([] {
        from_input = run({"cat"}, "ab\ncd\x18" "ef\n");
        put_file("/var/a", "x\x18y");
        put_file("/var/b", "never");
        from_file = run({"cat", "/var/a", "/var/b"});
    });
    EXPECT_EQ(from_input.status, 0);
    EXPECT_EQ(from_input.out, "ab\r\ncd");
    EXPECT_EQ(from_file.status, 0);
    EXPECT_EQ(from_file.out, "x");
}

// Forty lines are long enough to need several reads; every line feed must come out as CR LF, with
// nothing lost or repeated between reads.
TEST_F(file_utils, cat_copies_input_longer_than_its_chunk_whole) {
    static run_result r;
    static std::string text;
    for (int i = 0; i < 40; i++)
        text += "line " + std::to_string(i) + "\n";
    utils_run([] { r = run({"cat"}, text); });
    std::string want;
    for (char c : text)
        want += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(r.out, want);
}

// ---------------------------------------------------------------- cp

TEST_F(file_utils, cp_refuses_with_its_message_on_standard_error) {
    struct {
        std::vector<const char *> argv;
        const char *err;
    } cases[] = {
        {{"cp"}, "error:invalid argument\r\n"},
        {{"cp", "-v", "/var/src"}, "error:invalid argument\r\n"},
        {{"cp", "/var/nope", "/var/x"}, "error:cannot open source file\r\n"},
        {{"cp", "/dev/null", "/var/x"}, "error:source file is not valid file type\r\n"},
        {{"cp", "/var/src", "/dev/null"}, "error:source file is not valid file type\r\n"},
        {{"cp", "/var/src", "/var/old"}, "error:destination file already exist\r\n"},
        {{"cp", "-v", "/var/src", "/var"}, "error:destination file already exist\r\n"},
        {{"cp", "/var/src", "/nodir/x"}, "error:cannot create destination file\r\n"},
        {{"cp", "-f", "/var/src", "/var/src"}, "error:cannot create destination file\r\n"},
        {{"cp", "-f", "/var/src", "/var/../var/src"}, "error:cannot create destination file\r\n"},
    };
    // Static vectors are cleared first so that a repeated run of the test starts empty.
    static std::vector<run_result> results;
    static std::vector<std::vector<const char *>> lines;
    results.clear();
    lines.clear();
    for (auto &c : cases)
        lines.push_back(c.argv);
    utils_run([] {
        for (auto &l : lines) {
            put_file("/var/src", "new");
            put_file("/var/old", "old contents");
            results.push_back(run(l));
            EXPECT_EQ(get_file("/var/src"), "new") << l[1];
            EXPECT_EQ(get_file("/var/old"), "old contents") << l[1];
        }
    });
    ASSERT_EQ(results.size(), sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < results.size(); i++) {
        std::string line;
        for (const char *w : cases[i].argv)
            line += std::string(w) + " ";
        EXPECT_EQ(results[i].status, 255) << line;
        EXPECT_EQ(results[i].err, cases[i].err) << line;
        EXPECT_EQ(results[i].out, "") << line;
    }
}

// The 300-byte source is copied under its base name into /etc and must arrive byte for byte.
TEST_F(file_utils, cp_into_a_directory_copies_under_the_source_base_name) {
    static run_result r;
    static std::string copy, big;
    big.clear();
    for (int i = 0; i < 300; i++)
        big += (char)('a' + i % 26);
    utils_run([] {
        vfs_mkdir("/var/mnt", 0);
        put_file("/var/mnt/adjust", big);
        r = run({"cp", "/var/mnt/adjust", "/etc"});
        copy = get_file("/etc/adjust");
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(copy, big);
}

// A source shorter than the old file checks that replacing truncates; "a much longer old text"
// must leave no tail behind "short".
TEST_F(file_utils, cp_f_or_i_replaces_an_existing_file_whole) {
    static std::vector<std::string> copies;
    static std::vector<int> statuses;
    copies.clear();
    statuses.clear();
    utils_run([] {
        for (const char *opt : {"-f", "-i", "-vf"}) {
            put_file("/var/src", "short");
            put_file("/var/dst", "a much longer old text");
            statuses.push_back(run({"cp", opt, "/var/src", "/var/dst"}).status);
            copies.push_back(get_file("/var/dst"));
        }
    });
    EXPECT_EQ(statuses, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(copies, (std::vector<std::string>{"short", "short", "short"}));
}

// Options are read left to right, and -i or -f given after -v turns the report off again: "-v -i"
// and "-vf" print nothing, while "-i -v" and "-fv" print it.
TEST_F(file_utils, cp_v_reports_the_copy_unless_a_later_i_or_f_drops_the_v) {
    struct {
        std::vector<const char *> argv;
        const char *out;
    } cases[] = {
        {{"cp", "-v", "/var/src", "/var/dst"}, "file /var/src is copyed into /var/dst\r\n"},
        {{"cp", "-v", "/var/src", "/etc"}, "file /var/src is copyed into /etc/src\r\n"},
        {{"cp", "-i", "-v", "/var/src", "/var/dst"}, "file /var/src is copyed into /var/dst\r\n"},
        {{"cp", "-v", "-i", "/var/src", "/var/dst"}, ""},
        {{"cp", "-vf", "/var/src", "/var/dst"}, ""},
        {{"cp", "-fv", "/var/src", "/var/dst"}, "file /var/src is copyed into /var/dst\r\n"},
    };
    static std::vector<std::vector<const char *>> lines;
    static std::vector<run_result> results;
    lines.clear();
    results.clear();
    for (auto &c : cases)
        lines.push_back(c.argv);
    utils_run([] {
        put_file("/var/src", "data");
        for (auto &l : lines) {
            // Both possible destinations are removed first, so no case is refused as already
            // existing.
            remove("/var/dst");
            remove("/etc/src");
            results.push_back(run(l));
        }
    });
    ASSERT_EQ(results.size(), sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < results.size(); i++) {
        EXPECT_EQ(results[i].status, 0) << i;
        EXPECT_EQ(results[i].out, cases[i].out) << i;
    }
}

// A command line holds 64 characters, so only a caller inside the image can hand cp a
// destination that does not fit its path buffer.
TEST_F(file_utils, cp_of_a_destination_path_too_long_for_its_buffer_is_refused) {
    // "/var" plus six 9-character parts is 58 characters, and "/source" makes 65; called directly,
    // cp must refuse rather than create the 63-character "/sour" that a cut-down path would name.
    static run_result r;
    static bool made;
    utils_run([] {
        std::string dir = "/var";
        for (const char *part : {"/aaaaaaaa", "/bbbbbbbb", "/cccccccc", "/dddddddd", "/eeeeeeee", "/ffffffff"}) {
            dir += part;
            vfs_mkdir(dir.c_str(), 0);
        }
        put_file("/var/source", "x");
        r = call_main(cp_main, {"cp", "/var/source", dir.c_str()});  // dir + "/source": 65 characters
        made = exists((dir + "/sour").c_str());                      // what 63 of them would name
    });
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.err, "error:cannot create destination file\r\n");
    EXPECT_FALSE(made);
}

// ---------------------------------------------------------------- more

std::string lines_text(int n) {
    std::string t;
    for (int i = 1; i <= n; i++)
        t += "line " + std::to_string(i) + "\n";
    return t;
}

TEST_F(file_utils, more_stops_after_23_lines_and_a_space_shows_the_rest) {
    static run_result r;
    utils_run([] {
        put_file("/var/t", lines_text(30));
        r = run({"more", "/var/t"}, " ");
    });
    std::string text = lines_text(30);
    size_t cut = text.find("line 24");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "<< /var/t >>\n" + text.substr(0, cut) + "--More--" + text.substr(cut));
}

// "q" ends the whole run after the first screen; "n" and ":N" skip the rest of /var/t and go on to
// /var/u, and both give the same output.
TEST_F(file_utils, more_answers_q_ends_and_n_goes_on_with_the_next_file) {
    static run_result quit, next, colon_next;
    utils_run([] {
        put_file("/var/t", lines_text(30));
        put_file("/var/u", "other\n");
        quit = run({"more", "/var/t", "/var/u"}, "q\n");
        next = run({"more", "/var/t", "/var/u"}, "n\n");
        colon_next = run({"more", "/var/t", "/var/u"}, ":N\n");
    });
    std::string first = "<< /var/t >>\n" + lines_text(23) + "--More--";
    EXPECT_EQ(quit.status, 0);
    EXPECT_EQ(quit.out, first);
    EXPECT_EQ(next.out, first + "<< /var/u >>\nother\n");
    EXPECT_EQ(colon_next.out, next.out);
}

// Each case brings the count to 23 screen lines by a different route: 22 line feeds plus an
// 80-character line that wraps, or 79 characters where a backspace steps back one column so "xx"
// reaches the edge, or a tab past column 80, while a return resets the column so a second 79 never
// wraps.
TEST_F(file_utils, more_counts_wrapped_lines_tabs_backspaces_and_returns_toward_the_screen) {
    const std::string lf22(22, '\n'), x79(79, 'x');
    struct {
        const char *what;
        std::string text;
        std::string shown;  // the text shown before the prompt, and what separates it
    } cases[] = {
        {"a 23rd line feed", std::string(23, '\n') + "rest", std::string(23, '\n') + "--More--"},
        {"a line of 80 wraps", lf22 + std::string(80, 'x') + "rest", lf22 + std::string(80, 'x') + "--More--"},
        {"a backspace steps back", lf22 + x79 + "\bxx" + "rest", lf22 + x79 + "\bxx--More--"},
        {"a tab past the edge", lf22 + x79 + "\t" + "rest", lf22 + x79 + "\t\n--More--"},
        {"a return starts the line over", lf22 + x79 + "\r" + x79, ""},
    };
    static std::vector<std::string> texts, outs;
    texts.clear();
    outs.clear();
    for (auto &c : cases)
        texts.push_back(c.text);
    utils_run([] {
        for (auto &t : texts) {
            put_file("/var/t", t);
            outs.push_back(run({"more", "/var/t"}, "q").out);
        }
    });
    ASSERT_EQ(outs.size(), sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < outs.size(); i++) {
        // An empty shown field means the whole text is expected, with no prompt at all.
        std::string want = "<< /var/t >>\n" + (cases[i].shown.empty() ? cases[i].text : cases[i].shown);
        EXPECT_EQ(outs[i], want) << cases[i].what;
    }
}

// With no file there is no header; ctrl-X ends the input unwritten and "ef" is never shown.
TEST_F(file_utils, more_reads_standard_input_without_a_file_and_ends_at_ctrl_x) {
    static run_result r;
    utils_run([] { r = run({"more"}, "ab\ncd\x18" "ef"); });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "ab\ncd");
}

// more stops at the missing file with status 1 and writes nothing about it; /var/b after it is not
// shown.
TEST_F(file_utils, more_of_a_missing_file_ends_with_status_1_after_the_files_before_it) {
    static run_result r;
    utils_run([] {
        put_file("/var/a", "a\n");
        put_file("/var/b", "b\n");
        r = run({"more", "/var/a", "/var/nope", "/var/b"});
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "<< /var/a >>\na\n");
    EXPECT_EQ(r.err, "");
}

// ---------------------------------------------------------------- one call per path

TEST_F(file_utils, touch_rm_rmdir_mkdir_and_mkfifo_stop_silently_at_the_first_failure) {
    struct {
        std::vector<const char *> argv;
        int status;
        const char *after;  // the paths that exist afterwards, among /var/a /var/b /var/full
    } cases[] = {
        {{"touch"}, 255, "full"},
        {{"touch", "/var/a", "/var/b"}, 0, "a b full"},
        {{"touch", "/nodir/x", "/var/b"}, 255, "full"},
        {{"mkdir", "/var/a", "/var/b"}, 0, "a b full"},
        {{"mkdir", "/var/full", "/var/a"}, 255, "full"},
        {{"mkfifo", "/var/a"}, 0, "a full"},
        {{"rm"}, 255, "full"},
        {{"rm", "/var/nope", "/var/full/f"}, 255, "full"},
        {{"rmdir", "/var/full"}, 255, "full"},
        {{"rm", "/var/full/f"}, 0, "full"},
        {{"rmdir"}, 255, "full"},
    };
    static std::vector<std::vector<const char *>> lines;
    static std::vector<run_result> results;
    static std::vector<std::string> after;
    lines.clear();
    results.clear();
    after.clear();
    for (auto &c : cases)
        lines.push_back(c.argv);
    utils_run([] {
        for (auto &l : lines) {
            // /var/full and its file are remade before each case, and afterwards /var/a and /var/b
            // are removed both as files and as directories, since a case may have made either
            // kind.
            vfs_mkdir("/var/full", 0);
            put_file("/var/full/f", "keep");
            results.push_back(run(l));
            std::string seen;
            for (const char *name : {"a", "b", "full"})
                if (exists((std::string("/var/") + name).c_str()))
                    seen += std::string(seen.empty() ? "" : " ") + name;
            after.push_back(seen);
            for (const char *p : {"/var/a", "/var/b"}) {
                remove(p);
                rmdir(p);
            }
        }
    });
    ASSERT_EQ(results.size(), sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < results.size(); i++) {
        std::string line;
        for (const char *w : cases[i].argv)
            line += std::string(w) + " ";
        EXPECT_EQ(results[i].status, cases[i].status) << line;
        EXPECT_EQ(after[i], cases[i].after) << line;
        EXPECT_EQ(results[i].out + results[i].err, "") << line;
    }
}

// rmdir of a directory that is not empty gives 255; once the fifo is removed the directory goes.
TEST_F(file_utils, mkdir_makes_directories_and_mkfifo_a_fifo_node) {
    static stat_record dir_st, fifo_st;
    utils_run([] {
        EXPECT_EQ(run({"mkdir", "/var/d"}).status, 0);
        EXPECT_EQ(run({"mkfifo", "/var/d/f"}).status, 0);
        vfs_stat("/var/d", &dir_st);
        vfs_stat("/var/d/f", &fifo_st);
        EXPECT_EQ(run({"rmdir", "/var/d"}).status, 255);  // not empty
        EXPECT_EQ(run({"rm", "/var/d/f"}).status, 0);
        EXPECT_EQ(run({"rmdir", "/var/d"}).status, 0);
        EXPECT_FALSE(exists("/var/d"));
    });
    EXPECT_TRUE(dir_st.kind & NODE_DIR);
    EXPECT_TRUE(fifo_st.kind & NODE_FIFO);
}

// The clock moves an hour on before the touch, so an unchanged mtime shows that an existing file's
// time is kept, as well as its eight bytes.
TEST_F(file_utils, touch_of_an_existing_file_keeps_its_contents_and_time) {
    static stat_record before, after;
    static std::string text;
    utils_run([] {
        put_file("/var/f", "contents");
        vfs_stat("/var/f", &before);
        set_wall_clock(UTILS_NOW + 3600);
        EXPECT_EQ(run({"touch", "/var/f"}).status, 0);
        vfs_stat("/var/f", &after);
        text = get_file("/var/f");
    });
    EXPECT_EQ(text, "contents");
    EXPECT_EQ(after.mtime, before.mtime);
    EXPECT_EQ(after.size, 8u);
}

// ---------------------------------------------------------------- pwd, echo, sync

TEST_F(file_utils, pwd_prints_the_current_directory) {
    static run_result root, var;
    utils_run([] {
        root = run({"pwd"});
        ASSERT_EQ(chdir("/var"), 0);
        var = run({"pwd"});
    });
    EXPECT_EQ(root.out, "/\r\n");
    EXPECT_EQ(var.out, "/var\r\n");
    EXPECT_EQ(var.status, 0);
}

// The words are written with no separator between them, then "\n" and "\r\n"; with no words only
// those two line ends are written.
TEST_F(file_utils, echo_writes_its_words_back_to_back_then_a_line_feed_and_cr_lf) {
    static run_result words, none;
    utils_run([] {
        words = run({"echo", "a", "b"});
        none = run({"echo"});
    });
    EXPECT_EQ(words.status, 0);
    EXPECT_EQ(words.out, "ab\n\r\n");
    EXPECT_EQ(none.out, "\n\r\n");
}

// echo_main with no argument vector at all, as a caller inside the image may call it.
TEST_F(file_utils, echo_with_an_empty_argument_vector_copies_input_until_a_chunk_with_ctrl_x) {
    static run_result whole, cut;
    utils_run([] {
        whole = call_main(echo_main, {}, "hello");
        // The 32 'a' bytes come before the chunk that holds ctrl-X and are written; the text after
        // ctrl-X is never shown.
        cut = call_main(echo_main, {}, std::string(32, 'a') + "bb\x18" "cc");
    });
    EXPECT_EQ(whole.out, "hello\n\r\n");
    EXPECT_EQ(whole.status, 0);
    EXPECT_EQ(cut.out, std::string(32, 'a'));  // the chunk holding ctrl-x is dropped, no line end
    EXPECT_EQ(cut.status, 0);
}

// Process id passed to record_sync, cleared by the test before the run.
int s_sync_caller;

// Takes the place of the SYS_SYNC handler: it records the caller's pid, stores 0 as the call's
// result and ends the call with syscall_done so the caller goes on.
int record_sync(kernel_task *t, int16_t pid, void *block) {
    s_sync_caller = pid;
    ((args_result *)block)->result = 0;
    syscall_done(t);
    return 0;
}

TEST_F(file_utils, sync_asks_the_kernel_to_write_the_file_systems_back) {
    static run_result r;
    s_sync_caller = 0;
    // The handler row is swapped before utils_run, so the sync program's system call reaches
    // record_sync.
    syscall_row_swap row{SYS_SYNC, record_sync};
    utils_run([] { r = run({"sync"}); });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // Expects the sync program started by run to be process 2.
    EXPECT_EQ(s_sync_caller, 2);
}

}  // namespace
}  // namespace korvex
