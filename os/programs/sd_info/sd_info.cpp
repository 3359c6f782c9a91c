// sd_info.cpp - prints the card's information record on standard error.
//
// The record is asked of the card device with control request 21. The card driver does not
// serve that request and leaves the record as it was, so the record starts all zero: what is
// printed is then the record's zero values, never what the stack held before. Names outside
// their lists (a type above 4, a state above 8, a month above 12) print as empty texts.
#include <cstdint>
#include "fs/vfs.h"
#include "kernel/image_config.h"
#include "programs/programs.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr const char *SD_INFO_PATH = IMAGE_BOOT ? "/dev/hd/sdhd0" : "/dev/hd/sd0";
constexpr int SD_INFO_REQUEST = 21;

// What the card device would fill for request 21.
struct sd_card_info {
    uint32_t first;          // not read here
    uint32_t size;           // bytes for types 0-2, else (size - 1) x 512 kilobytes
    uint32_t type;
    uint32_t state;
    int32_t error_type;
    uint8_t manufacturer;
    char oem[2];
    char product[5];
    uint8_t revision;        // high nibble . low nibble
    uint32_t serial;
    uint32_t date;           // bits 0-3 month 1-12, bits 4-11 year - 2000
    uint32_t voltage;        // bit k: range k of sd_info_voltages
    uint32_t next;           // not read here
    float max_rate;          // Hz
    float access_time;       // s
};

static const char *const sd_info_types[] = {"SD_UNKNOWN", "SD_SD_V1", "SD_SD_V2", "SD_HC", "SD_XC"};
static const char *const sd_info_states[] = {"SD_MISSING", "SD_ERROR", "SD_NOT_SUPPORTED", "", "SD_PROTECTED",
                                             "", "", "", "SD_UNPROTECTED"};
static const char *const sd_info_months[] = {"",     "Janvier", "Fevrier",   "Mars",    "Avril",
                                             "Mai",  "Juin",    "Juillet",   "Aout",    "Septembre",
                                             "Octobre", "Novembre", "Decembre"};
static const char *const sd_info_voltages[] = {"2,7-2,8V", "2,8-2,9V", "2,9-3,0V", "3,0-3,1V", "3,1-3,2V",
                                               "3,2-3,3V", "3,3-3,4V", "3,4-3,5V", "3,5-3,6V"};

template <size_t N>
static const char *sd_info_name(const char *const (&names)[N], uint32_t n) {
    return n < N ? names[n] : "";
}

static void sd_info_print(const sd_card_info &c) {
    FILE *e = stderr;
    fprintf(e, "SD_type = %s\t", sd_info_name(sd_info_types, c.type));
    if (c.type <= 2)
        fprintf(e, "SD_size = %d bytes\t", (int)c.size);
    else
        fprintf(e, "SD_size = %d Kbytes\t", (int)((c.size - 1) * 512u));
    fprintf(e, "SD_state = %s\r\n\n", sd_info_name(sd_info_states, c.state));
    fprintf(e, "MaxDataTransRate = %3.2f Mhz\r\n", c.max_rate / 1000000.0);
    fprintf(e, "DataReadAccessTime = %3.3f uS\r\n\n", c.access_time * 1000000.0);
    fprintf(e, "Prod_Snum = 0x%X\t", (unsigned)c.serial);
    fprintf(e, "Prod_Rev = %d.%d\r\n\n", c.revision >> 4, c.revision & 0x0F);
    fprintf(e, "ManufacturerID = %d\t", c.manufacturer);
    fprintf(e, "ManufacturingDate = %s,%d\r\n", sd_info_name(sd_info_months, c.date & 0x0F),
            (int)((c.date >> 4 & 0xFF) + 2000));
    fprintf(e, "OEMId = %c%c\t", c.oem[0], c.oem[1]);
    fprintf(e, "ProdName = %c%c%c%c%c\r\n\n", c.product[0], c.product[1], c.product[2], c.product[3],
            c.product[4]);
    fprintf(e, "VDD_voltage available:\r\n");
    for (uint32_t k = 0; k < sizeof sd_info_voltages / sizeof sd_info_voltages[0]; k++)
        if (c.voltage & 1u << k)
            fprintf(e, "%s\t", sd_info_voltages[k]);
    fprintf(e, "\r\n");
    fprintf(e, "ErrorType = %d\r\n", (int)c.error_type);
}

int sd_info_main(int, char *[]) {
    int fd = open(SD_INFO_PATH, OPEN_READ | OPEN_WRITE);
    if (fd < 0) {
        printf("(EE) Can't open %s\r\n", SD_INFO_PATH);
        return -1;
    }
    sd_card_info info{};
    ioctl(fd, SD_INFO_REQUEST, &info);  // not served: the record stays zero
    sd_info_print(info);
    return 0;  // the device stays open until the process ends
}

}  // namespace korvex
