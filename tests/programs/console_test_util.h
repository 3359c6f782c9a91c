// console_test_util.h - a firmware image's shell on the whole board in virtual time, as a
// terminal on its console line meets it.
//
// console_run(image, body) attaches every board model on a temporary state folder (the EEPROM
// formatted for /etc as the factory leaves it, unless told otherwise), boots the image's own
// program table and built-in volume as the kernel does, waits for the shell's prompt and runs
// body as a task of lower priority than every program; the run ends when body returns or the
// image ends (restart, power-off: console_exit says which). A peer on USART0 follows the line's
// rate, as the console adapter does: it keeps every byte the instrument sends with its arrival
// time, and sends what console_send gives it back to back, as fast as the line takes it. A test
// may put its own handler on the peer (a scripted XMODEM sender) with console_peer.
//
// Each test needs a host process of its own (CTest runs them so): the drivers' records outlive
// a run of the emulated CPU inside one host process.
#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>
#include "board_link.h"
#include "startup_test_util.h"

namespace korvex {

// The console shell's prompt: initd 1, memd 2 (korvex-app only), the body's task, the shell.
extern const std::string CONSOLE_PROMPT;

extern std::string console_line;              // every byte the instrument sent
extern std::vector<uint64_t> console_times;   // the arrival of each, ns of the CPU clock
extern int console_exit;                      // the board_exit_reason that ended the run, 0 none

struct console_fixture : ::testing::Test {
    startup_board board;
    bool factory_etc = true;  // the EEPROM holds the factory's /etc volume
    void TearDown() override;
    // Boots and runs body; see above.
    void run(void (*body)());
    std::string state(const char *name) const { return board.dir + "/" + name; }
};

// A handler for each byte the instrument sends (after it is kept): nullptr for none.
typedef void console_peer_fn(uint8_t byte, uint64_t at_ns);
void console_peer(console_peer_fn *fn);
// Puts bytes on the line, behind those still waiting (from any context of the CPU thread).
void console_send(const std::string &bytes);
bool console_sending();  // bytes still wait to go

// From the body: waits (in steps of 10 ms, at most limit_ms of virtual time) until the line
// has carried text after byte `from`. The position just past it, or npos.
size_t console_wait(const std::string &text, size_t from, uint32_t limit_ms = 120000);
// Types line and Enter, waits for the next prompt; what came in between (the echo, the
// answer). Fails the test when no prompt comes.
std::string console_command(const std::string &line, uint32_t limit_ms = 120000);
// The line's text from byte `from`, each CR LF made a line feed.
std::string console_text(size_t from = 0);

// A file's bytes through the VFS, from the body ("" when it does not open).
std::string console_file(const char *path);

// Files of the state folder, read and written from the host.
std::string console_state_read(const std::string &path, uint64_t offset, size_t count);

}  // namespace korvex
