// mgr_state.h - the measurement manager's state record: everything the measurement screens
// share, owned by mgrd for its whole run.
//
// Only the mgrd thread reads or writes it; no lock guards it. It is zeroed before anything
// else at start-up and saved whole to "/etc/.xgui" at standby, so its image is read back
// only by the same build: the record opens with a layout word and a build word that the
// resume compares before it takes an image (mgr_state_stamp, mgr_state_is_ours).
//
// The block copies are laid out exactly as their shared-memory blocks (mgr_blocks.h), so
// each is written to or read from "/dev/mem" in one piece; the parameter block copies are the
// only source of what the co-processor is sent. Fields that are copies of setup fields keep
// the setup's names; 3PAlarm and 3Pcmp, which no C name can spell, are alarm_3p and cmp_3p.
#pragma once
#include <cstddef>
#include <cstdint>
#include "drivers/pwr/dev_pwr.h"
#include "mgr/mgr_blocks.h"
#include "storage/setup/setup_values.h"

namespace korvex {

struct test_record;

// The measurement sequencing states (mgr_seq.cpp).
enum class seq : uint8_t {
    idle = 0,               // nothing wanted
    start_monitor = 1,      // start monitoring requested
    start_measure = 2,      // start the measurement of the rotary position requested
    stop_then_measure = 3,  // stopping, then measure
    none = 4,               // no action
    measure_started = 5,    // measurement started, waiting for busy
    measuring = 6,
    stop_then_monitor = 7,  // stopping, then monitor
    monitor_started = 8,    // monitoring started, waiting for busy
    monitoring = 9,
};

// data_fresh: what arrived since the last start.
constexpr uint16_t FRESH_R8C = 1u << 0;
constexpr uint16_t FRESH_VOLT_NEW = 1u << 1, FRESH_VOLT_SHOWN = 1u << 2;
constexpr uint16_t FRESH_AMP = 1u << 3, FRESH_WATT = 1u << 4, FRESH_FFT = 1u << 5,
                   FRESH_CONT = 1u << 6, FRESH_OHM = 1u << 7, FRESH_MOHM = 1u << 8,
                   FRESH_3P = 1u << 9, FRESH_LOOP = 1u << 10, FRESH_RCD = 1u << 11,
                   FRESH_CURVL = 1u << 13, FRESH_CURVN = 1u << 14;
constexpr uint16_t FRESH_MSRD = 1u << 15;

constexpr int R8C_REGISTERS = 79;  // 0-52 r8c_res, 53-78 r8c_prm

struct mgr_state {
    // ---- resume check: the image of "/etc/.xgui" is taken only from this layout and build
    uint32_t layout_word;
    uint32_t build_word;

    // ---- setup copies (setup_unpack_measure fills them, setup_pack_measure stores them back)
    float contalarm;     // continuity alarm limit, ohm
    float ohmalarm;      // alarm limit of the resistance test, ohm
    float mg_alarm;      // insulation limit of the chosen test voltage, 0 when off
    float alarm_3p;      // 3PAlarm: three-pole earth resistance limit, ohm
    float line_alarm;    // line impedance or fault-current limit by the line limit mode
    float loop_alarm;    // loop impedance or fault-current limit by the loop limit mode
    float loopZAseuil;   // earth-by-loop resistance limit
    float clmpAlarm;     // clamp current alarm threshold, A
    float rcdalarm0;     // RCD minimum trip time, s
    float rcdalarm1;     // RCD maximum trip time, s
    float dropAlarm;     // voltage-drop limit, %
    // Bit 0 contalarmOn, 1 ohmalarmOn, 2 3PAlarmOn, 3-4 line limit mode, 5-6 loop limit mode,
    // 7 with bit 0 of limit_enable2 (read together as 16 bits) the earth-by-loop limit mode.
    uint8_t limit_enable;
    uint8_t limit_enable2;  // bit 1 MGalarmOn, bit 2 clmpAlarmOn, bit 3 dropAlarmOn
    uint32_t rcdalarmOn;    // RCD limit mode 0-3
    float contcmp[3];       // contcmpRe, contcmpRn, contcmpRl
    float loopcmp[3];       // loopcmpRe, loopcmpRn, loopcmpRl
    float cmp_3p[3];        // 3PcmpRe, 3PcmpRn, 3PcmpRl
    uint8_t lead_enable;    // bit 0 continuity, bit 1 resistance, further bits per family

    // ---- parameter block copies, in this order
    struct prm_acq prm_acq;
    struct prm_cont prm_cont;
    struct prm_ohm prm_ohm;
    struct prm_mohm prm_mohm;
    struct prm_rcd prm_rcd;
    struct prm_3p prm_3p;
    struct prm_loop prm_loop;
    // owned by the harmonics pages
    int32_t harm_kind;
    int32_t harm_scale;     // the initialisation event sets it to 1
    int32_t harm_thd_ref;
    uint32_t harm_max;
    uint16_t iUref;         // network-voltage choice of the measurement pages

    // ---- result copies
    struct res_volt res_volt;         // read whenever voltage monitoring reports
    uint8_t result[MGR_RESULT_SIZE];  // the current family's result block, from its start
    int16_t UlCode;                   // touch-voltage limit code: 0 25 V, 1 50 V, 2 65 V
    res_curve res_curvl;              // line voltage curve of the power test
    res_curve res_curvn;              // neutral voltage curve of the power test

    // ---- messages and sequencing (the first four are copied together into a test record)
    uint32_t msr_error;     // error bits of the last result or check
    uint32_t msr_warning;   // warning bits of the last result or check
    int16_t info_msg;       // information message (201-210) waiting to be shown, 0 none
    int16_t error_msg;      // error or warning message of the error page, 0 none
    int16_t page_value;     // scratch of the current settings page
    seq seq_state;
    struct setup_values setup_values;  // the unpacked general settings

    // ---- descriptors, deadlines and links (deadlines: seconds of time(), 0 none)
    int32_t mem_fd;         // "/dev/mem", read and write, non-blocking
    int32_t pc_port_fd;     // serial port of the setup pages, -1 when closed
    int32_t log_fd;         // debug log, -1 when none
    int32_t saved_fd;       // kept by the restore-default page, -1 when none
    int32_t r8c_rd_fd;      // "/dev/r8c0" for reading (non-blocking), watched by the loop
    int32_t r8c_wr_fd;      // "/dev/r8c0" for writing
    int32_t rotary_code;    // kb_code of the switch position in force (27 OFF, 28-39)
    uint32_t autooff_deadline;
    uint32_t backlight_deadline;
    uint32_t msr_deadline;  // a running sequence counts as timed out after it
    uint32_t timeout_count; // time-outs so far (debug)
    uint32_t msrd_reads;    // result reads since the last time-out (debug)
    struct prm_msrd prm_msrd;      // the start/stop block as last sent
    struct res_msrd res_msrd;      // the status block as last read: busy when non-zero
    uint8_t r8c_regs[R8C_REGISTERS];
    uint16_t data_fresh;    // FRESH_* bits
    uint32_t lead_comp_pending;  // the next start sends the position's lead-compensation block
    test_record *cur_record;     // always the process-wide test record buffer
    uint8_t msr_done;       // a result of this screen went into the current record
    uint8_t restart_monitor;     // 1: the screen restarts monitoring at its next step

    // ---- battery and board
    struct pwr_status pwr_status;  // the battery block of "/dev/pwr0"
    uint8_t charge_kind;    // picture kind of the charging screen: 1, 3 or 5
    uint8_t charge_kind_shown;
    uint32_t battery_check_time;   // last charger step, 0 none yet
    uint32_t lowbatt_check_time;   // last low-battery check, 0 none yet
    uint8_t charger;        // last mgr_charger_state (0, 1, 2; 255 at start)
    int16_t pwr_error;      // -1 after "/dev/pwr0" could not be opened
    uint8_t mains_range;    // 0, 1 or 2
    uint8_t unom_choice;    // network-voltage choice in use
    uint32_t clock_shown;   // time last shown by the status-bar clock
    uint8_t screen_settled; // cleared by every screen switch
    uint8_t screen_events;  // readable shared-memory events while not settled
    uint32_t read_mask;     // result blocks found fresh at the last time-out
    uint16_t board_cmd;     // last indicator command sent to "/dev/board"
    uint16_t charger_cmd_sent;
    uint8_t memory_present; // the results memory is usable
    uint8_t remote_button_state;  // 0 idle, 1 a press acted on, 2 released since
    uint8_t popup_block;    // non-zero: mgr_tick's events open no error page
    int16_t invert_ln_sent; // L/N reversal last sent to the R8C, -2 after a reset
    uint8_t rcdb_board;     // RCD type-B board: 0, 1, 255 not known
    uint8_t device_option;  // the protective-device choice is offered
    uint8_t drop_option;    // the voltage-drop screens are offered
};

static_assert(offsetof(mgr_state, error_msg) - offsetof(mgr_state, msr_error) == 10,
              "the four message words lie together, as a test record holds them");

// The layout of mgr_state this build writes; a different record size never matches it.
constexpr uint32_t MGR_STATE_VERSION = 1;
constexpr uint32_t MGR_STATE_LAYOUT = MGR_STATE_VERSION << 24 | (uint32_t)sizeof(mgr_state);

// Writes the layout and build words into the head of s.
void mgr_state_stamp(mgr_state *s);
// Whether an image (of at least sizeof(mgr_state) bytes) was written by this layout and build.
bool mgr_state_is_ours(const mgr_state *image);

// 1 while live measurements are shown, 2 while a stored test record is shown; set by the
// memory key of the screens, read by the status bar, the automatic power-off and the backlight.
constexpr int32_t DISPLAY_LIVE = 1, DISPLAY_STORED = 2;
extern int32_t display_source;

}  // namespace korvex
