// setup_values.h - the general settings of the setup record, unpacked for the screens.
//
// One setup_values record lives inside the manager's state record for the whole run of mgrd.
// setup_unpack_general fills it from the live setup image and setup_save packs it back; between
// the two, the settings pages and the screens read and change it directly. Only the screen-loop
// thread of mgrd touches it, so nothing guards it.
//
// The layout is this build's own (no other program reads it; the standby file holds it as part
// of the whole manager state, written and read by the same build). Working fields that other
// screens keep beside the stored settings, which the setup file does not hold, belong at the end
// and are defined with those screens.
#pragma once
#include <cstdint>

namespace korvex {

constexpr int SETUP_RCD_LIMITS = 24;  // trip-time limits: 3 RCD kinds x 4 multipliers x {min, max}
constexpr int SETUP_INSUL_ALARMS = 5; // insulation thresholds, one per test-voltage index
constexpr int SETUP_ZLIMITS = 3;      // stored loop or line limit values

struct setup_values {
    int32_t date_format;       // dateFmt, 0-4
    uint8_t sort_order;        // sortOrder of the results memory
    int32_t backlight_delay;   // bklitdelay x 60, seconds
    int32_t autooff_delay;     // shutoff x 60, seconds; 0 = never
    int32_t battery_type;      // battType: 0 nickel-metal-hydride pack, else alkaline cells
    int32_t mains_freq;        // mainsFreq: 0 16.67 Hz, 1 50 Hz, 2 60 Hz
    int32_t language;          // langu: 1-5 the folders l1 to l5, 6 the folder usr
    int32_t sound_level;       // sndlevel, 0 (silent) to 4
    uint16_t pc_speed;         // pcSpeed, a terminal speed code
    uint8_t rcd_type;          // 0-3 from rcdwav, 4-7 the type-B types rcdBsnsRa + 4
    uint8_t rcd_b_on;          // rcdBon
    uint16_t rcd_kind;         // rcdtyp & 3
    int16_t rcd_multiplier;    // rcdItype, 0-6
    float rcd_limits[SETUP_RCD_LIMITS];  // seconds, at 8k + 2m + j: kind k, multiplier m, j 0 min 1 max
    float rcd_uf_check;        // rcdUfChk: 0 off, or 0.2 to 0.5
    float insul_alarms[SETUP_INSUL_ALARMS];  // MGalarm5 .. MGalarm1k, ohm
    float loop_limits[SETUP_ZLIMITS];        // loopZseuil0 .. 2
    uint8_t loop_limit_choice;               // loopZseuilOn, 0-3
    float line_limits[SETUP_ZLIMITS];        // lineAlarm0 .. 2
    uint8_t line_limit_choice;               // lineAlarmOn, 0-3
    uint8_t loop_use_uf;       // loopUseUf
    uint8_t zidv_toggle;       // zidvToggle: 1, the line position opens the voltage-drop screens
    uint8_t drop_zref_mode;    // voltage-drop reference: 0 measured, 1 zero, 2 drop_zref (not saved)
    uint8_t model_release[4];  // model and release, bytes 0-3 of the record as stored
    uint8_t contrast;          // contrastLvl
    uint8_t luminosity;        // lumLvl, 1-99
    uint8_t ul_code;           // UlCode as loaded; read only (the working copy is the manager's)
    uint8_t vbip_on;           // VbipOn
    uint8_t debug;             // dbg
    uint8_t bip_flag;          // bipFlg: the alarm tone marks a pass (1) instead of a fail (0)
    uint8_t vbip_flag;         // VbipFlg
    uint8_t rcd_start_wait;    // RcdSWait, seconds, at least 30
    uint8_t mem_mode;          // memMode: 0 tree, 1 tabular
    int32_t fuse_delay;        // fuseDelay, disconnection-time index
    int32_t fuse_type;         // fuseType, protective-device kind index
    int32_t fuse_in;           // fuseIn, rating row
};

}  // namespace korvex
