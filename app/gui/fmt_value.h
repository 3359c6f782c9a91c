// fmt_value.h - the value formatters: a float as a fixed-width value text and a unit text,
// for the value fields of the measurement screens, the record views and the status bar.
//
// The auto-ranging formatters (fmt_volts, fmt_amps, fmt_ohms, fmt_watts, fmt_ohms_ol) choose a
// row of a range table, print the value with that row's format and divisor and return the row
// used. The caller keeps that row and passes it back as the previous row of the next call of
// the same field: a value that falls into a lower row by less than 5 % stays in the previous
// row (downward hysteresis), so a value near a boundary does not flicker between resolutions.
// The search starts at the first row, so a caller shows a fixed minimum resolution by starting
// higher (the terminal-voltage monitors: first row 5 or -5, last row 7, which gives tenths up
// to 399.9 V, whole volts up to 549 V and ">  550" above). Upward there is no hysteresis.
//
// Every comparison is a strict f32 comparison (below `upper`, not below `lower`); the
// magnitude is fabs through double and back to f32; the division and the printed value are
// f32, widened to double for the printing.
//
// Texts and units are written into caller buffers of FMT_TEXT_SIZE bytes, always terminated:
// a text that would be longer (a cap or value of 1e38, the families' no-result value, prints
// some 40 characters) is cut at the buffer's end.
//
// Unit texts use three characters the unit font draws as signs: '~' ohm, '0' DC, '1' AC.
//
// Pure functions of their arguments and the constant tables: no state, no allocation.
//
// Worked examples (they are test cases):
//     fmt_volts(t, u, 230.0f, 5, 0, 7, 172)  -> 5, " 230.0", " V1"
//     fmt_volts(t, u, 38.5f, 0, 0, 0, 0)     -> 4, " 38.50", " V"
//     fmt_volts(t, u, 38.5f, 0, 5, 0, 0)     -> 5, "  38.5"   (38.5 is not below 37.9953)
//     fmt_volts(t, u, 600.0f, 5, 6, 7, 172)  -> 6, ">  550", " V1" (over range keeps row 6)
//     fmt_watts(t, u, 3900.0f, 1)            -> 1, "  3.90", "kW"
#pragma once
#include <cstdint>

namespace korvex {

constexpr int FMT_TEXT_SIZE = 16;  // bytes of every text and unit buffer, its zero included

// One row of a range table. Values whose magnitude is below `upper` belong to the row;
// `lower` (0.95 x upper) is the bound of the downward hysteresis.
struct fmt_range {
    float upper;
    float lower;
    float divisor;                // the value is divided by it before printing
    const char *value_format;     // printf format of the value
    char prefix;                  // unit prefix: 'm', ' ', 'k' or 'M'
    const char *overflow_format;  // over range: printed with upper / divisor
};

// A range table: its rows, then its row count.
template <int N>
struct fmt_range_table {
    fmt_range rows[N];
    int32_t count;
};

extern const fmt_range_table<9> fmt_volt_ranges;     // fmt_volts
extern const fmt_range_table<8> fmt_amp_ranges;      // fmt_amps
extern const fmt_range_table<17> fmt_ohm_ranges;     // fmt_ohms, fmt_ohm_count_limit
extern const fmt_range_table<3> fmt_watt_ranges;     // fmt_watts
extern const fmt_range_table<13> fmt_ohm_ol_ranges;  // fmt_ohms_ol (unit in the format)

// Special first rows of the auto-ranging formatters.
constexpr int32_t FMT_NO_VALUE = -1;     // the dash text
constexpr int32_t FMT_BELOW_5V = -5;     // fmt_volts: " < 5.0" below 5 V, else from row 5
constexpr int32_t FMT_UNAVAILABLE = -6;  // fmt_volts, fmt_amps: " @@X@@"

// Terminal-voltage codes of the voltage result block.
constexpr int16_t FMT_CODE_DC = 220;  // the mean is shown; unit mark '0'
constexpr int16_t FMT_CODE_AC = 172;  // the RMS value is shown; unit mark '1'

// A voltage: the signed value, unit "%cV" and the AC/DC mark of `code`. Codes -1, -6 and -5
// (below 5 V) give their texts with unit " V " and row 0. A non-zero last row stops the
// search there (a larger first row is lowered to it). Returns the row used.
int32_t fmt_volts(char *text, char *unit, float value, int32_t first, int32_t previous,
                  int32_t last, int16_t code);
// A current: the magnitude, unit "%cA"; codes -1 and -6 (unit " A", row 0). No last row.
int32_t fmt_amps(char *text, char *unit, float value, int32_t first, int32_t previous);
// A resistance or impedance: the signed value, unit "%c~"; code -1 (unit " ~", row 0). A
// non-zero last row stops the search there (a larger first row is not lowered).
int32_t fmt_ohms(char *text, char *unit, float value, int32_t first, int32_t previous,
                 int32_t last);
// A power: the signed value, unit "%cW", always searched from row 0; a previous row of -1
// gives the dash text (unit " W", row 0).
int32_t fmt_watts(char *text, char *unit, float value, int32_t previous);
// A resistance with its unit in the text: the magnitude, "  0.0  ~" for zero (row 0), and
// "> OL " above the last row, which returns the previous row (at least 0).
int32_t fmt_ohms_ol(char *text, float value, int32_t previous);
// "%6.3f" of the signed value while its magnitude is below the cap, else ">%5.2f" of the cap;
// unit "~". Returns 0.
int32_t fmt_ohms_capped(char *text, char *unit, float value, float cap);
// "  %04.2f " of the value, or " --.--" for code -1; unit " /".
void fmt_ratio(char *text, char *unit, float value, int32_t code);
// The negative reading of `counts` display counts in row `row` of fmt_ohm_ranges:
// (upper / divisor) x (counts / -3900) in f32. A row of 17 or more, or a negative one, is
// row 0. Callers pass the row fmt_ohms returned for the same quantity.
float fmt_ohm_count_limit(int32_t row, int32_t counts);
// fmt_ohm_count_limit of the row for 3 counts (row 8: about -3.0765; row 3: about -0.00077).
float fmt_ohm_limit3(int32_t row);

}  // namespace korvex
