// console_test_util.cpp - the image on the board, the peer on its console line.
#include "console_test_util.h"
#include <fstream>
#include <sstream>
#include "board.h"
#include "kernel/image_config.h"
#include "kernel/process.h"
#include "kernel/startup.h"
#include "drivers/ramdisk/dev_ramdisk.h"
#include "fs/vfs.h"
#include "ulib/syscalls.h"
#include "rtos.h"
#include "serial.h"

namespace korvex {

// The prompt differs between the two images; console_command and console_after both wait for it,
// so a wrong prompt makes each wait run to its time limit.
const std::string CONSOLE_PROMPT = IMAGE_BOOT ? "mireth#3$ " : "mireth#4$ ";

std::string console_line;
std::vector<uint64_t> console_times;
int console_exit;

// The built-in volume's bytes that console_boot passes to dev_hda_image_set; run replaces them
// before each boot.
static std::string s_volume;
static std::string s_to_send;
static console_peer_fn *s_handler;
static void (*s_body)();

// serial_send returns how many bytes the line took; only those are erased, and the rest wait for
// the peer's next feed callback or the next console_send.
static void peer_feed(void *) {
    if (s_to_send.empty())
        return;
    int n = serial_send(serial_port::us0, (const uint8_t *)s_to_send.data(), (int)s_to_send.size(),
                        cpu_now_ns());
    s_to_send.erase(0, (size_t)n);
}

// The byte is stored before its time is appended, so console_times[i] is always the arrival of
// console_line[i]; the test's handler sees the byte only after both.
static void peer_receive(void *, uint8_t byte, uint64_t at_ns) {
    console_line += (char)byte;
    console_times.push_back(at_ns);
    if (s_handler)
        s_handler(byte, at_ns);
}

static const serial_peer s_peer{nullptr, 0, peer_receive, peer_feed, nullptr};

void console_peer(console_peer_fn *fn) { s_handler = fn; }

void console_send(const std::string &bytes) {
    s_to_send += bytes;
    peer_feed(nullptr);
}

bool console_sending() { return !s_to_send.empty(); }

// The limit is checked after each search, so a limit of 0 still searches once. With a limit of 25,
// searches happen at 0, 10, 20 and 30 ms, and npos comes after the fourth.
size_t console_wait(const std::string &text, size_t from, uint32_t limit_ms) {
    for (uint32_t waited = 0;; waited += 10) {
        size_t at = console_line.find(text, from);
        if (at != std::string::npos)
            return at + text.size();
        if (waited >= limit_ms)
            return std::string::npos;
        cyg_thread_delay(10);
    }
}

std::string console_command(const std::string &line, uint32_t limit_ms) {
    size_t from = console_line.size();
    console_send(line + "\r");
    // The search starts one line-length in, past the echo of the typed line. The result leaves out
    // the prompt itself.
    size_t end = console_wait(CONSOLE_PROMPT, from + line.size(), limit_ms);
    EXPECT_NE(end, std::string::npos) << "no prompt after " << line << ":\n" << console_text(from);
    // On a timeout, everything received since the command was typed is returned, with no prompt to
    // cut.
    if (end == std::string::npos)
        return console_line.substr(from);
    return console_line.substr(from, end - CONSOLE_PROMPT.size() - from);
}

std::string console_text(size_t from) {
    std::string out;
    // A from past the end yields an empty text rather than an out_of_range throw.
    const std::string raw = console_line.substr(std::min(from, console_line.size()));
    // Only a CR directly before an LF is dropped: "a\r\nb\r" becomes "a\nb\r".
    for (size_t i = 0; i < raw.size(); i++)
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n'))
            out += raw[i];
    return out;
}

std::string console_file(const char *path) {
    std::string bytes;
    int fd = open(path, OPEN_READ);
    if (fd < 0)
        return bytes;
    char chunk[512];
    for (int n; (n = read(fd, chunk, sizeof chunk)) > 0;)
        bytes.append(chunk, (size_t)n);
    close(fd);
    return bytes;
}

std::string console_state_read(const std::string &path, uint64_t offset, size_t count) {
    std::ifstream in(path, std::ios::binary);
    in.seekg((std::streamoff)offset);
    std::string bytes(count, '\0');
    in.read(&bytes[0], (std::streamsize)count);
    // A file shorter than offset plus count gives only the bytes it has; a missing file gives "".
    bytes.resize((size_t)in.gcount());
    return bytes;
}

static void console_boot() {
    // The peer is connected before kernel_start, so the first bytes of the boot are kept.
    serial_connect(serial_port::us0, &s_peer);
    kernel_program_table_use(IMAGE_BOOT ? &program_table_boot : &program_table_app);
    dev_hda_image_set((const uint8_t *)s_volume.data(), (uint32_t)s_volume.size());
    EXPECT_EQ(kernel_start(), 0);
}

static void console_record_exit(board_exit_reason reason) {
    // Stopping the CPU ends startup_run, whether or not the body has returned.
    console_exit = (int)reason;
    cpu_stop();
}

constexpr cyg_tick_count_t MGRD_START_MS = 6000;

static void console_after() {
    board_set_exit_hook(console_record_exit);
    // The prompt is searched for from the first byte, with the default limit of 120000 ms.
    if (console_wait(CONSOLE_PROMPT, 0) == std::string::npos) {
        ADD_FAILURE() << "no prompt:\n" << console_text();
        return;
    }
    // korvex-app's manager starts beside the shell (identification, display settings, its first
    // screen, its setup files): the body begins once that is over.
    if (!IMAGE_BOOT)
        cyg_thread_delay(MGRD_START_MS);
    // The shell tells of the start-up script's jobs that have ended at its next line: an empty
    // line first keeps that out of the body's first answer.
    console_command("");
    s_body();
}

// The EEPROM as the updater leaves it: the /etc volume (holding "/etc/.no_mdbfsd", so that the
// console stays the shell) below the boot-mode word, blank above.
static void console_factory_eeprom(const std::string &dir) {
    std::ifstream in(KORVEX_ETC_IMAGE, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string bytes = s.str();
    ASSERT_FALSE(bytes.empty()) << KORVEX_ETC_IMAGE;
    // The volume image is padded with 0xFF up to the EEPROM's size.
    bytes.resize(STATE_EEPROM_SIZE, '\xFF');
    std::ofstream out(dir + "/" + STATE_EEPROM, std::ios::binary);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

void console_fixture::run(void (*body)()) {
    // These globals outlive a run, so each run starts them empty.
    console_line.clear();
    console_times.clear();
    console_exit = 0;
    s_to_send.clear();
    s_handler = nullptr;
    s_body = body;
    s_volume = startup_volume(IMAGE_BOOT ? "boot" : "app");
    if (factory_etc) {
        ASSERT_NO_FATAL_FAILURE(console_factory_eeprom(board.dir));
    }
    startup_run(&board, console_boot, console_after);
}

void console_fixture::TearDown() {
    // Undoes what run and console_after attached, leaving the serial port, disk image, program
    // table and exit hook unset.
    serial_connect(serial_port::us0, nullptr);
    dev_hda_image_set(nullptr, 0);
    kernel_program_table_use(nullptr);
    board_set_exit_hook(nullptr);
}

}  // namespace korvex
