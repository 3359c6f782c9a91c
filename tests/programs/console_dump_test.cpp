// The dump program on korvex-app's console: the layouts the PC updater reads, the rows and
// offsets of its options as a table, and the pauses that pace its output on the line.
#include <string>
#include <vector>
#include "console_test_util.h"
#include "fs/vfs.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

struct dump_console : console_fixture {};

std::string answer(const std::string &out) { return out.substr(out.find('\n') + 1); }

void put(const char *path, const std::string &bytes) {
    int fd = open(path, OPEN_READ | OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC);
    if (!bytes.empty())
        write(fd, bytes.data(), (int)bytes.size());
    close(fd);
}

// The co-processor's identification block (43 bytes) and the firmware's (42 bytes), as the
// updater reads them with "od -hc" and "od -c".
const std::string IDM16C = std::string("M16C_Kx_v02r17b03\0\0\0", 20) + std::string("\x01\x02\xFF\t\n\r", 6) +
                           std::string(17, 'z');
const std::string IDARM7 = std::string("\x2a\0\0\0", 4) + "Ma9347v02r00b20_2026-14-12_21h57m45s\r\n";

TEST_F(dump_console, the_identification_files_dump_in_the_layout_the_updater_reads) {
    static std::string hc, c;
    run([] {
        put("/var/idm", IDM16C);
        put("/var/ida", IDARM7);
        hc = answer(console_command("od -hc /var/idm"));
        c = answer(console_command("od -c /var/ida"));
    });
    EXPECT_EQ(hc, "0000000   M   1   6   C   _   K   x   _   v   0   2   r   1   7   b   0\r\n"
                  "0000010   3  \\0  \\0  \\0 001 002 377  \\t  \\n  \\r   z   z   z   z   z   z\r\n"
                  "0000020   z   z   z   z   z   z   z   z   z   z   z\r\n"
                  "000002B\r\n");
    EXPECT_EQ(c, "0000000   *  \\0  \\0  \\0   M   a   9   3   4   7   v   0   2   r   0   0\r\n"
                 "0000020   b   2   0   _   2   0   2   6   -   1   4   -   1   2   _   2\r\n"
                 "0000040   1   h   5   7   m   4   5   s  \\r  \\n\r\n"
                 "0000052\r\n");
}

TEST_F(dump_console, options_offsets_and_repeats_as_a_table) {
    static std::vector<std::string> out;
    static const struct {
        const char *line, *answer;
    } cases[] = {
        {"od /var/empty", "0000000\r\n"},
        {"od -c /var/rep", "0000000   a   a   a   a   a   a   a   a   a   a   a   a   a   a   a   a\r\n*\r\n"
                           "0000040   b   c   d\r\n0000043\r\n"},
        {"od -cv /var/rep", "0000000   a   a   a   a   a   a   a   a   a   a   a   a   a   a   a   a\r\n"
                            "0000020   a   a   a   a   a   a   a   a   a   a   a   a   a   a   a   a\r\n"
                            "0000040   b   c   d\r\n0000043\r\n"},
        {"od -x /var/ff", "0000000 ffff\r\n0000002\r\n"},
        {"od -o /var/ff", "0000000 177777\r\n0000002\r\n"},
        {"od /var/ff", "0000000 177777\r\n0000002\r\n"},
        {"od -d /var/ff", "0000000 65535\r\n0000002\r\n"},
        {"od -h /var/ff", "0000000 177777\r\n0000002\r\n"},
        {"od -b /var/abc", "0000000 141 142 143\r\n0000003\r\n"},
        // words little-endian, a last odd byte with a high byte of 0; every row in the widest
        // row's columns, the second and later indented by seven blanks
        {"od -xd /var/abc", "0000000 25185 00099\r\n         6261  0063\r\n0000003\r\n"},
        {"od -bcdox /var/abc", "0000000  061141  000143\r\n"
                               "          25185   00099\r\n"
                               "           6261    0063\r\n"
                               "          a   b   c\r\n"
                               "        141 142 143\r\n"
                               "0000003\r\n"},
        {"od -c /var/rep 17", "0000000   a   a   a   a   a   a   a   a   a   a   a   a   a   a   a   a\r\n*\r\n"
                              "0000040   b   c   d\r\n0000043\r\n"},
        {"od -c /var/rep 20.", "0000020   a   a   a   a   a   a   a   a   a   a   a   a   a   a   a   a\r\n"
                               "0000040   b   c   d\r\n0000043\r\n"},
        {"od -c /var/rep +40", "0000040   b   c   d\r\n0000043\r\n"},
        {"od -c /var/big 1 b", "0000200   q\r\n0000201\r\n"},
        {"od -c /var/rep 4x", "Bad character in offset: x\r\nerror: [] done(1)\r\n"},
        {"od /var/rep -c", "Bad character in offset: -\r\nerror: [] done(1)\r\n"},
        {"od -c /var/nosuch", "od: cannot open /var/nosuch\r\nerror: [] done(1)\r\n"},
        {"od -qc /var/abc", "Usage: od [-bcdhovx] [file] [ [+] offset [.] [b] ]\r\n"
                            "0000000   a   b   c\r\n0000003\r\n"},
        {"od -c < /var/abc", "0000000   a   b   c\r\n0000003\r\n"},
    };
    run([] {
        put("/var/empty", "");
        put("/var/rep", std::string(32, 'a') + "bcd");
        put("/var/ff", "\xFF\xFF");
        put("/var/abc", "abc");
        put("/var/big", std::string(128, 'p') + "q");
        for (auto &c : cases) {
            std::string a = answer(console_command(c.line));
            size_t job = a.find("error: [");
            if (job != std::string::npos)
                a.erase(job + 8, a.find(']', job) - job - 8);
            out.push_back(a);
        }
    });
    ASSERT_EQ(out.size(), sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < out.size(); i++)
        EXPECT_EQ(out[i], cases[i].answer) << cases[i].line;
}

// korvex-app's od pauses 1 ms per cell of a c row and per row, and per digit of an octal
// cell: a 16-byte line of printable bytes takes 17 ms, one of other bytes 65 ms.
TEST_F(dump_console, a_sixteen_byte_line_of_od_hc_takes_17_ms_and_65_without_printable_bytes) {
    static uint64_t printable, other;
    run([] {
        put("/var/p", std::string(16, 'p'));
        put("/var/q", std::string(16, '\x01'));
        for (auto [file, took] : {std::pair<const char *, uint64_t *>{"/var/p", &printable}, {"/var/q", &other}}) {
            size_t from = console_line.size();
            console_command(std::string("od -hc ") + file);
            size_t first = console_line.find("0000000", from), last = console_line.find("0000010", from);
            *took = console_times.at(last) - console_times.at(first);
        }
    });
    EXPECT_GE(printable, 17000000u);
    EXPECT_LT(printable, 19000000u);
    EXPECT_GE(other, 65000000u);
    EXPECT_LT(other, 68000000u);
}

}  // namespace
}  // namespace korvex
