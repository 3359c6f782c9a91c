#pragma once
// Small routines that programs link with the system-call functions: the CRC-16 step of the
// co-processor link and the update tools, two single-precision number-to-text formatters of the
// parameter tools, and a scanner for options written as a dash, a letter and a value. All of
// them run in the caller's task and keep no state of their own.

#include <array>
#include <cstdint>

namespace korvex {

// ---- CRC-16 (reflected polynomial 0xA001, the MODBUS table)

extern const std::array<uint16_t, 256> crc16_table;

// One step: table[(crc ^ byte) & 0xFF] ^ (crc >> 8). The caller starts from 0xFFFF for the
// MODBUS check; over "123456789" that gives 0x4B37.
uint16_t crc16_update(uint16_t crc, uint8_t byte);

// ---- number to text, in single precision, eleven significant digits

constexpr int FLOAT_EXP_TEXT_SIZE = 19;   // "+0.50000000000e-00" and its zero
constexpr int FLOAT_SI_TEXT_SIZE = 14;    // "+230.00000000" and its zero, or "+1.2345000000"

// Sign, eleven digits with a point, "e", "+" for a magnitude of 1 or more else "-", and "00":
// 1234.5 gives "+1234.5000000e+00", 0.5 gives "+0.50000000000e-00". Returns buf.
char *float_to_exp_text(char *buf, float value);

// Sign and eleven digits grouped by three for an SI prefix, which goes to *prefix unless prefix
// is NULL: 1234.5 gives "+1.2345000000" and 'K', 230 "+230.00000000" and ' ', 0.5
// "+500.00000000" and 'm', zero "+0.0" and ' '. The prefixes run from 'p' to 'P'. Returns buf.
char *float_to_si_text(char *buf, float value, char *prefix);

// Both give no meaningful digits for magnitudes of 1e11 or more (the first digit would exceed
// 9), nor for infinities and NaN; they still stay within their buffer sizes.

// ---- option scanner

// Where the scanner is in its text; the caller keeps it between calls.
struct option_state {
    uint8_t letter;      // the option letter found, 0 when none
    char *value;         // its value, a string inside the text; NULL when it has none
    int32_t remaining;   // characters of the text not yet walked
    char *pos;           // the next character to walk
    int32_t offset;      // characters walked by the last call
};
static_assert(sizeof(option_state) == 20, "u8, pointer, i32, pointer, i32");

// The next option of text: "-a 12 -b 7" with letters "ab" gives 'a' with "12", then 'b' with
// "7", then NULL. A non-NULL text starts over on that text, NULL goes on where the last call
// stopped. The text is changed in place: the dash, the letter and the character ending a value
// become zeros, so values are strings inside it. The character right after a letter is a
// separator and is skipped; a value starts at the next non-space character and runs to a space,
// a line feed or the end (a "-" there belongs to the value). A letter at the end of the text
// comes back without a value. Returns state, or NULL when no option is left, when a dash is
// followed by a letter not in letters (or by nothing), or when state or letters is NULL.
option_state *scan_option(option_state *state, char *text, const char *letters);

} // namespace korvex
