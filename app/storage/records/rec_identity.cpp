// rec_identity.cpp - the instrument's identity in the current test record: what instrument
// measured (model word of the fitted board, model text), which one (serial number) and with
// which firmware (the version of "/usr/etc/.build").
//
// The manager writes it once at start-up; it then stays in the record buffer for every record
// saved during the run. A missing identity or build file, or one that does not hold what it
// should, gives the values of an instrument without it: serial number 0, version 0.02.00.
#include <cstring>
#include "fs/vfs.h"
#include "mgr/mgr_state.h"
#include "storage/records/test_record.h"
#include "storage/setup/setup.h"
#include "ulib/format.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

namespace {

constexpr const char *SERIAL_PATH = "/etc/.s_num";
constexpr const char *BUILD_PATH = "/usr/etc/.build";
constexpr uint8_t IDENTITY_FAMILY = 8, IDENTITY_KIND = 5;
constexpr int BUILD_FIELD_SIZE = 64;

// The serial number of "/etc/.s_num" (a 32-bit value at its start), 0 without it.
uint32_t read_serial() {
    int fd = open(SERIAL_PATH, OPEN_READ, 0);
    if (fd < 0)
        return 0;
    uint32_t serial = 0;
    if (lseek(fd, 0, 0) != 0 || read(fd, &serial, sizeof serial) != (int)sizeof serial)
        serial = 0;
    close(fd);
    return serial;
}

struct firmware_version {
    int version, release, build;
};

// The numbers after 'v', 'r' and 'b' of the build identifier "Ma<project>v<v>r<r>b<b>_...";
// 0, 2, 0 when the file is missing or its first field does not scan.
firmware_version read_version() {
    firmware_version fw = {0, 2, 0};
    FILE *f = fopen(BUILD_PATH, "r");
    if (!f)
        return fw;
    char field[BUILD_FIELD_SIZE];
    int project, v, r, b;
    if (setup_read_text_field(f, field, sizeof field) == 1 &&
        sscanf(field, "Ma%dv%dr%db%d_", &project, &v, &r, &b) == 4)
        fw = firmware_version{v, r, b};
    fclose(f);
    return fw;
}

}  // namespace

void rec_fill_identity(mgr_state *s) {
    test_record *r = s->cur_record;
    r->serial_number = read_serial();
    uint16_t model = setup_defaults_of(s->rcdb_board)->model;
    snprintf(r->identity_text, sizeof r->identity_text, ",MB,%1d,%1d,%4x", IDENTITY_FAMILY,
             IDENTITY_KIND, model);
    r->identity_code_lo = IDENTITY_KIND;
    r->identity_code_hi = IDENTITY_FAMILY;
    if (s->rcdb_board)
        snprintf(r->model_text, sizeof r->model_text, "%0x", model);
    else
        snprintf(r->model_text, sizeof r->model_text, "%0xN", setup_model_bcd(model_number_family));
    firmware_version fw = read_version();
    snprintf(r->version_text, sizeof r->version_text, "%2d.%02d.%02d", fw.version, fw.release,
             fw.build);
}

}  // namespace korvex
