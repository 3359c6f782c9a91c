// The control channel: the commands korvex-sim forwards, their answers, and the helper thread
// that carries them over the control descriptor.
#include <algorithm>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include "display_test_util.h"

using display_control = board_fixture;

static std::string answer_of(const std::string &line) {
    // control_run fills this fixed buffer, and the answer is read as a C string, so it must fit
    // and end in a NUL within CONTROL_ANSWER_MAX.
    char answer[CONTROL_ANSWER_MAX];
    control_run(line.c_str(), answer);
    return answer;
}

TEST_F(display_control, each_command_answers_one_line_and_acts) {
    struct {
        std::string line;
        const char *answer;
    } cases[] = {
        {"switch 11", "ok"},
        {"switch 18", "ok"},
        {"switch 0", "error: no switch position '0' (1 to 18)"},
        {"switch 19", "error: no switch position '19' (1 to 18)"},
        {"switch x", "error: no switch position 'x' (1 to 18)"},
        {"switch", "error: usage: switch N"},
        {"key 3 down", "ok"},
        {"key ok down", "ok"},
        {"key e up", "ok"},
        {"key ok up", "ok"},
        {"key nine down", "error: no key named 'nine'"},
        {"key 3 hold", "error: usage: key NAME down|up|press"},
        {"key 3", "error: usage: key NAME down|up|press"},
        {"supply on", "ok"},
        {"supply maybe", "error: usage: supply on|off"},
        {"battery 55", "ok"},
        {"battery 101", "error: usage: battery PERCENT (0 to 100)"},
        {"battery -5", "error: usage: battery PERCENT (0 to 100)"},
        {"battery", "error: usage: battery PERCENT (0 to 100)"},
        {"screenshot", "error: usage: screenshot FILE"},
        {"writes", "ok eeprom-write 0 card-write 0"},
        {"writes card", "error: usage: writes"},
        {"starts", "ok m16c 0 r8c 0"},
        {"starts m16c", "error: usage: starts"},
        {"dance now", "error: unknown command 'dance'"},
        {"", "error: unknown command ''"},
        {std::string(300, 'k'), "error: line too long"},
    };
    // All cases run in one fixture, so their effects add up and are checked together after the
    // loop.
    for (auto &c : cases)
        EXPECT_EQ(answer_of(c.line), c.answer) << "'" << c.line << "'";
    // The value is 18 from the last accepted switch command; the refused commands did not change
    // it.
    EXPECT_EQ(switch_get(), 18);
    // Key 3 went down, then ok went down; 'key e up' releases 3 (e names key 3) and 'key ok up'
    // releases ok, so no key is held.
    EXPECT_EQ(key_held(), 0);
    EXPECT_TRUE(supply_is_on());
    // The value stays 55 because 101, -5 and the missing value were refused.
    EXPECT_EQ(battery_get(), 55);
}

TEST_F(display_control, a_screenshot_file_name_may_hold_spaces) {
    // Static, so it starts zero-filled and lasts as long as the panel reads it by address.
    static uint8_t frame[PANEL_WIDTH * PANEL_HEIGHT];
    lcdc_show(frame, 135);
    // The file name is the rest of the line, spaces included.
    EXPECT_EQ(answer_of("screenshot " + path("my shot.png")), "ok");
    EXPECT_EQ(png_read(read_file(path("my shot.png"))).error, "");
    std::string a = answer_of("screenshot " + path("no/such/folder.png"));
    // rfind from position 0 can match only at the start, so this checks that the answer begins
    // with the prefix.
    EXPECT_EQ(a.rfind("error: cannot write ", 0), 0u) << a;
}

TEST_F(display_control, a_key_press_holds_the_key_for_the_press_time) {
    // soft3 names key 3, so the press holds key 3.
    EXPECT_EQ(answer_of("key soft3 press"), "ok");
    EXPECT_EQ(key_held(), 3);
    // The release is timed on the CPU's clock, so the time has to pass inside run for it to
    // happen.
    run([] { cyg_thread_delay(KEY_PRESS_MS + 1); });
    EXPECT_EQ(key_held(), 0);
}

// A power-on with korvex-sim's end of the control socket pair at sim_fd.
static void power_on_with_control(const std::string &dir, int *sim_fd) {
    int sv[2];
    // sv[1] goes to the board and sv[0] is handed back as the simulator's end; SOCK_CLOEXEC keeps
    // both out of any program started by exec.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    // The CPU is reset before board_init, so the board comes up on a fresh CPU.
    cpu_reset();
    cpu_set_realtime(false);
    board_config cfg;
    cfg.state_dir = dir.c_str();
    cfg.control_fd = sv[1];
    ASSERT_EQ(board_init(&cfg), 0);
    *sim_fd = sv[0];
}

// What comes back over the socket while the CPU runs, until `lines` answer lines are in (or
// 5000 ticks have passed).
static std::string answers_over(int sim, int lines) {
    std::string got;
    // Non-blocking, so read returns at once on an empty socket and the loop goes on to the delay
    // that lets the CPU, and with it the helper thread that answers, run.
    fcntl(sim, F_SETFL, O_NONBLOCK);
    // The loop stops when it has counted one newline per expected answer, or after 5000 one-tick
    // delays.
    for (int t = 0; t < 5000 && std::count(got.begin(), got.end(), '\n') < lines; t++) {
        char b[256];
        ssize_t n = read(sim, b, sizeof b);
        if (n > 0)
            got.append(b, (size_t)n);
        cyg_thread_delay(1);
    }
    return got;
}

TEST_F(display_control, lines_over_the_control_descriptor_are_answered_in_order) {
    int sim;
    power_on_with_control(dir, &sim);
    // The CR, the 300-character line and the bad position each test a case of their own, and the
    // answers must still come back one line each, in order.
    std::string sent = "switch 11\r\nkey 3 down\n" + std::string(300, 'x') + "\nswitch 40\n";
    ASSERT_EQ(write(sim, sent.data(), sent.size()), (ssize_t)sent.size());
    std::string got;
    run([&] { got = answers_over(sim, 4); });
    // '\r\n' is answered like '\n', and a line that is too long gets its error without swallowing
    // the line after it.
    EXPECT_EQ(got, "ok\nok\nerror: line too long\nerror: no switch position '40' (1 to 18)\n");
    // The switch stays at 11 because switch 40 was refused.
    EXPECT_EQ(switch_get(), 11);
    EXPECT_EQ(key_held(), 3);
    close(sim);
}
