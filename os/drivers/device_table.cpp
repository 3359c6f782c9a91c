// device_table.cpp - the devices by device number: korvex-app's 31, korvex-boot's 30.
//
// A row whose driver is not part of this build is empty: the start-up makes no node for it
// and an open of a node naming it fails with 43. korvex-boot's rows are korvex-app's without
// ttys2, put together at build time, so both images keep one list.
#include <cstring>
#include "drivers/device.h"
#include "drivers/board/dev_board.h"
#include "drivers/cpu/dev_cpu.h"
#include "drivers/fb/dev_fb.h"
#include "drivers/fifo/dev_fifo.h"
#include "drivers/kb/dev_kb.h"
#include "drivers/flash/dev_flash.h"
#include "drivers/i2c/dev_i2c.h"
#include "drivers/lcd/dev_lcd.h"
#include "drivers/mci/dev_mci.h"
#include "drivers/mem/dev_mem.h"
#include "drivers/misc/dev_misc.h"
#include "drivers/mqueue/dev_mqueue.h"
#include "drivers/r8c/dev_r8c.h"
#include "drivers/slip/dev_slip.h"
#include "drivers/tty/dev_tty.h"
#include "drivers/pwr/dev_pwr.h"
#include "drivers/ramdisk/dev_ramdisk.h"
#include "drivers/rtt/dev_rtt.h"
#include "drivers/sd/dev_sd.h"

namespace korvex {

static constexpr int APP_DEVICE_COUNT = 31;
static constexpr const device_desc *app_rows[APP_DEVICE_COUNT] = {
    &dev_null_desc,  // 0 null
    &dev_proc_desc,  // 1 proc
    &dev_hda_desc,   // 2 hda ("cpufs")
    &dev_fifo_desc,  // 3 fifo
    &dev_tty0_desc,  // 4 tty0
    &dev_fb_desc,    // 5 fb/fb
    &dev_head_desc,  // 6 head
    &dev_mqueue_desc, // 7 mqueue
    &dev_cpu_desc,   // 8 cpu
    &dev_rtt0_desc,  // 9 rtt0
    &dev_board_desc, // 10 board
    &dev_lcd0_desc,  // 11 lcd0
    &dev_ttys0_desc, // 12 ttys0
    &dev_ttys1_desc, // 13 ttys1
    &dev_ttys2_desc, // 14 ttys2
    &dev_r8c_desc,   // 15 r8c
    &dev_ttydbgu_desc, // 16 ttydbgu
    &dev_i2c0_desc,  // 17 i2c0
    &dev_hdb_row.desc,    // 18 hde ("am29dlxxxx"): /dev/hd/hdb
    &dev_hdc_row.desc,    // 19 hde ("am29dlxxxx"): /dev/hd/hdc
    &dev_hdd_row.desc,    // 20 hde ("am29dlxxxx"): /dev/hd/hdd
    &dev_eeprom_desc,     // 21 hd ("eeprom_24xxx_0"): /dev/hd/hde
    &dev_hdf_row.desc,    // 22 hde ("am29dlxxxx"): /dev/hd/hdf
    &dev_mci_desc,   // 23 mci
    &dev_sd_desc,    // 24 sd
    &dev_mem_desc,   // 25 mem
    &dev_slip_desc,  // 26 net/slip
    &dev_kb0_desc,   // 27 kb0
    &dev_gpio_desc,  // 28 gpio
    &dev_pwr0_desc,  // 29 pwr0
    &dev_ram_desc,   // 30 ram
};

struct device_rows {
    const device_desc *row[DEVICE_COUNT];
};

// korvex-boot has no ttys2 row. The row is left out by its number, which the assertion ties to
// its descriptor: the sanitizer build cannot compare the addresses of two different
// descriptors at compile time, only an address with itself.
static constexpr int APP_ROW_TTYS2 = 14;
static_assert(app_rows[APP_ROW_TTYS2] == &dev_ttys2_desc, "the ttys2 row");

static constexpr device_rows image_rows() {
    device_rows r{};
    int k = 0;
    for (int n = 0; n < APP_DEVICE_COUNT; n++)
        if (!(IMAGE_BOOT && n == APP_ROW_TTYS2))
            r.row[k++] = app_rows[n];
    return r;
}

static device_rows s_rows = image_rows();
const device_desc *(&device_table)[DEVICE_COUNT] = s_rows.row;
static_assert(image_rows().row[DEV_TTYS0] == &dev_ttys0_desc &&
                  image_rows().row[DEV_R8C] == &dev_r8c_desc &&
                  image_rows().row[DEV_RAM] == &dev_ram_desc,
              "the device numbers name their rows");

const device_desc *device_get(int32_t n) {
    return n >= 0 && n < DEVICE_COUNT ? device_table[n] : nullptr;
}

const char *device_driver_name(const device_desc *d) {
    return d && d->name ? d->name + strlen(d->name) + 1 : "";
}

}  // namespace korvex
