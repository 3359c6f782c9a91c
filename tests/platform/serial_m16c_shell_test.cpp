// The measurement co-processor's production mode on its line: how it is reached (the mode line,
// or the production request through the measurement firmware), its shell's dialogue, the session
// the updater runs to rebuild the co-processor's configuration volume, mounts that fail, and the
// volumes kept in the state folder; and a co-processor whose flash holds no firmware.
#include <cstring>
#include "coproc.h"
#include "m16c_store.h"
#include "serial_m16c_port.h"

using m16c_shell = board_fixture;
using namespace m16c_test;

namespace {

const std::string PROMPT = "mireth#1$ ";

// A command line typed and its answer: the echo, CR LF, the output and the prompt.
std::string command(m16c_port &m, const std::string &line) { return m.talk(line + "\r", 30); }

// The exact answer a command must produce: the echo, CR LF, any output and the prompt; an empty
// output leaves only the echo, CR LF and the prompt, as in "cd /mnt\r\nmireth#1$ ".
std::string answer_of(const std::string &line, const std::string &output) {
    return line + "\r\n" + output + PROMPT;
}

// The link's frame {u16 length, u16 address, data, 0, CRC-16/MODBUS low byte} in SLIP (no byte
// of these frames needs escaping).
std::string link_frame(uint16_t address, const std::string &data) {
    // The length goes in one byte with a zero high byte, so the data must stay under 256 bytes;
    // the address goes low byte first. For address 0x0100 and "x\0" the header is 02 00 00 01.
    std::string f{(char)data.size(), 0, (char)(address & 0xFF), (char)(address >> 8)};
    f += data;
    // CRC-16/MODBUS over header and data: start 0xFFFF, each bit shifted out low first and folded
    // with the reflected polynomial 0xA001.
    uint16_t crc = 0xFFFF;
    for (unsigned char c : f) {
        crc ^= c;
        for (int i = 0; i < 8; i++)
            crc = crc & 1 ? (uint16_t)((crc >> 1) ^ 0xA001) : (uint16_t)(crc >> 1);
    }
    // The zero byte comes after the sum, so it is not covered by it, and only the CRC's low byte
    // is sent.
    f += '\0';
    f += (char)(crc & 0xFF);
    return "\xC0" + f + "\xC0";
}

// The first file slot on the volume with this name; nullptr when the volume is absent or no slot
// of the M16C_FILES_MAX matches.
const m16c_file *file_on(int volume, const char *name) {
    const m16c_volume *v = m16c_files_volume(volume);
    for (int i = 0; v && i < M16C_FILES_MAX; i++)
        if (!strcmp(v->files[i].name, name))
            return &v->files[i];
    return nullptr;
}

}  // namespace

// The boot line high and the mode line high bring up the production shell.
TEST_F(m16c_shell, the_mode_line_starts_the_shell_at_9600_with_the_dialogue_of_the_console) {
    std::string first, edited, too_long, unknown;
    run([&] {
        m16c_port m;
        m.reset(false, true, SHELL_RATE);
        EXPECT_TRUE(m16c_get_state().inside == m16c_inside::production);
        first = m.talk("\r");
        // Backspace and DEL each remove one character, echoed as "\b \b": "lx", remove x, "s",
        // remove s, "s /" leaves "ls /".
        edited = m.talk("lx\bs\x7f" "s /\r", 30);
        // 63 characters and a 64th: the shell refuses the line at the 64th character, with no CR
        // sent, though its message names 60.
        std::string line(63, 'a');
        too_long = m.talk(line + "b", 30);
        unknown = command(m, "nosuch");
    });
    EXPECT_EQ(first, "\r\n" + PROMPT);
    EXPECT_EQ(edited, "lx\b \bs\b \bs /\r\nls /\r\netc  mnt  \r\ntotal 2\r\n" + PROMPT);
    EXPECT_EQ(too_long, std::string(64, 'a').replace(63, 1, "b") +
                            "\r\nerror: command line is too long (60 char max).\r\n" + PROMPT);
    // An unknown command shows only in the status line, done(2).
    EXPECT_EQ(unknown, answer_of("nosuch", "error: [2] done(2)\r\n"));
}

// The co-processor's configuration volume made again, as the updater's restore does it.
TEST_F(m16c_shell, the_updaters_session_rebuilds_etc_with_the_adjustment_file_from_hdc) {
    // Each step's answer is matched exactly, in order, in one shell session, so each command sees
    // what the ones before it left.
    struct step {
        const char *line;
        const char *output;
    } steps[] = {
        {"umount /etc", ""},
        {"mount -t ufs /dev/hd/hdb /etc", ""},
        {"umount /etc", ""},
        {"mkfs -t ufs -n 120 -b 1000 -d /dev/hd/hdb", ""},
        {"mount -t ufs /dev/hd/hdb /etc", ""},
        {"mount -t ufs /dev/hd/hdc /mnt", ""},
        {"rm /etc/.adjust", "error: [2] done(255)\r\n"},
        {"cd /mnt", ""},
        {"ls -al", "drwxrwxrwx      0  Jan 01 00:00 .  \r\n"
                   "drwxrwxrwx      0  Jan 01 00:00 ..  \r\n"
                   "-rwxrwxrwx    156  Jan 01 00:00 .adjust  \r\n\r\ntotal 3\r\n"},
        {"cp /mnt/.adjust /etc", ""},
        {"rm /etc/.oldadj", "error: [2] done(255)\r\n"},
        {"cd /etc", ""},
        {"cp /etc/.adjust /etc/.oldadj", ""},
        {"ls", "\r\ntotal 0\r\n"},
        {"ls -a /etc", "ls /etc\r\n.  ..  .adjust  .oldadj  \r\n\r\ntotal 4\r\n"},
        {"umount /mnt", ""},
        {"ls /mnt", "ls /mnt\r\n\r\ntotal 0\r\n"},
    };
    // The shell is woken by a CR first, so every step's answer starts with its own echo.
    run([&] {
        m16c_port m;
        m.reset(false, true, SHELL_RATE);
        m.talk("\r");
        for (auto &s : steps)
            EXPECT_EQ(command(m, s.line), answer_of(s.line, s.output)) << s.line;
    });
    // Powering on again reloads the volumes from the state folder, so what follows reads what was
    // kept, not what the session held.
    power_on();  // the volumes are kept in the state folder
    const m16c_volume *hdb = m16c_files_volume(0);
    ASSERT_TRUE(hdb && hdb->formatted);
    // Nodes and blocks packed into one number: -n 120 and -b 1000 give 120 * 10000 + 1000 =
    // 1201000.
    EXPECT_EQ(hdb->nodes * 10000 + hdb->blocks, 1201000u);
    const m16c_file *adjust = file_on(0, ".adjust"), *old = file_on(0, ".oldadj"),
                    *source = file_on(1, ".adjust");
    // Both the copy and its backup must match the .adjust the session read from /mnt byte for
    // byte.
    ASSERT_TRUE(adjust && old && source);
    EXPECT_EQ(adjust->size, (uint32_t)M16C_ADJUST_SIZE);
    EXPECT_EQ(memcmp(adjust->data, source->data, M16C_ADJUST_SIZE), 0);
    EXPECT_EQ(memcmp(old->data, source->data, M16C_ADJUST_SIZE), 0);
}

// The cases run in order in one session, so later ones rest on earlier ones: /mnt has nothing
// mounted when umount runs, and the zero-sized format of hdc is what makes the last mount fail.
TEST_F(m16c_shell, a_mount_that_cannot_be_made_says_so_and_other_failures_show_in_the_status) {
    struct {
        const char *line;
        const char *output;
    } cases[] = {
        {"mount -t ufs /dev/hd/hdb /etc", "error:mount /dev/hd/hdb on /etc failed!\r\n"
                                          "error: [2] done(255)\r\n"},  // already mounted
        {"mount -t ufs /dev/hd/hdb /mnt", "error:mount /dev/hd/hdb on /mnt failed!\r\n"
                                          "error: [2] done(255)\r\n"},  // mounted on /etc
        {"mount -t ufs /dev/hd/hdx /mnt", "error:mount /dev/hd/hdx on /mnt failed!\r\n"
                                          "error: [2] done(255)\r\n"},
        {"mount -t ufs /dev/hd/hdc /usr", "error:mount /dev/hd/hdc on /usr failed!\r\n"
                                          "error: [2] done(255)\r\n"},
        {"mount -t msdos /dev/hd/hdc /mnt", "error:mount /dev/hd/hdc on /mnt failed!\r\n"
                                            "error: [2] done(255)\r\n"},
        {"mount -t kofs /dev/hd/hdc /mnt", "error: [2] done(255)\r\n"},
        {"mount -t ufs /dev/hd/hdc", "error: [2] done(255)\r\n"},
        {"umount /mnt", "error: [2] done(255)\r\n"},
        {"mkfs -t ufs -n 10 -b 10 -d /dev/hd/hdb", ""},  // mounted: the format fails, silently
        {"ls -a /etc", "ls /etc\r\n.  ..  .adjust  .oldadj  \r\n\r\ntotal 4\r\n"},
        {"cp /etc/.adjust /etc/.adjust", "error: [2] done(255)\r\n"},
        {"cp /etc/nosuch /etc/x", "error: [2] done(255)\r\n"},
        // a format that fails leaves hdc without a volume: its mount fails
        {"mkfs -t ufs -n 0 -b 0 -d /dev/hd/hdc", ""},
        {"mount -t ufs /dev/hd/hdc /mnt", "error:mount /dev/hd/hdc on /mnt failed!\r\n"
                                          "error: [2] done(255)\r\n"},
    };
    run([&] {
        m16c_port m;
        m.reset(false, true, SHELL_RATE);
        m.talk("\r");
        for (auto &c : cases)
            EXPECT_EQ(command(m, c.line), answer_of(c.line, c.output)) << c.line;
    });
}

// A link frame to 0x0100 asks for production mode; the next start, with the mode line low, opens
// the shell, and the start after that runs the firmware again.
TEST_F(m16c_shell, the_production_request_makes_the_next_start_only_a_production_start) {
    std::string reply;
    m16c_inside after_request = m16c_inside::none, after_next = m16c_inside::none;
    std::string prompt;
    run([&] {
        m16c_port m;
        m.reset(false, false, M16C_LINK_RATE);
        EXPECT_TRUE(m16c_get_state().inside == m16c_inside::engine);
        // The request goes in at the link's rate while the firmware runs.
        reply = m.talk(link_frame(0x0100, std::string("x\0", 2)));
        // The mode line is low here, so only the request can have brought up the shell.
        m.reset(false, false, SHELL_RATE);
        after_request = m16c_get_state().inside;
        prompt = m.talk("\r");
        m.reset(false, false, M16C_LINK_RATE);
        after_next = m16c_get_state().inside;
    });
    // one frame of one byte: the status block, idle
    EXPECT_EQ(reply, link_frame(0x1100, std::string(1, '\0')));
    EXPECT_TRUE(after_request == m16c_inside::production);
    EXPECT_EQ(prompt, "\r\n" + PROMPT);
    EXPECT_TRUE(after_next == m16c_inside::engine) << "the request is used up";
}

TEST_F(m16c_shell, a_co_processor_whose_flash_holds_no_firmware_neither_signals_nor_answers) {
    // Every block erased before the co-processor starts, leaving no firmware to run.
    for (int b = 0; b < M16C_BLOCKS; b++)
        m16c_flash_erase(b);
    int edges = 0;
    std::string answer;
    run([&] {
        // Counts rising edges on PB30: each call adds its level, 1 or 0, to the counter.
        pio_watch(PIO_B, 30, [](void *ctx, int, int, bool level) { *(int *)ctx += level; },
                  &edges);
        m16c_port m;
        m.reset(false, true, SHELL_RATE);
        answer = m.talk("\r");
        // Both ways in are tried, the shell at 9600 and a link frame at the link's rate; neither
        // may produce a byte.
        m.reset(false, false, M16C_LINK_RATE);
        answer += m.talk(link_frame(0x0100, std::string("\x0a\x01", 2)));
    });
    EXPECT_FALSE(m16c_get_state().running);
    EXPECT_EQ(edges, 0) << "no ready edge";
    EXPECT_EQ(answer, "");
}
