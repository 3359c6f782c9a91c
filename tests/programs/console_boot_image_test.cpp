// What korvex-boot's build of the console programs does otherwise than korvex-app's: od
// without pauses, df without the inode lines.
#include <string>
#include "console_test_util.h"
#include "fs/vfs.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

struct boot_console : console_fixture {};

std::string answer(const std::string &out) { return out.substr(out.find('\n') + 1); }

TEST_F(boot_console, od_has_no_pauses_and_df_never_prints_inode_lines) {
    static std::string df;
    static uint64_t line_ns;
    run([] {
        int fd = open("/var/p", OPEN_READ | OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC);
        write(fd, "pppppppppppppppp", 16);
        close(fd);
        size_t from = console_line.size();
        console_command("od -hc /var/p");
        size_t first = console_line.find("0000000", from), last = console_line.find("0000010", from);
        line_ns = console_times.at(last) - console_times.at(first);
        df = answer(console_command("df -i /etc"));
    });
    // 7 + 16 x 4 + 2 bytes at 115200 bit/s: the line's own time, under 7 ms
    EXPECT_LT(line_ns, 7000000u);
    EXPECT_EQ(df.find("inode"), std::string::npos) << df;
    EXPECT_EQ(df.substr(0, 30), "free block\t\tfree size(bytes)\r\n");
    EXPECT_EQ(df.find("\r\n", 30), df.size() - 2) << "two lines: " << df;
}

}  // namespace
}  // namespace korvex
