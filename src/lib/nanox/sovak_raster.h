// sovak_raster.h - the driver's raster operations on one frame byte, and its precondition
// report, shared by its drawing files.
#pragma once
#include <cstdint>
#include "nanox_driver.h"

namespace korvex {

// The byte the raster operation `mode` makes of frame byte d with colour byte c (b: the
// drawing's background, for mode 16). Modes outside 0 to 14, 16, 17, 19, 21, 22, 23, 25 keep d.
inline uint8_t sovak_raster(int mode, uint8_t d, uint8_t c, uint8_t b) {
    switch (mode) {
    case NX_MODE_COPY: case 17: case 19: case 23: return c;
    case NX_MODE_XOR: return d ^ c;
    case NX_MODE_OR: return d | c;
    case NX_MODE_AND: return d & c;
    case NX_MODE_CLEAR: case 21: case 22: case 25: return 0;
    case NX_MODE_SET: return 0xFF;
    case NX_MODE_EQUIV: return (uint8_t)~(d ^ c);
    case NX_MODE_NOR: return (uint8_t)~(d | c);
    case NX_MODE_NAND: return (uint8_t)~(d & c);
    case NX_MODE_INVERT: return (uint8_t)~d;
    case NX_MODE_COPY_INVERTED: return (uint8_t)~c;
    case NX_MODE_OR_INVERTED: return d | (uint8_t)~c;
    case NX_MODE_AND_INVERTED: return d & (uint8_t)~c;
    case NX_MODE_OR_REVERSE: return c | (uint8_t)~d;
    case NX_MODE_AND_REVERSE: return c & (uint8_t)~d;
    case NX_MODE_XOR_BACKGROUND: return d ^ c ^ b;
    }
    return d;
}

// Prints the report of a failed precondition (the condition's text, the source file's name
// without its folders and the line) on standard error; false.
bool sovak_assert_failed(const char *condition, const char *file, int line);

}  // namespace korvex

// True when the condition holds; otherwise reports it (sovak_assert_failed) and is false.
// A macro, as the report names the condition's text and its place in the source.
#define SOVAK_REQUIRE(cond) ((cond) || ::korvex::sovak_assert_failed(#cond, __FILE__, __LINE__))
