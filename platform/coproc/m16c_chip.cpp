// m16c_chip.cpp - what runs inside the measurement co-processor at each start (coproc.h).
//
// With the boot line low at reset, its resident bootloader (m16c_boot.cpp). Otherwise its
// firmware, when its flash holds one: in production mode (m16c_shell.cpp) after a production
// request or with the mode line high, else the measurement engine (m16c_engine.cpp). A flash
// erased by the bootloader holds no firmware: nothing runs, nothing answers.
#include "coproc.h"
#include "m16c_store.h"

static const m16c_peer *s_inside;  // the one running, nullptr: none

static uint32_t chip_start(void *, bool bootloader, bool mode) {
    if (bootloader)
        s_inside = &m16c_boot_peer;
    else if (!m16c_flash_has_firmware())
        s_inside = nullptr;
    else if (m16c_files_take_production() || mode)
        s_inside = &m16c_shell_peer;
    else
        s_inside = &m16c_engine_peer;
    return s_inside ? s_inside->start(s_inside->ctx, bootloader, mode) : 0;
}

static void chip_stop(void *) {
    if (s_inside)
        s_inside->stop(s_inside->ctx);
    s_inside = nullptr;
}

static void chip_receive(void *, uint8_t byte, uint64_t at_ns) {
    if (s_inside)
        s_inside->receive(s_inside->ctx, byte, at_ns);
}

m16c_inside m16c_chip_inside() {
    return s_inside == &m16c_boot_peer    ? m16c_inside::bootloader
         : s_inside == &m16c_shell_peer   ? m16c_inside::production
         : s_inside == &m16c_engine_peer  ? m16c_inside::engine
                                          : m16c_inside::none;
}

const m16c_peer m16c_chip_peer = {nullptr, chip_start, chip_stop, chip_receive};
