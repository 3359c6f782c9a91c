// What korvex-boot's build of the console programs does otherwise than korvex-app's.
#include <string>
#include "console_test_util.h"

namespace korvex {
namespace {

struct boot_console : console_fixture {};

TEST_F(boot_console, reaches_its_prompt) {
    static std::string out;
    run([] { out = console_command("pwd"); });
    EXPECT_EQ(out.substr(0, 8), "pwd\r\n/\r\n");
}

}  // namespace
}  // namespace korvex
