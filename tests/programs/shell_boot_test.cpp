// The firmware images' start-up with their built-in volumes on the whole board, seen from the
// console line: the kernel starts initd on ttys0, initd prints its banner and divides the
// display, the shell runs the start-up script "/usr/etc/.init" and then answers at its prompt.
// A peer on USART0 follows the line's rate, as the console adapter does. Each test needs a
// host process of its own, as CTest runs them: the serial driver's records, blank at every
// power-on of the instrument, outlive a run of the emulated CPU inside one host process.
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <algorithm>
#include <string>
#include "board_link.h"
#include "bus.h"
#include "drivers/ramdisk/dev_ramdisk.h"
#include "fs/vfs.h"
#include "kernel/process.h"
#include "kernel/startup.h"
#include "serial.h"
#include "startup_test_util.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

std::string s_volume;
std::string s_line;  // what the console line carried from the instrument
std::string s_prompt;
std::string s_answer;        // what the prompt gave for "set"
uint32_t s_fb0_kind, s_fb1_kind;

void line_receive(void *, uint8_t byte, uint64_t) { s_line += (char)byte; }
const serial_peer s_peer{nullptr, 0, line_receive, nullptr, nullptr};

void boot(const program_table_t *table) {
    s_line.clear();
    serial_connect(serial_port::us0, &s_peer);
    kernel_program_table_use(table);
    dev_hda_image_set((const uint8_t *)s_volume.data(), (uint32_t)s_volume.size());
    EXPECT_EQ(kernel_start(), 0);
}

// Waits (in steps of 100 ms, at most a minute) until the line has carried text after `from`.
bool wait_for(const std::string &text, size_t from = 0) {
    for (int i = 0; i < 600; i++) {
        if (s_line.find(text, from) != std::string::npos)
            return true;
        cyg_thread_delay(100);
    }
    return false;
}

// At the prompt: answers "set", looks at the display nodes.
void talk() {
    ASSERT_TRUE(wait_for(s_prompt)) << s_line;
    stat_record st;
    s_fb0_kind = stat("/dev/fb/fb0", &st) == 0 ? st.kind : 0;
    s_fb1_kind = stat("/dev/fb/fb1", &st) == 0 ? st.kind : 0;
    size_t from = s_line.size();
    serial_send(serial_port::us0, (const uint8_t *)"set\r", 4, cpu_now_ns());
    wait_for(s_prompt, from);
    s_answer = s_line.substr(from);
}

struct shell_boot : ::testing::Test {
    startup_board board;
    void TearDown() override {
        serial_connect(serial_port::us0, nullptr);
        dev_hda_image_set(nullptr, 0);
        kernel_program_table_use(nullptr);
    }
};

// The parts of the console's text in their order: initd's banner, its start, the start-up
// script's output, the shell's banner and prompt.
void expect_start_up_order(const std::string &prompt) {
    size_t banner = s_line.find("mireth (sovak) posix os\r\n");
    size_t ctrl_x = s_line.find("type ctrl-x: .init script not run or any key to continue\r\n");
    size_t start = s_line.find("\r\nmireth start!\r\n\r\n\r\n");
    size_t shell = s_line.find("\r\n\tmireth shell\r\n\r\n" + prompt);
    EXPECT_EQ(banner, 0u) << s_line;
    EXPECT_LT(banner, ctrl_x);
    EXPECT_LT(ctrl_x, start);
    EXPECT_LT(start, shell);
    EXPECT_NE(shell, std::string::npos) << s_line;
    EXPECT_EQ(s_line.find("elapse time"), std::string::npos) << "no -t in the start-up table";
    // A background job of the script that has ended is reported after this first line.
    EXPECT_EQ(s_answer.find("set\r\noption=;\r\n"), 0u) << s_line;
    EXPECT_EQ(s_answer.substr(s_answer.size() - std::min(s_answer.size(), prompt.size())), prompt) << s_line;
    EXPECT_TRUE(s_fb0_kind & NODE_ATTACHED) << s_fb0_kind;
    EXPECT_TRUE(s_fb1_kind & NODE_ATTACHED) << s_fb1_kind;
}

// An /etc on the EEPROM that holds "/etc/.no_mdbfsd", as the updater leaves it: the start-up
// script's last command, mdbfsd, then leaves the console to the shell.
void eeprom_keeping_the_shell(const std::string &dir) {
    std::ifstream in(KORVEX_ETC_IMAGE, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string bytes = s.str();
    ASSERT_FALSE(bytes.empty()) << KORVEX_ETC_IMAGE;
    bytes.resize(STATE_EEPROM_SIZE, '\xFF');
    std::ofstream(dir + "/" + STATE_EEPROM, std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());
}

TEST_F(shell_boot, korvex_app_boots_to_initd_the_start_up_script_and_the_console_shell) {
    ASSERT_NO_FATAL_FAILURE(eeprom_keeping_the_shell(board.dir));
    s_volume = startup_volume("app");
    s_prompt = "mireth#4$ ";  // initd 1, memd 2, this test's task 3, the shell 4
    startup_run(&board, [] { boot(&program_table_app); }, talk);
    expect_start_up_order(s_prompt);
    size_t start = s_line.find("mireth start!");
    size_t shell = s_line.find("\tmireth shell");
    EXPECT_GT(shell - start, 40u) << "the script's commands ran and said something: " << s_line;
}

TEST_F(shell_boot, korvex_boot_boots_to_the_console_shell_behind_its_start_up_script) {
    s_volume = startup_volume("boot");
    s_prompt = "mireth#3$ ";  // initd 1, this test's task 2, the shell 3
    startup_run(&board, [] { boot(&program_table_boot); }, talk);
    expect_start_up_order(s_prompt);
}

}  // namespace
}  // namespace korvex
