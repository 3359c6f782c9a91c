// m16c_boot.cpp - the measurement co-processor's resident bootloader, which starts instead of
// its firmware when the boot line is low at reset: a text menu at 115200 bit/s on the
// co-processor's line, as the instrument's relay (m16lsh -r -f -p) reaches it.
//
// The menu answers one character at a time, each choice echoed:
//     CR          the menu and the prompt "BL#2> "
//     8 d o       erases block d (0 to 9), then "Ok": "Erasing sector d... Ok"
//     1           the blank check, one line a block: "Block d: Ok" (blank) or "Block d: Er"
//     4 o         "Start", then an XMODEM receiver (128-byte blocks, 8-bit sums) takes an
//                 S-record image; after EOT (answered ACK) the image is programmed into the
//                 program area: "OK", or "FAILED: ..." and nothing programmed
//     9           leaves: the firmware starts, and the board restarts the instrument
// The texts that answer 8 and its block digit hold no letter k, whose coming marks the end of
// an erase for the updater. The receiver asks for the transfer with NAK at once and after
// every 10 s of silence; within a block a pause of 1 s drops the block with NAK; a block out of
// sequence or a CAN ends the transfer, and so do ten NAKs in a row without a good block.
#include <cstdio>
#include <cstring>
#include "board.h"
#include "coproc.h"
#include "m16c_store.h"

constexpr uint32_t M16C_BOOT_RATE = 115200;
constexpr char BOOT_MENU[] = "\r\nM16C resident bootloader\r\n 1 blank check\r\n 4 download"
                             "\r\n 8 erase\r\n 9 run\r\nBL#2> ";
constexpr uint8_t XM_SOH = 0x01, XM_EOT = 0x04, XM_ACK = 0x06, XM_NAK = 0x15, XM_CAN = 0x18;
constexpr int XM_FRAME = 132;     // SOH, number, complement, 128 data bytes, sum
constexpr int XM_DATA = 128;
constexpr int XM_TRIES = 10;
constexpr uint64_t MS = 1000000;
constexpr uint64_t XM_SILENCE_NS = 10000 * MS, XM_GAP_NS = 1000 * MS;
constexpr uint64_t ERASE_PROGRAM_NS = 300 * MS, ERASE_DATA_NS = 100 * MS;
constexpr uint64_t PROGRAM_NS = 200 * MS, LEAVE_NS = 10 * MS;
constexpr uint32_t M16C_IMAGE_MAX = 4u << 20;  // bytes of S-record text a download holds

enum class boot_state { menu, erase_which, erase_confirm, erasing, download_confirm, receiving,
                        programming, leaving };

static struct {
    bool running;
    boot_state state;
    int block;
    // the download
    uint8_t frame[XM_FRAME];
    int got;               // bytes of the frame so far; 0: waiting for SOH or EOT
    uint8_t expected;      // the next block's number
    bool started;          // a first block came
    int tries;             // NAKs sent since the last good block
    uint32_t length;       // bytes of image text received
    model_timer timer;     // the step the state waits for
} s_bl;

static char s_image[M16C_IMAGE_MAX];
static uint8_t s_staged[M16C_PROGRAM_SIZE], s_written[M16C_PROGRAM_SIZE / 8];

static void boot_say(const char *text) {
    m16c_send((const uint8_t *)text, (int)strlen(text), cpu_now_ns());
}

static void boot_byte(uint8_t b) { m16c_send(&b, 1, cpu_now_ns()); }

static void boot_after(uint64_t ns) { model_timer_at(&s_bl.timer, cpu_now_ns() + ns); }

static void boot_menu_state() {
    s_bl.state = boot_state::menu;
    model_timer_stop(&s_bl.timer);
}

// ---------------------------------------------------------------- the menu
static void boot_blank_check() {
    boot_say("1\r\n");
    for (int b = 0; b < M16C_BLOCKS; b++) {
        char line[32];
        snprintf(line, sizeof line, "Block %d: %s\r\n", b, m16c_flash_is_blank(b) ? "Ok" : "Er");
        boot_say(line);
    }
}

static void boot_choice(uint8_t c) {
    switch (c) {
    case '\r': boot_say(BOOT_MENU); return;
    case '1': boot_blank_check(); return;
    case '4':
        boot_say("4\r\nDownload an S-record image (o/n) ? ");
        s_bl.state = boot_state::download_confirm;
        return;
    case '8':
        boot_say("8\r\nErase sector (0-9) ? ");
        s_bl.state = boot_state::erase_which;
        return;
    case '9':
        boot_say("9\r\nRun\r\n");
        s_bl.state = boot_state::leaving;
        boot_after(LEAVE_NS);
        return;
    default: return;  // LF and any other byte: nothing
    }
}

static void boot_erase_which(uint8_t c) {
    if (c < '0' || c >= '0' + M16C_BLOCKS) {
        boot_say("\r\nNo such sector\r\nBL#2> ");
        boot_menu_state();
        return;
    }
    s_bl.block = c - '0';
    char text[64];
    snprintf(text, sizeof text, "%c\r\nConfirm the erase of sector %d (o/n) ? ", c, s_bl.block);
    boot_say(text);
    s_bl.state = boot_state::erase_confirm;
}

static void boot_erase_confirm(uint8_t c) {
    if (c != 'o') {
        boot_say("\r\nCancelled\r\nBL#2> ");
        boot_menu_state();
        return;
    }
    char text[48];
    snprintf(text, sizeof text, "o\r\nErasing sector %d... ", s_bl.block);
    boot_say(text);
    s_bl.state = boot_state::erasing;
    boot_after(s_bl.block < 8 ? ERASE_PROGRAM_NS : ERASE_DATA_NS);
}

// ---------------------------------------------------------------- the download
static void boot_download_start() {
    boot_say("o\r\nStart\r\n");
    s_bl.state = boot_state::receiving;
    s_bl.got = 0;
    s_bl.expected = 1;
    s_bl.started = false;
    s_bl.tries = 1;
    s_bl.length = 0;
    boot_byte(XM_NAK);
    boot_after(XM_SILENCE_NS);
}

static void boot_download_failed(const char *why) {
    char text[96];
    snprintf(text, sizeof text, "\r\nFAILED: %s\r\n", why);
    boot_say(text);
    boot_menu_state();
}

static void boot_cancel(const char *why) {
    boot_byte(XM_CAN);
    boot_byte(XM_CAN);
    boot_download_failed(why);
}

// A whole frame: its data taken, a repeat of the last one acknowledged again, a damaged one
// asked for again.
static void boot_frame() {
    const uint8_t *f = s_bl.frame;
    uint8_t sum = 0;
    for (int i = 3; i < 3 + XM_DATA; i++)
        sum = (uint8_t)(sum + f[i]);
    s_bl.got = 0;
    if ((uint8_t)(f[1] ^ f[2]) != 0xFF || sum != f[XM_FRAME - 1]) {
        boot_byte(XM_NAK);
        return;
    }
    if (f[1] == (uint8_t)(s_bl.expected - 1) && s_bl.started) {
        boot_byte(XM_ACK);
        return;
    }
    if (f[1] != s_bl.expected) {
        boot_cancel("block out of sequence");
        return;
    }
    if (s_bl.length + XM_DATA > M16C_IMAGE_MAX) {
        boot_cancel("the image is too large");
        return;
    }
    memcpy(s_image + s_bl.length, f + 3, XM_DATA);
    s_bl.length += XM_DATA;
    s_bl.expected++;
    s_bl.started = true;
    s_bl.tries = 0;
    boot_byte(XM_ACK);
}

static void boot_receive(uint8_t c) {
    if (s_bl.got == 0) {
        if (c == XM_EOT) {
            boot_byte(XM_ACK);
            s_bl.state = boot_state::programming;
            boot_after(PROGRAM_NS);
        } else if (c == XM_CAN) {
            boot_download_failed("the transfer was cancelled");
        } else if (c == XM_SOH) {
            s_bl.frame[s_bl.got++] = c;
            boot_after(XM_GAP_NS);
        }
        return;  // anything else between blocks: line noise
    }
    s_bl.frame[s_bl.got++] = c;
    if (s_bl.got < XM_FRAME) {
        boot_after(XM_GAP_NS);
        return;
    }
    boot_after(XM_SILENCE_NS);
    boot_frame();
}

// The image received: read, checked against the flash and programmed.
static void boot_program() {
    char why[64];
    uint32_t at = 0;
    if (m16c_srec_read(s_image, s_bl.length, s_staged, s_written, why) < 0) {
        boot_download_failed(why);
        return;
    }
    if (m16c_flash_program(s_staged, s_written, &at) < 0) {
        snprintf(why, sizeof why, "sector not erased at 0x%05X", (unsigned)at);
        boot_download_failed(why);
        return;
    }
    boot_say("\r\nOK\r\n");
    boot_menu_state();
}

// ---------------------------------------------------------------- the peer
static void boot_due() {
    switch (s_bl.state) {
    case boot_state::erasing:
        m16c_flash_erase(s_bl.block);
        boot_say("Ok\r\n");
        boot_menu_state();
        return;
    case boot_state::receiving:
        // a block stopped half-way, or 10 s without one: asked for again, ten times
        s_bl.got = 0;
        if (s_bl.tries == XM_TRIES) {
            boot_download_failed(s_bl.started ? "the transfer stopped" : "no transfer came");
            return;
        }
        s_bl.tries++;
        boot_byte(XM_NAK);
        boot_after(XM_SILENCE_NS);
        return;
    case boot_state::programming: boot_program(); return;
    case boot_state::leaving:
        s_bl.running = false;
        m16c_start_firmware();
        board_external_reset();
        return;
    default: return;
    }
}

static void boot_input(uint8_t c) {
    switch (s_bl.state) {
    case boot_state::menu: boot_choice(c); return;
    case boot_state::erase_which: boot_erase_which(c); return;
    case boot_state::erase_confirm: boot_erase_confirm(c); return;
    case boot_state::download_confirm:
        if (c == 'o') {
            boot_download_start();
        } else {
            boot_say("\r\nCancelled\r\nBL#2> ");
            boot_menu_state();
        }
        return;
    case boot_state::receiving: boot_receive(c); return;
    default: return;  // busy erasing, programming or leaving
    }
}

static uint32_t boot_start(void *, bool, bool) {
    model_timer keep = s_bl.timer;
    s_bl = {};
    s_bl.timer = keep;
    s_bl.running = true;
    return M16C_BOOT_RATE;  // quiet until the first choice: a CR shows the menu
}

static void boot_stop(void *) {
    s_bl.running = false;
    model_timer_stop(&s_bl.timer);
}

static void boot_receive_byte(void *, uint8_t byte, uint64_t) {
    if (s_bl.running)
        boot_input(byte);
}

void m16c_boot_attach() {
    model_timer keep = s_bl.timer;  // its alarm may be linked from an earlier init
    s_bl = {};
    s_bl.timer = keep;
    model_timer_init(&s_bl.timer, boot_due);
}

const m16c_peer m16c_boot_peer = {nullptr, boot_start, boot_stop, boot_receive_byte};
