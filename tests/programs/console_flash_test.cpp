// The flash partition program on korvex-app's console: erasing a partition, the image of the
// boot firmware's lboot steps (a fifo between xmodem and boot -w) sealed with its trailer, the
// read-back check, and the restart by the boot mailbox. The trailer is read from the state
// folder's flash file and checked with a CRC of the test's own.
#include <algorithm>
#include <string>
#include <vector>
#include "console_test_util.h"
#include "bus.h"
#include "drivers/cpu/dev_cpu.h"
#include "fs/vfs.h"
#include "programs/xmodem/xmodem.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

constexpr uint64_t HDC_OFFSET = 0x500000, HDC_SIZE = 27u << 20;  // in flash0.bin

// CRC-16/MODBUS, bit by bit.
uint16_t modbus_crc(const std::string &bytes) {
    uint16_t crc = 0xFFFF;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int i = 0; i < 8; i++)
            crc = crc & 1 ? (uint16_t)(crc >> 1 ^ 0xA001) : (uint16_t)(crc >> 1);
    }
    return crc;
}

uint32_t le(const std::string &b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; i--)
        v = v << 8 | (uint8_t)b[at + (size_t)i];
    return v;
}

// Flash bytes from the chip file, which holds them inverted.
std::string flash_bytes(const std::string &chip, uint64_t offset, size_t count) {
    std::string b = console_state_read(chip, offset, count);
    b.resize(count, '\0');
    for (char &c : b)
        c = (char)~c;
    return b;
}

std::string pattern(size_t n, int seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++)
        s[i] = (char)(uint8_t)(i * 13 + seed + i / 509);
    return s;
}

void put(const char *path, const std::string &bytes) {
    int fd = open(path, OPEN_READ | OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC);
    if (!bytes.empty())
        write(fd, bytes.data(), (int)bytes.size());
    close(fd);
}

struct flash_console : console_fixture {};

TEST_F(flash_console, erase_prints_the_size_and_ok_and_devices_without_a_size_say_so) {
    static std::vector<std::string> out;
    static std::string erased;
    run([] {
        put("/etc/img", pattern(300, 1));
        console_command("boot -w /dev/hd/hdc < /etc/img");
        for (const char *line : {"boot -e /dev/hd/hdc", "boot -e /dev/hd/hde", "boot -e /dev/nosuch",
                                 "boot -a", "boot -e -v", "boot -w -f -a", "boot -w /dev/hd/hdc < /dev/gpio"})
            out.push_back(console_command(line));
        erased = console_file("/dev/hd/hdc").substr(0, 300);
    });
    EXPECT_EQ(out[0], "boot -e /dev/hd/hdc\r\nerase device /dev/hd/hdc 28311552 bytes ....\r\nok\r\n");
    EXPECT_EQ(out[1], "boot -e /dev/hd/hde\r\nerror: cannot get size of device\r\n");
    EXPECT_EQ(out[2], "boot -e /dev/nosuch\r\nerror: cannot open device:/dev/nosuch\r\n");
    for (int i : {3, 4, 5})
        EXPECT_EQ(out[(size_t)i].substr(out[(size_t)i].find('\n') + 1), "error: //not enough parameter\r\n");
    // standard input that cannot be read (the gpio device, whose reads fail): nothing written, a failure status
    EXPECT_EQ(out[6].substr(0, out[6].find("error: [")), "boot -w /dev/hd/hdc < /dev/gpio\r\n");
    EXPECT_NE(out[6].find("done(255)"), std::string::npos) << out[6];
    EXPECT_EQ(erased, std::string(300, '\xFF'));
}

// The lboot steps: xmodem receives into a fifo, boot -w copies it into the partition behind
// it and seals it once the fifo ends.
std::string s_image;
std::vector<std::string> s_plan;
size_t s_next, s_armed;

void sender(uint8_t byte, uint64_t) {
    if (console_line.size() > s_armed &&
        (byte == XMODEM_CRC_ASK || byte == XMODEM_ACK) && s_next < s_plan.size())
        console_send(s_plan[s_next++]);
}

std::string packet(uint8_t block, const std::string &data) {
    uint16_t c = xmodem_crc_update((const uint8_t *)data.data(), (int)data.size());
    return std::string(1, (char)XMODEM_STX) + (char)block + (char)(uint8_t)~block + data +
           (char)(c >> 8) + (char)c;
}

TEST_F(flash_console, the_lboot_steps_seal_the_received_image_with_its_trailer) {
    static std::string report, erase;
    run([] {
        erase = console_command("boot -e /dev/hd/hdc");
        console_command("mkfifo /xm");
        console_command("boot -w -f /dev/hd/hdc < /xm &");
        s_image = pattern(2 * 1024 + 700, 2);
        std::string filled = s_image + std::string(3 * 1024 - s_image.size(), (char)XMODEM_FILL);
        s_image = filled;
        s_plan = {packet(1, filled.substr(0, 1024)), packet(2, filled.substr(1024, 1024)),
                  packet(3, filled.substr(2048)), std::string(1, (char)XMODEM_EOT)};
        s_next = 0;
        s_armed = console_line.size() + 20;
        console_peer(sender);
        size_t from = console_line.size();
        console_send("xmodem -r -k /xm\r");
        console_wait(CONSOLE_PROMPT, from, 60000);
        console_peer(nullptr);
        console_wait(" ok\r\n", from, 10000);
        report = console_command("pwd");
    });
    std::string chip = state(STATE_FLASH0);
    std::string trailer = flash_bytes(chip, HDC_OFFSET + HDC_SIZE - 12, 12);
    EXPECT_EQ(le(trailer, 0, 4), 0u);
    EXPECT_EQ(le(trailer, 4, 4), 3072u) << "the size counts the fill: a multiple of 128";
    EXPECT_EQ(le(trailer, 8, 2), modbus_crc(s_image));
    EXPECT_EQ(le(trailer, 10, 2), 0xABCDu);
    EXPECT_TRUE(flash_bytes(chip, HDC_OFFSET, s_image.size()) == s_image) << "the image in flash";
    EXPECT_NE(console_text().find("\n check crc ... ok\n"), std::string::npos) << console_text();
    EXPECT_EQ(report.find("error"), std::string::npos) << report;
}

// The partition's last 12 bytes, read through the device.
std::string trailer_now() {
    std::string t(12, '\0');
    int fd = open("/dev/hd/hdc", OPEN_READ);
    lseek(fd, -12, 2);
    t.resize((size_t)std::max(0, read(fd, &t[0], 12)));
    close(fd);
    return t;
}

// The start offset; a partition that was not erased (the copy does not read back: no trailer,
// status -1); an empty image; a trailer area that was not erased (the trailer does not write:
// status -1).
TEST_F(flash_console, offsets_corrupted_copies_empty_images_and_an_unerased_trailer) {
    static std::vector<std::string> out, trailers;
    run([] {
        put("/etc/img3", pattern(500, 3));
        put("/etc/img4", pattern(500, 4));
        put("/etc/none", "");
        console_command("boot -e /dev/hd/hdc");
        for (const char *line : {"boot -w -f -a 0x100 /dev/hd/hdc < /etc/img3", "boot -w -f -a 0x100 /dev/hd/hdc < /etc/img4"}) {
            out.push_back(console_command(line));
            trailers.push_back(trailer_now());
        }
        console_command("boot -e /dev/hd/hdc");
        for (const char *line : {"boot -w -a 100 /dev/hd/hdc < /etc/none", "boot -w /dev/hd/hdc < /etc/img4"}) {
            out.push_back(console_command(line));
            trailers.push_back(trailer_now());
        }
    });
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], "boot -w -f -a 0x100 /dev/hd/hdc < /etc/img3\r\n\r\n check crc ... ok\r\n");
    EXPECT_EQ(le(trailers[0], 0, 4), 0x100u);
    EXPECT_EQ(le(trailers[0], 4, 4), 500u);
    EXPECT_EQ(le(trailers[0], 8, 2), modbus_crc(pattern(500, 3)));
    EXPECT_EQ(le(trailers[0], 10, 2), 0xABCDu);

    EXPECT_NE(out[1].find("\r\n check crc ...error: corrupted\r\n"), std::string::npos) << out[1];
    EXPECT_NE(out[1].find("done(255)"), std::string::npos) << out[1];
    EXPECT_EQ(trailers[1], trailers[0]) << "no trailer after a corrupted copy";

    EXPECT_EQ(out[2], "boot -w -a 100 /dev/hd/hdc < /etc/none\r\n\r\n check crc ... ok\r\n");
    EXPECT_EQ(le(trailers[2], 0, 4), 0u) << "-a 100 has no 0x: offset 0";
    EXPECT_EQ(le(trailers[2], 4, 4), 0u);
    EXPECT_EQ(le(trailers[2], 8, 2), 0xFFFFu);
    EXPECT_EQ(le(trailers[2], 10, 2), 0xDCBAu) << "without -f";

    EXPECT_NE(out[3].find(" ok\r\nerror: cannot write trailer\r\n"), std::string::npos) << out[3];
    EXPECT_NE(out[3].find("done(255)"), std::string::npos) << out[3];
}

TEST_F(flash_console, restart_leaves_the_partition_address_in_the_mailbox_and_resets) {
    static std::string out, quiet;
    static uint32_t marker_after_refusals;
    run([] {
        out = console_command("boot -r -v 1 /dev/hd/sd0");
        quiet = console_command("boot -r /dev/hd/sd0");
        marker_after_refusals = hw_read32(CPU_MAILBOX);
        console_send("boot -r /dev/hd/hdb\r");
        console_wait("never", 0, 10000);
    });
    // a card has a size but no flash address: the mailbox stays as it was
    EXPECT_EQ(out.substr(0, out.find("error: [")), "boot -r -v 1 /dev/hd/sd0\r\nerror: invalid boot device\r\n");
    EXPECT_NE(out.find("done(255)"), std::string::npos) << out;
    EXPECT_EQ(quiet.find("error: invalid"), std::string::npos) << quiet;
    EXPECT_NE(quiet.find("done(255)"), std::string::npos) << quiet;
    EXPECT_NE(marker_after_refusals, CPU_MAILBOX_MARKER) << "the mailbox untouched";
    EXPECT_EQ(console_exit, (int)board_exit_reason::restart);
    std::string box = console_state_read(state(STATE_MAILBOX), 0, 8);
    ASSERT_EQ(box.size(), 8u);
    EXPECT_EQ(le(box, 0, 4), 0xAABBCCDDu);
    EXPECT_EQ(le(box, 4, 4), 0x10100000u);
}

}  // namespace
}  // namespace korvex
