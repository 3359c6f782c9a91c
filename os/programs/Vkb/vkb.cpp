// vkb.cpp - keys typed on the console handed to the key device as if they came from the
// keypad: "&athwdsfecl" press keys 1 to 12, '0' to '9' turn the rotary switch to positions 1
// to 10, '/', '*' and '-' to 11, 12 and 13. Other characters (those above 127 too) inject
// nothing. It runs until it is killed, its input ends or it reads ctrl-x, as every program
// that takes console input.
#include <array>
#include "drivers/kb/dev_kb.h"
#include "fs/vfs.h"
#include "programs/programs.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr const char *VKB_DEVICE = "/dev/kb0";
constexpr int VKB_CHARS = 128;
constexpr uint8_t VKB_END = 0x18;  // ctrl-x

// The code KB_INJECT takes for each character: a key number below 256, a rotary position
// shifted by 8; 0 none.
constexpr std::array<uint16_t, VKB_CHARS> vkb_key_map = [] {
    std::array<uint16_t, VKB_CHARS> m{};
    const char keys[] = "&atqhwdsfecl";
    for (int k = 0; keys[k]; k++)
        m[(uint8_t)keys[k]] = (uint16_t)(k + 1);
    for (int d = 0; d <= 9; d++)
        m['0' + d] = (uint16_t)((d + 1) << 8);
    m['/'] = 0x0B00;
    m['*'] = 0x0C00;
    m['-'] = 0x0D00;
    return m;
}();
static_assert(vkb_key_map['e'] == 10 && vkb_key_map['5'] == 0x0600 && vkb_key_map['-'] == 0x0D00,
              "the key table");

int Vkb_main(int, char *[]) {
    int kb = open(VKB_DEVICE, OPEN_WRITE);
    if (kb < 0) {
        fprintf(stderr, "error: cannot open %s\r\n", VKB_DEVICE);
        return -1;
    }
    uint8_t c;
    while (read(0, &c, 1) == 1 && c != VKB_END) {
        uint16_t code = c < VKB_CHARS ? vkb_key_map[c] : 0;
        if (code)
            ioctl(kb, KB_INJECT, &code);
    }
    return 0;
}

}  // namespace korvex
