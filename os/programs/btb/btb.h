// btb.h - the parameter-file tool: typed fields of data files and devices, read and written by
// name through a text filter file.
//
// A filter divides a data file or device into sections, each a header line
//     /NAME|PATH@BASE;        (or /NAME|PATH; for base 0)
// followed by its parameter lines
//     NAME:%T#SIZE@OFFSET;
// A command "section.param" prints the field at BASE + OFFSET of the section's file, a
// command "section.param=value" writes it. The filter is searched afresh for every command,
// so nothing carries over between commands but the data descriptor, which the next section
// header whose PATH opens replaces.
#pragma once
#include <cstdint>

namespace korvex {

constexpr int BTB_NAME_MAX = 31;    // characters of a section, parameter or value
constexpr int BTB_PATH_MAX = 63;    // characters of a header's PATH and BASE
constexpr int BTB_NUMBER_MAX = 15;  // characters of a parameter's SIZE and OFFSET
constexpr char BTB_CANCEL = 0x18;   // ctrl-x: ends the program with status 0
constexpr const char *BTB_DEFAULT_FILTER = "/usr/share/btb/.btb";

// One parameter of a section.
struct btb_param {
    uint8_t type;    // the type letter: d, l, f, c or s
    uint8_t size;    // bytes of the field (SIZE modulo 256)
    int32_t offset;  // from the section's BASE
};

// Results of the searches and of btb_run.
constexpr int BTB_DONE = 0;
constexpr int BTB_ERROR = -1;           // a general error ("\r\nerror\r\n")
constexpr int BTB_NO_SECTION = -2;
constexpr int BTB_NO_PARAM = -3;
constexpr int BTB_FILTER_BAD = -4;      // the searches: a header or line past its limits

// Looks for section `name` from the start of the filter. When its header's PATH opens (read,
// write, create, non-blocking), the new descriptor replaces *data (the old one is closed);
// when it does not, *data stays. *base receives BASE (0 without '@'). Returns the filter
// position just past the header, -1 when no header has the name (or the filter cannot be
// read), BTB_FILTER_BAD when the header's PATH or BASE exceeds 63 characters. A ctrl-x byte in
// the filter ends the program with status 0.
int btb_find_section(int filter, const char *name, int *data, int32_t *base);

// Looks for parameter `name` in the section whose lines start at filter position `section`,
// up to the next '/'. Fills *param and returns 0; -1 when the section has no such parameter
// (or the seek fails), BTB_FILTER_BAD when its SIZE or OFFSET exceeds 15 characters. A ctrl-x
// byte in the filter ends the program with status 0.
int btb_find_param(int filter, int32_t section, const char *name, btb_param *param);

// The next command character: from `*text` when it is not NULL (its end gives one LF, then
// -1; a LF inside it gives LF and ends it), else one byte read from `cmd` (-1 at its end or
// on a failed read). A zero byte or a byte of 0x80 or above ends the input (-1).
int btb_next_char(int cmd, const char **text);

// Carries out the commands of `text` (or, when it is NULL, of descriptor cmd) against the
// filter, starting with data descriptor *data (-1 none); leaves the descriptor in use in
// *data for the caller to close. BTB_DONE, BTB_ERROR, BTB_NO_SECTION or BTB_NO_PARAM.
int btb_run(int cmd, int filter, int *data, const char *text);

// Reads the field at the data descriptor's position and prints it after its name ("= ..."
// and CR LF); writes the value text into it. BTB_DONE or BTB_ERROR (a type outside the table,
// a size beyond the type's width, an s field written).
int btb_field_read(int data, const btb_param *p);
int btb_field_write(int data, const btb_param *p, const char *value);

}  // namespace korvex
