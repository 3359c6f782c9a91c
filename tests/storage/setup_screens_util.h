// setup_screens_util.h - the setup position's screens on the board with the display, beside the
// results memory of mem_screens_util.h: a new volume of the EEPROM on "/etc", the setup loaded into
// the manager's state, "/dev/mem" open as mgrd holds it (read-write, non-blocking, the blocks
// registered) and "/dev/board" as the loop's board descriptor; the measurement settings
// unpacked into the state as at start-up.
#pragma once
#include <cstdint>
#include <string>
#include "mem_screens_util.h"
#include "storage/setup/setup.h"

namespace korvex {

// The display's board with a blank EEPROM fitted.
struct setup_screens_fixture : gui_fixture {
    void SetUp() override;
};

// The board ready. Without the results memory (memory false) the RAM disk stays the ufs
// volume on /mnt that gui_run made, where the data image's files can be put (the RAM root
// takes names of 8 characters at most).
void ss_start(bool memory = true);
// The PC link's side of "/dev/mem", and its two flags written there.
int ss_pc_open();
void ss_pc_flags(int pc, uint8_t session_active, uint8_t write_inhibit);
// The flags as the PC link reads them back.
void ss_pc_read(int pc, uint8_t *session_active, uint8_t *write_inhibit);
// One readable-descriptor event of the screen loop with "/dev/mem" readable.
void ss_mem_event();
// The setup record of a file ("" when it is not exactly one record).
bool ss_setup_file(const char *path, setup *out);
// Seconds of the system clock.
uint32_t ss_now();

}  // namespace korvex
