// setup.h - the instrument's settings: the 324-byte setup record, its built-in defaults, and the
// store that keeps it in "/etc/.setup" with the backup "/etc/.bsetup" on the EEPROM.
//
// The record is a stored format (the PC link hands "/etc/.setup" to a PC, the updater reads its
// model through the filter file "/usr/share/btb/.fsetup"), so its layout is pinned byte by byte:
// packed, little-endian integers, IEEE single floats. Field names are those of the filter file;
// an identifier cannot begin with a digit, so its "3P..." fields are spelt "_3P...".
//
// mgrd keeps one live image of the record (setup_live) for its whole run: setup_load fills it
// and unpacks the general settings into setup_values, the measurement settings go to the
// manager's state (setup_measure.h), and setup_save packs everything back and writes it. Only
// the screen-loop thread of mgrd runs these functions; nothing here takes a lock.
#pragma once
#include <cstddef>
#include <cstdint>
#include "storage/setup/setup_model.h"
#include "storage/setup/setup_values.h"
#include "ulib/stdio.h"

namespace korvex {

constexpr int SETUP_SIZE = 324;

struct __attribute__((packed)) setup {
    uint16_t model;          // model number, four BCD digits
    uint16_t release;        // board identifier (low 5 bits) when the backup was first made
    uint8_t battType;        // 0 nickel-metal-hydride pack, else alkaline cells
    uint8_t dateFmt;         // 0-4
    uint8_t bklitdelay;      // backlight switch-off delay, minutes
    uint8_t shutoff;         // automatic power-off delay, minutes; 0 = never
    uint8_t mainsFreq;       // 0 16.67 Hz, 1 50 Hz, 2 60 Hz
    uint8_t langu;           // 1-5 the folders l1 to l5, 6 the folder usr
    uint8_t sndlevel;        // beep volume 0-4
    uint16_t pcSpeed;        // terminal speed code of the PC port
    uint32_t calDate;        // calibration date (carried, not interpreted)
    uint32_t calSpare;
    uint16_t calSite;
    float contcmpRe, contcmpRn, contcmpRl;  // continuity lead compensation, ohm
    float loopcmpRe, loopcmpRn, loopcmpRl;  // loop lead compensation, ohm
    float _3PcmpRe, _3PcmpRn, _3PcmpRl;     // three-pole earth lead compensation, ohm
    uint8_t contrastLvl;
    uint8_t lumLvl;          // backlight luminosity 1-99
    uint8_t UlCode;          // touch-voltage limit: 0 25 V, 1 50 V, 2 65 V
    uint8_t VbipOn;
    float contalarm;         // continuity alarm threshold, ohm
    uint8_t contalarmOn, contleadOn, contpol;
    int8_t contRep;
    uint8_t contcurrt;       // 0 resistance mode, 12 or 200 mA
    float ohmalarm;
    uint8_t ohmalarmOn, ohmleadOn;
    int8_t ohmrep;
    float MGalarm5, MGalarm10, MGalarm25, MGalarm50, MGalarm1k;  // insulation thresholds, ohm
    uint8_t MGalarmOn;
    int8_t MGrepeat, MGvtest, MGsmooth;
    float _3PAlarm;
    uint8_t _3PAlarmOn, _3PLeadOn, _3Pmode;
    int8_t _3PRepeat;
    float loopZseuil0, loopZseuil1, loopZseuil2;
    uint8_t loopZseuilOn;    // 0 no limit, n: value n - 1
    float loopZAseuil;
    uint8_t loopZAseuilOn;
    uint8_t loopLeadOn;      // two bits
    int8_t loopSmth, loopRep, loopCurrt;
    float lineAlarm0, lineAlarm1, lineAlarm2;
    uint8_t lineAlarmOn;
    float dropAlarm;         // percent
    uint8_t dropAlarmOn, loopUseUf, zidvToggle;
    int32_t fuseDelay, fuseType, fuseIn;  // protective-device indexes
    float rcdalarm0, rcdalarm1;           // RCD minimum and maximum trip time, s
    int32_t rcdalarmOn;                   // RCD limit mode 0-3
    float rcdcurrt;                       // rated residual current, A
    float rcdtime;                        // measuring time, s
    uint8_t rcdwav;          // test wave code 17, 16, 1 or 0
    uint8_t rcdinput, rcdIrate, rcdpwr, rcdtyp;
    int16_t rcdItype;        // test-current multiplier index 0-6
    uint8_t rcdLeadOnDt, rcdLeadOnDn;
    float rcdUfChk;
    float rcdiDta[3][4][2];  // rcd<k>iD<m>ta<j>: kind k, multiplier m, j 0 minimum 1 maximum, s
    uint8_t rcdBsnsRa, rcdBon;
    float clmpAlarm;
    uint8_t clmpAlarmOn, dbg, bipFlg, VbipFlg, iUref, RcdSWait;
    char MaxIfiles;          // highest index character of test-record file names
    uint8_t memMode, sortOrder;
    uint8_t reserved[15];
};
static_assert(sizeof(setup) == SETUP_SIZE, "the stored setup record");
static_assert(offsetof(setup, model) == 0 && offsetof(setup, release) == 2 &&
              offsetof(setup, battType) == 4 && offsetof(setup, dateFmt) == 5 &&
              offsetof(setup, bklitdelay) == 6 && offsetof(setup, shutoff) == 7 &&
              offsetof(setup, mainsFreq) == 8 && offsetof(setup, langu) == 9 &&
              offsetof(setup, sndlevel) == 10 && offsetof(setup, pcSpeed) == 11 &&
              offsetof(setup, calDate) == 13 && offsetof(setup, calSpare) == 17 &&
              offsetof(setup, calSite) == 21, "general fields");
static_assert(offsetof(setup, contcmpRe) == 23 && offsetof(setup, contcmpRn) == 27 &&
              offsetof(setup, contcmpRl) == 31 && offsetof(setup, loopcmpRe) == 35 &&
              offsetof(setup, loopcmpRn) == 39 && offsetof(setup, loopcmpRl) == 43 &&
              offsetof(setup, _3PcmpRe) == 47 && offsetof(setup, _3PcmpRn) == 51 &&
              offsetof(setup, _3PcmpRl) == 55, "lead compensation");
static_assert(offsetof(setup, contrastLvl) == 59 && offsetof(setup, lumLvl) == 60 &&
              offsetof(setup, UlCode) == 61 && offsetof(setup, VbipOn) == 62 &&
              offsetof(setup, contalarm) == 63 && offsetof(setup, contalarmOn) == 67 &&
              offsetof(setup, contleadOn) == 68 && offsetof(setup, contpol) == 69 &&
              offsetof(setup, contRep) == 70 && offsetof(setup, contcurrt) == 71 &&
              offsetof(setup, ohmalarm) == 72 && offsetof(setup, ohmalarmOn) == 76 &&
              offsetof(setup, ohmleadOn) == 77 && offsetof(setup, ohmrep) == 78,
              "display and continuity");
static_assert(offsetof(setup, MGalarm5) == 79 && offsetof(setup, MGalarm10) == 83 &&
              offsetof(setup, MGalarm25) == 87 && offsetof(setup, MGalarm50) == 91 &&
              offsetof(setup, MGalarm1k) == 95 && offsetof(setup, MGalarmOn) == 99 &&
              offsetof(setup, MGrepeat) == 100 && offsetof(setup, MGvtest) == 101 &&
              offsetof(setup, MGsmooth) == 102, "insulation");
static_assert(offsetof(setup, _3PAlarm) == 103 && offsetof(setup, _3PAlarmOn) == 107 &&
              offsetof(setup, _3PLeadOn) == 108 && offsetof(setup, _3Pmode) == 109 &&
              offsetof(setup, _3PRepeat) == 110, "three-pole earth");
static_assert(offsetof(setup, loopZseuil0) == 111 && offsetof(setup, loopZseuil1) == 115 &&
              offsetof(setup, loopZseuil2) == 119 && offsetof(setup, loopZseuilOn) == 123 &&
              offsetof(setup, loopZAseuil) == 124 && offsetof(setup, loopZAseuilOn) == 128 &&
              offsetof(setup, loopLeadOn) == 129 && offsetof(setup, loopSmth) == 130 &&
              offsetof(setup, loopRep) == 131 && offsetof(setup, loopCurrt) == 132, "loop");
static_assert(offsetof(setup, lineAlarm0) == 133 && offsetof(setup, lineAlarm1) == 137 &&
              offsetof(setup, lineAlarm2) == 141 && offsetof(setup, lineAlarmOn) == 145 &&
              offsetof(setup, dropAlarm) == 146 && offsetof(setup, dropAlarmOn) == 150 &&
              offsetof(setup, loopUseUf) == 151 && offsetof(setup, zidvToggle) == 152 &&
              offsetof(setup, fuseDelay) == 153 && offsetof(setup, fuseType) == 157 &&
              offsetof(setup, fuseIn) == 161, "line, drop and protective device");
static_assert(offsetof(setup, rcdalarm0) == 165 && offsetof(setup, rcdalarm1) == 169 &&
              offsetof(setup, rcdalarmOn) == 173 && offsetof(setup, rcdcurrt) == 177 &&
              offsetof(setup, rcdtime) == 181 && offsetof(setup, rcdwav) == 185 &&
              offsetof(setup, rcdinput) == 186 && offsetof(setup, rcdIrate) == 187 &&
              offsetof(setup, rcdpwr) == 188 && offsetof(setup, rcdtyp) == 189 &&
              offsetof(setup, rcdItype) == 190 && offsetof(setup, rcdLeadOnDt) == 192 &&
              offsetof(setup, rcdLeadOnDn) == 193 && offsetof(setup, rcdUfChk) == 194 &&
              offsetof(setup, rcdiDta) == 198 && sizeof(setup::rcdiDta) == 96 &&
              offsetof(setup, rcdBsnsRa) == 294 && offsetof(setup, rcdBon) == 295, "RCD");
static_assert(offsetof(setup, clmpAlarm) == 296 && offsetof(setup, clmpAlarmOn) == 300 &&
              offsetof(setup, dbg) == 301 && offsetof(setup, bipFlg) == 302 &&
              offsetof(setup, VbipFlg) == 303 && offsetof(setup, iUref) == 304 &&
              offsetof(setup, RcdSWait) == 305 && offsetof(setup, MaxIfiles) == 306 &&
              offsetof(setup, memMode) == 307 && offsetof(setup, sortOrder) == 308 &&
              offsetof(setup, reserved) == 309, "clamp and the rest");

// The files of the store.
constexpr const char *SETUP_PATH = "/etc/.setup";
constexpr const char *SETUP_BACKUP_PATH = "/etc/.bsetup";
constexpr const char *SETUP_DVREF_PATH = "/etc/.memo_dvref";
constexpr const char *SETUP_SORT_PATH = "/mem1/.testSort";

// The two built-in images, equal but for `model`: [0] carries model_number_base, [1]
// model_number_rcdb (four BCD digits each).
extern const setup setup_defaults[2];
// The image of a board flag: 0 the base one, any other value (1 board present, 255 not known)
// the one of the RCD type-B board.
const setup *setup_defaults_of(uint8_t board_flag);
// A decimal number below 10000 as four BCD digits, one per nibble: 6116 -> 0x6116.
constexpr uint16_t setup_model_bcd(uint16_t number) {
    return uint16_t((number / 1000 % 10) << 12 | (number / 100 % 10) << 8 |
                    (number / 10 % 10) << 4 | number % 10);
}

// UL in volts by UlCode, and the RCD wave code by rcd_type 0-3.
constexpr int SETUP_UL_CODES = 3;
extern const uint16_t ul_volts_table[SETUP_UL_CODES];
extern const uint8_t setup_rcd_wave_table[4];
// UL in volts of a code; 50 V for a code outside the table.
uint16_t setup_ul_volts(uint32_t code);
// rcd_type 0-3 of a wave code: 17 -> 0, 16 -> 1, 1 -> 2, 0 -> 3, any other -> 0.
uint8_t setup_rcd_type_of_wave(uint8_t wave);

// The live image, owned by the store; setup_validate and the measurement settings use it too.
extern setup setup_live;
// The highest index character of test-record file names: '9' unless the setup sets another.
extern char rec_index_max;
// The memory mode the results memory is organised in (0 tree, 1 tabular).
extern uint8_t mem_mode_active;
// The voltage-drop reference impedance Zref, ohm, loaded from "/etc/.memo_dvref".
extern float drop_zref;
// drop_zref := z, also into "/etc/.memo_dvref" when it changes, so a restart resumes with the
// reference in force. 0, or -1 when the file could not be written (drop_zref is still z).
int setup_save_dvref(float z);

// Loads the companion values and the record into the live image and unpacks the general
// settings into *v. A replace that a power loss interrupted is finished first. 0 when the
// record in use was read or written whole, -1 otherwise (the defaults of the board flag are then
// in use). May block on the EEPROM.
int setup_load(setup_values *v, uint8_t board_flag);
// Packs *v into the live image and writes "/etc/.setup": the new record is written whole
// beside the old one before it replaces it, so a power loss leaves one of the two whole.
// 324, or -1 (nothing packed when the new file could not even be made).
int setup_save(const setup_values *v);
// The general settings of the live image into *v (raises a RcdSWait below 30 in the live
// image, and takes a MaxIfiles of '1'-'8' or 'A'-'Z' into rec_index_max).
void setup_unpack_general(setup_values *v);
// The active user profile: always 0.
int setup_user_index();

// ---------------------------------------------------------------- the measurement settings
struct mgr_state;
// The measurement settings of the live image into the manager's state: limits, switches, lead
// resistances and the settings fields of the parameter blocks (board_flag: the manager's
// rcdb_board; the type-B byte of prm_rcd is set only when it is not 0).
void setup_unpack_measure(mgr_state *s, uint8_t board_flag);
// The same fields back into the live image, before a save.
void setup_pack_measure(mgr_state *s);
// setup_values.rcd_type from the live image: with the type-B board (flag 1) and rcdBon set,
// rcdBsnsRa + 4; otherwise from rcdwav, and without the board rcdBon is cleared in the image.
void setup_select_rcd_type(setup_values *v, uint8_t board_flag);
// The continuity polarity between the live image (contpol) and prm_cont.iv_polar.
void setup_get_cont_polarity(mgr_state *s);
void setup_put_cont_polarity(mgr_state *s);
// The factory setup in the live image, unpacked into *v and *s: the defaults of the board
// flag with the memory mode in force, the model, release and calibration kept and the language
// of *v; or, when it is there and whole, the factory file of that language. Writes no file.
void setup_factory_defaults(setup_values *v, mgr_state *s, uint8_t board_flag);

// Checks "/etc/.setup" as a PC left it, field by field, before anything of it is used. A file
// of another length than the record, of another model than the live image, or with a field
// outside the values the instrument's pages make (or a threshold that is not a finite number)
// is removed, and the live image and the settings in use stay. An accepted one is loaded as at
// start (setup_load, setup_unpack_measure with s->rcdb_board) and written to the backup.
// 0 when the file is missing or refused (or no buffer was free); when accepted, the backup
// write's result: SETUP_SIZE, -1 when the backup could not be opened or written, the count of
// a short write, 1 when it wrote nothing. May block on the EEPROM.
int setup_validate(mgr_state *s);

// Readers of the text files (resource files, "/usr/etc/.build"): one text field (a run of ' '
// to 'z'), or the line end after it (a run of LF to CR), from the open stream f into buf of
// size bytes: a longer run is consumed whole and kept to its first size - 1 characters, the
// text zero-terminated. 1 when a run was read; 0 when the next byte does not start one
// (nothing consumed, buf unchanged); STREAM_EOF at the end of the stream.
int setup_read_text_field(FILE *f, char *buf, int size);
int setup_read_line_end(FILE *f, char *buf, int size);

}  // namespace korvex
