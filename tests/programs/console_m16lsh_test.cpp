// korvex-app's older build of m16lsh, typed at its console shell on the whole board: it knows
// only -r and -f, says "arm7", and relays only on the line its reset step opened.
#include <string>
#include "console_test_util.h"
#include "coproc.h"
#include "rtos.h"

namespace korvex {
namespace {

// Fixture for typing m16lsh at the console shell and checking its printed lines. The test runs its
// steps inside run() and keeps each console answer in a static string, then compares them once
// run() has returned. answer() cuts off the echoed command. A lone -f prints the transparent-mode
// line and fails. -r -p prints only the reset sequence. -r -f prints the reset sequence and the
// same line, and a typed CR then brings back the prompt.
struct app_m16lsh : console_fixture {};

// Cuts everything through the first '\n'; with no newline, npos + 1 wraps to 0 and the whole text
// is kept.
std::string answer(const std::string &out) { return out.substr(out.find('\n') + 1); }

TEST_F(app_m16lsh, the_older_build_ignores_p_says_arm7_and_relays_only_after_a_reset) {
    static std::string relay_alone, reset_p, relay;
    run([] {
        relay_alone = answer(console_command("m16lsh -f"));
        reset_p = answer(console_command("m16lsh -r -p"));
        // Marks where this command's output begins, so the waits and the captured relay text skip
        // earlier commands.
        size_t from = console_line.size();
        console_send("m16lsh -r -f\r");
        size_t at = console_wait("bye!...\r\n", from);
        ASSERT_NE(at, std::string::npos) << console_text(from);
        cyg_thread_delay(50);
        // A bare CR after a short pause; the expected text shows it as an empty line before the
        // prompt.
        console_send("\r");
        ASSERT_NE(console_wait("mireth#1$ ", at), std::string::npos) << console_text(from);
        relay = console_line.substr(from);
    });
    EXPECT_NE(relay_alone.find("arm7 switch in full transparent mode now. bye!...\r\n"),
              std::string::npos) << relay_alone;
    EXPECT_NE(relay_alone.find("done(255)"), std::string::npos) << "no line to relay: -1";
    EXPECT_EQ(reset_p, "m16lsh\r\nprepare to reset m16c...\r\n"
                       "use hardware signal to switch m16c in production mode\r\n"
                       "m16c ready to switch in prod mode\r\n"
                       "m16c reset. please wait some seconds...\r\nm16 shell ready\r\n");
    EXPECT_EQ(relay, "m16lsh -r -f\r\nm16lsh\r\nprepare to reset m16c...\r\n"
                     "use hardware signal to switch m16c in production mode\r\n"
                     "m16c ready to switch in prod mode\r\n"
                     "m16c reset. please wait some seconds...\r\nm16 shell ready\r\n"
                     "arm7 switch in full transparent mode now. bye!...\r\n\r\nmireth#1$ ");
}

}  // namespace
}  // namespace korvex
