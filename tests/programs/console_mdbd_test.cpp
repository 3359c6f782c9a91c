// mdbd, the Modbus ASCII slave, on the whole board in virtual time, started as the PC link's
// relay starts it: standard input and output are pipes. Frames in, replies out: the register
// map, the writes, the slave's own function 85, and hostile input.
#include <cstring>
#include <string>
#include <vector>
#include "console_test_util.h"
#include "drivers/board/dev_board.h"
#include "fs/vfs.h"
#include "kernel/process.h"
#include "kernel/signal.h"
#include "rtos.h"
#include "storage/setup/setup_model.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

struct mdbd_console : console_fixture {};

int to_mdbd = -1, from_mdbd = -1, mdbd_pid = -1;

// The instrument's identity files, then mdbd with its two pipes.
void mdbd_start(const std::string &sno, const std::string &fabid, const std::string &rcdb) {
    startup_write_file("/etc/.sno", sno);
    startup_write_file("/etc/.fabid", fabid);
    startup_write_file("/etc/.rcdb_pres", rcdb);
    // the body starts without standard input and output: taken first, so that the pipes get
    // other descriptors, as the relay's do
    ASSERT_EQ(open("/dev/null", OPEN_READ), 0);
    ASSERT_EQ(open("/dev/null", OPEN_WRITE), 1);
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    int pid = vfork();
    if (pid == 0) {
        close(0);
        close(1);
        dup(in[0]);
        dup(out[1]);
        close(in[0]);
        close(out[1]);
        close(in[1]);
        close(out[0]);
        char *argv[] = {(char *)"mdbd", nullptr};
        execv("/bin/mdb/mdbd", argv);
        exit(2);
    }
    close(in[0]);
    close(out[1]);
    to_mdbd = in[1];
    from_mdbd = out[0];
    mdbd_pid = pid;
}

// ':', the hex body and its LRC (two's complement of the byte sum), CR LF.
std::string frame(const std::string &body) {
    unsigned sum = 0;
    for (size_t i = 0; i + 1 < body.size(); i += 2)
        sum += std::stoul(body.substr(i, 2), nullptr, 16);
    char lrc[3];
    snprintf(lrc, sizeof lrc, "%02X", (256 - sum % 256) % 256);
    return ":" + body + lrc + "\r\n";
}

// Writes the bytes and lets mdbd take them before anything else is sent.
void send(const std::string &bytes) {
    ASSERT_EQ(write(to_mdbd, bytes.data(), (int)bytes.size()), (int)bytes.size());
    cyg_thread_delay(20);
}

// What mdbd writes until `frames` lines have ended.
std::string replies(int frames = 1) {
    std::string got;
    char buf[256];
    for (int lines = 0; lines < frames;) {
        int n = read(from_mdbd, buf, sizeof buf);
        if (n <= 0)
            break;
        for (int i = 0; i < n; i++)
            lines += buf[i] == '\n';
        got.append(buf, n);
    }
    return got;
}

std::string ask(const std::string &bytes, int frames = 1) {
    send(bytes);
    return replies(frames);
}

const std::string READ_ONE = frame("0103" "0000" "0001");
const std::string THREE = ":0103020003F7\r\n";

std::string hex16(unsigned v) {
    char t[5];
    snprintf(t, sizeof t, "%04X", v & 0xFFFF);
    return t;
}

std::string hex32(uint32_t v) {
    char t[9];
    snprintf(t, sizeof t, "%08X", v);
    return t;
}

std::string read_request(unsigned start, unsigned quantity) {
    return frame("0103" + hex16(start) + hex16(quantity));
}

uint32_t board_id() {
    int fd = open("/dev/board", OPEN_READ);
    uint32_t id = 0;
    ioctl(fd, (int)BOARD_GET_ID, &id);
    close(fd);
    return id & 0x1f;
}

TEST_F(mdbd_console, frames_are_answered_refused_or_dropped_as_a_modbus_ascii_slave_does) {
    static std::vector<std::string> got;
    static time_t clock_after = 0;
    run([] {
        mdbd_start(std::string("\x2A\0\0\0", 4), "\x05", std::string(4, '\0'));
        got.push_back(ask(":010300000001FB\r\n"));
        got.push_back(ask(frame("0104" "0000" "0001")));
        // dropped: lower-case hex, a wrong LRC, another slave; then the next one is answered
        send(":010300000001fb\r\n");
        send(":010300000001FC\r\n");
        send(frame("0203" "0000" "0001"));
        // junk before the colon and between CR and LF is ignored, a second colon restarts
        got.push_back(ask("xx:0103:010300000001FB\rz\n"));
        // a broadcast write is carried out without an answer: the clock jumps
        send(frame("0010" "0011" "0002" "04" "4B000000"));
        clock_after = time(nullptr);
        got.push_back(ask(READ_ONE));
    });
    EXPECT_EQ(got, (std::vector<std::string>{THREE, ":0184017A\r\n", THREE, THREE}));
    EXPECT_GE(clock_after, 0x4B000000);
    EXPECT_LE(clock_after, 0x4B000002);
}

TEST_F(mdbd_console, the_register_map_reads_identity_version_link_settings_clock_and_board) {
    struct read_case {
        unsigned start, quantity;
        std::string reply_data;  // after the function code, without the LRC
    };
    static const std::string model = hex16(model_number_rcdb);
    static std::vector<read_case> cases = {
        {3, 2, "04" "00000042"},       // the serial 42 as BCD
        {3, 1, "02" "0042"},           // either half of a 32-bit register: its low 16 bits
        {4, 1, "02" "0042"},
        {2, 2, "06" + model + "00000042"},  // ends on the first half: both halves
        {4, 2, "04" "00000042"},       // starts on the second half: the whole register first
        {10, 1, "02" "0011"},          // the version: build 17
        {12, 2, "04" "00000FA0"},      // 400000 bit/s / 100
        {16, 1, "02" "0001"},
        {0, 0, "00"},
        {0x200, 5, "0A" "00000000000000000000"},
        {22, 2, "8302"}, {0x205, 1, "8302"}, {0x200, 6, "8302"}, {23, 1, "8302"}, {0x1FF, 1, "8302"},
    };
    static std::vector<std::string> got;
    static std::string all;
    static uint32_t id;
    run([] {
        mdbd_start(std::string("\x2A\0\0\0", 4), "\x05", std::string("\x01\0\0\0", 4));
        for (const read_case &c : cases)
            got.push_back(ask(read_request(c.start, c.quantity)));
        all = ask(read_request(0, 23));
        id = board_id();
    });
    for (size_t i = 0; i < cases.size(); i++) {
        const read_case &c = cases[i];
        std::string want = frame("01" + std::string(c.reply_data.substr(0, 2) == "83" ? "" : "03") +
                                 c.reply_data);
        EXPECT_EQ(got[i], want) << "start " << c.start << " quantity " << c.quantity;
    }
    // registers 0-22 in one request: 46 data bytes; the clock (17-18) as it was then
    ASSERT_EQ(all.size(), 1u + 2 + 2 + 2 + 92 + 2 + 2) << all;
    EXPECT_EQ(all.substr(0, 7), ":01032E");
    std::string data = all.substr(7, 92);
    EXPECT_EQ(data.substr(0, 68), "0003" "0505" + model + "00000042" "0000" "00000000" "00000000"
                                  "0011" "0000" "00000FA0" "00000FA0" "0001");
    EXPECT_EQ(data.substr(76), "0000" "0000" + hex16(id) + "0FA0");
    EXPECT_EQ(all, frame(all.substr(1, all.size() - 5)));
}

TEST_F(mdbd_console, the_model_follows_the_board_state_and_the_serial_keeps_its_low_16_bits) {
    static std::vector<std::string> got;
    run([] {
        // serial 65536: only the low 16 bits count; no board file yet: the base model
        mdbd_start(std::string("\0\0\1\0", 4), "", std::string("\xFF\0\0\0", 4));
        got.push_back(ask(read_request(2, 3)));
    });
    EXPECT_EQ(got[0], frame("010306" + hex16(model_number_base) + "00000000"));
}

TEST_F(mdbd_console, writes_reach_only_the_writable_registers) {
    static std::vector<std::string> got;
    static time_t clock_after = 0;
    run([] {
        mdbd_start(std::string("\x2A\0\0\0", 4), "\x05", std::string(4, '\0'));
        for (const char *body : {"0106" "0013" "1234",          // 19: accepted, no effect
                                 "0106" "0010" "0002",          // 16: refused, 03
                                 "0106" "000E" "0002",          // 14: refused, 03
                                 "0106" "0002" "0002",          // 2: no writer, 01
                                 "0110" "0000" "0001" "02" "0001",  // 0: no writer, 02
                                 "0110" "0011" "0002" "04" "4B000000",
                                 "0110" "0011" "0002" "08" "4B000000",  // more claimed than sent
                                 "0110" "0011" "0002" "02" "4B00"})     // half a 32-bit value
            got.push_back(ask(frame(body)));
        clock_after = time(nullptr);
        got.push_back(ask(read_request(19, 1)));
    });
    EXPECT_EQ(got, (std::vector<std::string>{
                       frame("0106" "0013" "1234"), frame("018603"), frame("018603"),
                       frame("018601"), frame("019002"), frame("0110" "0011" "0002"),
                       frame("019003"), frame("019003"), frame("0103" "02" "0000")}));
    EXPECT_GE(clock_after, 0x4B000000);
    EXPECT_LE(clock_after, 0x4B000002);
}

TEST_F(mdbd_console, function_85_discovers_claims_reads_blocks_and_writes_for_the_claimant) {
    static std::vector<std::string> got;
    static time_t before = 0, after = 0;
    run([] {
        mdbd_start(std::string("\x2A\0\0\0", 4), "\x05", std::string(4, '\0'));
        const std::string id = hex32(0x505u * 65536 + model_number_family), serial = hex32(42);
        const std::string range = "00000000" "00000000" "FFFFFFFF" "FFFFFFFF";
        got.push_back(ask(frame("0055" "01" "14" + range + "00000005")));     // discovery
        got.push_back(ask(frame("0055" "05" "0C" + id + serial + "00000005")));  // claim
        send(frame("0055" "01" "14" + range + "00000005"));  // claimed with 5: silent
        send(frame("0055" "05" "0C" + id + hex32(43) + "00000006"));  // wrong serial: silent
        send(frame("0055" "01" "14" + range + "00000005"));  // still claimed with 5
        got.push_back(ask(frame("0055" "04" "09" + id + serial + "07")));  // identify: from 07
        got.push_back(ask(frame("0155" "07" "08" "00" "0000" "0000" "0008" "04"), 3));
        got.push_back(ask(frame("0155" "07" "08" "00" "0000" "0000" "0007" "04"), 3));
        got.push_back(ask(frame("0155" "07" "08" "00" "0000" "0000" "0008" "7D")));
        got.push_back(ask(frame("0155" "07" "08" "00" "0000" "0000" "0000" "04")));
        got.push_back(ask(frame("0055" "01" "14" + range + "00000006")));
        before = time(nullptr);
        send(frame("0055" "08" "0D" "00000006" "0011" "0002" "04" "4B000000"));  // not the claimant
        after = time(nullptr);
        got.push_back(std::to_string(after >= before && after - before < 5));
        send(frame("0055" "08" "0D" "00000005" "0011" "0002" "04" "4B000000"));
        after = time(nullptr);
    });
    const std::string id = hex32(0x505u * 65536 + model_number_family), serial = hex32(42);
    ASSERT_EQ(got.size(), 9u);
    EXPECT_EQ(got[0], frame("0055" "01" "08" + id + serial));
    EXPECT_EQ(got[1], frame("0055" "05" "0C" + id + serial + "00000005"));
    EXPECT_EQ(got[2], frame("0755" "04" "08" + id + serial));
    // registers 0-2, 3-5 (the 32-bit register 3-4 starts the second frame), 6-7
    const std::string r012 = "0003" "0505" + hex16(model_number_base), r345 = "00000042" "0000";
    EXPECT_EQ(got[3], frame("0155" "07" "0D" "00" "0000" "0000" "0003" + r012) +
                          frame("0155" "07" "0D" "00" "0000" "0003" "0003" + r345) +
                          frame("0155" "07" "0B" "00" "0000" "0006" "0002" "00000000"));
    EXPECT_EQ(got[4], frame("0155" "07" "0D" "00" "0000" "0000" "0003" + r012) +
                          frame("0155" "07" "0D" "00" "0000" "0003" "0003" + r345) +
                          frame("01D503"));
    EXPECT_EQ(got[5], frame("01D503"));
    EXPECT_EQ(got[6], frame("0155" "07" "08" "00" "0000" "0000" "0000" "04"));
    EXPECT_EQ(got[7], frame("0055" "01" "08" + id + serial));  // another code: answered
    EXPECT_EQ(got[8], "1");
    EXPECT_GE(after, 0x4B000000);
    EXPECT_LE(after, 0x4B000002);
}

TEST_F(mdbd_console, hostile_input_gets_silence_or_an_exception_and_the_next_frame_is_answered) {
    static const std::vector<std::string> hostile = {
        ":010300000001FC\r\n",                       // bad LRC
        ":0103000000001\r\n",                         // odd number of hex digits
        ":01030000G001FB\r\n",                        // not a hex digit
        ":01\r\n",                                    // no room for an LRC
        ":" + std::string(520, '0') + "\r\n",         // over 505 characters
        std::string(700, 'A') + "\n",                 // input over 600 characters
        ":" + std::string(650, '0') + READ_ONE,       // a frame at the end of overlong input
        "\r\n\n",
    };
    static std::vector<std::string> got;
    static int status = -1, ended = -1;
    static std::string stopped;
    run([] {
        mdbd_start(std::string("\x2A\0\0\0", 4), "\x05", std::string(4, '\0'));
        for (const std::string &h : hostile) {
            send(h);
            got.push_back(ask(READ_ONE));
        }
        got.push_back(ask(frame("0110" "0011" "0010" "FF" "4B000000")));  // byte count past the data
        send(frame("0055" "08" "FF" "00000000"));  // a block write cut short: no answer
        got.push_back(ask(READ_ONE));
        // CAN inside a frame stops mdbd: it may end while this write is still in the kernel,
        // which then tells the writer that the pipe has no reader (PIPE, ignored here as the
        // relay ignores it)
        signal(SIG_PIPE, nullptr);
        const std::string can = ":0103\x18" "0000\r\n";
        write(to_mdbd, can.data(), (int)can.size());
        stopped = replies();
        ended = waitpid(mdbd_pid, &status, 0);
    });
    ASSERT_EQ(got.size(), hostile.size() + 2);
    for (size_t i = 0; i < hostile.size(); i++)
        EXPECT_EQ(got[i], THREE) << "after hostile input " << i;
    EXPECT_EQ(got[hostile.size()], frame("019003"));
    EXPECT_EQ(got[hostile.size() + 1], THREE) << "a broadcast: no answer, the next is answered";
    EXPECT_EQ(stopped, "Modbus running stopped\r\n");
    EXPECT_EQ(ended, mdbd_pid);
}

}  // namespace
}  // namespace korvex
