// xlcdd and bmp: the launcher's descriptors, arguments and refusals, with a probe program in
// place of the manager; and pictures drawn over the whole screen.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "drivers/kb/dev_kb.h"
#include "drivers/lcd/dev_lcd.h"
#include "fs/vfs.h"
#include "kernel/errors.h"
#include "kernel/program.h"
#include "programs/programs.h"
#include "toolkit_test_util.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

using toolkit_programs_test = gui_fixture;

// What the probe program found: its arguments, and whether descriptors 0 and 1 answer as the
// key device and the LCD do.
static std::vector<std::string> s_args;
// Set by probe_main when it runs, and read by the tests after run_xlcdd returns.
static bool s_keys_on_0, s_lcd_on_1;

static int probe_main(int argc, char *argv[]) {
    // argv[0] is dropped, so s_args holds only what xlcdd passed on.
    s_args.assign(argv + 1, argv + argc);
    char c;
    uint8_t *frame = nullptr;
    // The key device's switch query succeeding on descriptor 0 is taken as the sign that the key
    // device is there.
    s_keys_on_0 = ioctl(0, (int)KB_GET_SWITCH, &c) == 0;
    // Both the ioctl must succeed and it must hand back a non-null frame.
    s_lcd_on_1 = ioctl(1, (int)LCD_GET_FRAME, &frame) == 0 && frame;
    // A status of its own, so that the tests can tell the probe's exit from xlcdd's own result.
    return 5;
}

static const program_entry s_rows[] = {
    {"xlcdd", xlcdd_main, 10, 4096, PROGRAM_USER, 0},
    {"probe", probe_main, 10, 4096, PROGRAM_USER, 0},
};
// The count 2 must match the number of rows in s_rows.
static const program_table_t s_table = {s_rows, 2};

static void install_probe() {
    // Every test that installs the probe puts nullptr back at its end.
    kernel_program_table_use(&s_table);
    kernel_booting = 1;
    // /usr is made before /usr/bin; the results are ignored, so directories that already exist do
    // no harm.
    for (const char *d : {"/usr", "/usr/bin"})
        mkdir(d, 0);
    // Links /usr/bin/probe to the probe row of the table.
    EXPECT_EQ(kernel_program_link_write("/usr/bin/probe", "probe"), 0);
    kernel_booting = 0;
}

struct xlcdd_run {
    int result;
    int status;         // the child's exit status; -1 when there was no child
    std::string out, err;
};

static std::string file_text(const char *path) {
    std::string text;
    // When the file cannot be opened, the loop does not run and the text comes back empty.
    int fd = open(path, (int)OPEN_READ);
    char buf[256];
    for (int n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;)
        text.append(buf, (size_t)n);
    close(fd);
    return text;
}

// xlcdd called in this process (as the shell's child would run it), then its child awaited.
static xlcdd_run run_xlcdd(std::vector<const char *> args) {
    gui_streams_open();
    s_args.clear();
    // Reset before each run, so a run that never reaches the probe leaves the arguments empty and
    // both flags false.
    s_keys_on_0 = s_lcd_on_1 = false;
    // argv[0] is "xlcdd", then the arguments and a null terminator; argc leaves the terminator
    // out, hence size() - 1.
    std::vector<char *> argv{(char *)"xlcdd"};
    for (const char *a : args)
        argv.push_back((char *)a);
    argv.push_back(nullptr);
    xlcdd_run r{};
    r.result = xlcdd_main((int)argv.size() - 1, argv.data());
    int status = 0;
    // Waits for any child; status is -1 when waitpid finds none.
    r.status = waitpid(-1, &status, 0) > 0 ? status : -1;
    // Flushes the stdio buffers so that /mnt/out and /mnt/err hold everything before they are
    // read.
    fflush(nullptr);
    for (int fd = 0; fd < 3; fd++)
        close(fd);  // whatever xlcdd left on them
    r.out = file_text("/mnt/out");
    r.err = file_text("/mnt/err");
    return r;
}

TEST_F(toolkit_programs_test, xlcdd_starts_its_program_on_the_keys_and_the_lcd_with_the_arguments_its_options_call_for) {
    gui_run(*this, [] {
        install_probe();
        struct {
            std::vector<const char *> args;
            std::vector<std::string> child_args;
            bool keys, lcd;
        } cases[] = {
            {{"-o", "/dev/lcd0", "probe"}, {"-x"}, true, true},
            {{"-o", "/dev/lcd0", "-l", "7", "probe"}, {"-l", "7"}, true, true},  // a block device: -l alone first
            {{"-o", "/dev/lcd0", "probe", "-l"}, {"-x"}, true, true},  // -l without its value: not given
            {{"-i", "/dev/kb0", "probe"}, {}, true, true},              // no -o: the first lcd of /dev, no -x
            {{"-l", "3", "probe"}, {"-l", "3"}, true, true},
        };
        // From the table: -o without -l gives the child -x; -l N gives -l N; an -l after the
        // program name is not passed on; -i alone passes nothing.
        for (auto &c : cases) {
            xlcdd_run r = run_xlcdd(c.args);
            std::string said = c.args[0];
            EXPECT_EQ(r.result, 0) << said;
            // xlcdd itself returns 0, while the child's status is the probe's 5.
            EXPECT_EQ(r.status, 5) << said << ": the probe's own status";
            EXPECT_EQ(s_args, c.child_args) << said;
            EXPECT_EQ(s_keys_on_0, c.keys) << said;
            EXPECT_EQ(s_lcd_on_1, c.lcd) << said;
            EXPECT_EQ(r.err, "") << said;
        }
        kernel_program_table_use(nullptr);
    });
}

TEST_F(toolkit_programs_test, xlcdd_without_arguments_starts_mgr_mgr_whose_failed_start_ends_the_child_with_2) {
    gui_run(*this, [] {
        install_probe();
        // Without arguments, the probe is not what gets started.
        xlcdd_run r = run_xlcdd({});
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.status, 2);
        // Only the device line reached stdout before the child failed.
        EXPECT_EQ(r.out, "open lcd driver:lcd0\r\n");
        EXPECT_TRUE(s_args.empty()) << "the probe never ran";
        kernel_program_table_use(nullptr);
    });
}

TEST_F(toolkit_programs_test, xlcdd_with_an_unopenable_device_says_so_and_starts_nothing) {
    gui_run(*this, [] {
        install_probe();
        struct {
            std::vector<const char *> args;
            const char *err;
        } cases[] = {
            {{"-i", "/dev/nothing", "probe"}, "error: cannot open /dev/nothing\r\n"},
            {{"-o", "/dev/nothing", "probe"}, "error: cannot open /dev/nothing\r\n"},
        };
        for (auto &c : cases) {
            xlcdd_run r = run_xlcdd(c.args);
            EXPECT_EQ(r.result, -1) << c.err;
            // A refused device means no child was started, so waitpid finds none.
            EXPECT_EQ(r.status, -1) << "no child";
            EXPECT_EQ(r.err, c.err);
            EXPECT_TRUE(s_args.empty());
        }
        kernel_program_table_use(nullptr);
    });
}

// A 320 x 240 BMP of 8 bits, every pixel palette entry 0 of `colour`.
static std::string plain_bmp(uint32_t colour) {
    uint32_t palette[1] = {colour};
    // 320*240 zero bytes: every pixel is palette index 0.
    return gui_bmp_bytes(320, 240, 8, palette, 1, std::string(320 * 240, '\0'));
}

TEST_F(toolkit_programs_test, bmp_draws_each_file_over_the_whole_screen_the_later_over_the_earlier) {
    gui_run(*this, [] {
        gui_put_file("/mnt/red.bmp", plain_bmp(0xFF0000));
        gui_put_file("/mnt/blue.bmp", plain_bmp(0x0000FF));
        gui_streams_open();
        char *one[] = {(char *)"bmp", (char *)"/mnt/red.bmp", nullptr};
        EXPECT_EQ(bmp_main(2, one), 0);
        gui_screen();
        // Opposite corners, so the picture covers the whole screen.
        EXPECT_EQ(gui_screen_pixel(0, 0), 0xFF0000u);
        EXPECT_EQ(gui_screen_pixel(319, 239), 0xFF0000u);
        char *two[] = {(char *)"bmp", (char *)"/mnt/blue.bmp", (char *)"/mnt/missing.bmp", (char *)"/mnt/red.bmp",
                       (char *)"/mnt/blue.bmp", nullptr};
        // The missing file does not stop the others, and the result is still 0.
        EXPECT_EQ(bmp_main(5, two), 0);
        gui_screen();
        EXPECT_EQ(gui_screen_pixel(160, 120), 0x0000FFu) << "the last one on top; the missing one drew nothing";
        // The output device named explicitly with -o.
        char *out[] = {(char *)"bmp", (char *)"-o", (char *)"/dev/lcd0", (char *)"/mnt/red.bmp", nullptr};
        EXPECT_EQ(bmp_main(4, out), 0);
        gui_screen();
        EXPECT_EQ(gui_screen_pixel(160, 120), 0xFF0000u);
        char *bad[] = {(char *)"bmp", (char *)"-o", (char *)"/dev/nothing", (char *)"/mnt/blue.bmp", nullptr};
        // An output device that cannot be opened makes the call fail with -1.
        EXPECT_EQ(bmp_main(4, bad), -1);
        std::string err = gui_stream_text(2);
        const std::string said = "error: cannot open output device\r\n";
        // Only the tail of stderr is compared; std::min guards against a stream shorter than the
        // message.
        EXPECT_EQ(err.substr(err.size() - std::min(err.size(), said.size())), said) << err;
        gui_screen();
        EXPECT_EQ(gui_screen_pixel(160, 120), 0xFF0000u) << "nothing drawn after the refusal";
    });
}

}  // namespace korvex
