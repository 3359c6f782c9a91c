// setup_general.cpp - the general settings between the live setup image and setup_values.
//
// Unpacking turns stored codes into working values (delays in seconds, the RCD type index,
// the RCD kind's two bits); packing turns them back. Fields the pages never change (model,
// release, battery type, calibration, RcdSWait, MaxIfiles, the reserved bytes) are unpacked
// only, and the measurement settings travel through setup_measure.cpp.
#include <cstring>
#include "storage/setup/setup_internal.h"

namespace korvex {

// Kept at '9' unless the live record's MaxIfiles passes is_index_max when unpacked.
char rec_index_max = '9';

namespace {

constexpr int32_t SECONDS_PER_MINUTE = 60;
constexpr uint8_t RCD_START_WAIT_MIN = 30;  // seconds
constexpr uint8_t RCD_TYPES_BY_WAVE = 4;    // rcd_type 0-3 come from rcdwav

// '9' is not accepted, so a record holding '9' leaves rec_index_max as it was, and any character
// outside these ranges is ignored the same way.
bool is_index_max(char c) { return (c >= '1' && c <= '8') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// The live image itself is changed here: a RcdSWait below 30 is raised in setup_live before it is
// copied into v.
void setup_unpack_general(setup_values *v) {
    setup &s = setup_live;
    // A stored wait of 10 seconds becomes 30, both in setup_live and in v->rcd_start_wait.
    if (s.RcdSWait < RCD_START_WAIT_MIN)
        s.RcdSWait = RCD_START_WAIT_MIN;
    if (is_index_max(s.MaxIfiles))
        rec_index_max = s.MaxIfiles;
    v->date_format = s.dateFmt;
    v->sort_order = s.sortOrder;
    // Stored delays are in minutes, so a stored bklitdelay of 2 gives 120 seconds.
    v->backlight_delay = s.bklitdelay * SECONDS_PER_MINUTE;
    v->autooff_delay = s.shutoff * SECONDS_PER_MINUTE;
    v->battery_type = s.battType;
    v->mains_freq = s.mainsFreq;
    v->language = s.langu;
    v->sound_level = s.sndlevel;
    v->pc_speed = s.pcSpeed;
    // Wave 17, 16, 1 or 0 gives type 0, 1, 2 or 3, and any other wave gives 0. A type-B type (4-7)
    // is not produced here.
    v->rcd_type = setup_rcd_type_of_wave(s.rcdwav);
    v->rcd_b_on = s.rcdBon;
    // Only the low two bits of rcdtyp are kept; packing masks the same way, so rcdtyp 6 unpacks as
    // kind 2.
    v->rcd_kind = uint16_t(s.rcdtyp & 3);
    v->rcd_multiplier = s.rcdItype;
    // The copy length is the size of v->rcd_limits, so the two arrays must have the same layout
    // for the copy to land on the right entries.
    memcpy(v->rcd_limits, (const void *)s.rcdiDta, sizeof v->rcd_limits);
    v->rcd_uf_check = s.rcdUfChk;
    const float insul[SETUP_INSUL_ALARMS] = {s.MGalarm5, s.MGalarm10, s.MGalarm25, s.MGalarm50,
                                            s.MGalarm1k};
    memcpy(v->insul_alarms, insul, sizeof insul);
    v->loop_limits[0] = s.loopZseuil0, v->loop_limits[1] = s.loopZseuil1;
    v->loop_limits[2] = s.loopZseuil2;
    v->loop_limit_choice = s.loopZseuilOn;
    v->line_limits[0] = s.lineAlarm0, v->line_limits[1] = s.lineAlarm1;
    v->line_limits[2] = s.lineAlarm2;
    v->line_limit_choice = s.lineAlarmOn;
    v->loop_use_uf = s.loopUseUf;
    v->zidv_toggle = s.zidvToggle;
    // model_release takes the first bytes of the image, where model and release are stored.
    memcpy(v->model_release, (const void *)&s, sizeof v->model_release);
    v->contrast = s.contrastLvl;
    v->luminosity = s.lumLvl;
    v->ul_code = s.UlCode;
    v->vbip_on = s.VbipOn;
    v->debug = s.dbg;
    v->bip_flag = s.bipFlg;
    v->vbip_flag = s.VbipFlg;
    v->rcd_start_wait = s.RcdSWait;
    v->mem_mode = s.memMode;
    v->fuse_delay = s.fuseDelay;
    v->fuse_type = s.fuseType;
    v->fuse_in = s.fuseIn;
}

void setup_pack_general(setup *image, const setup_values *v) {
    setup &s = *image;
    s.langu = uint8_t(v->language);
    s.dateFmt = uint8_t(v->date_format);
    // Seconds go back to minutes with truncation: 150 seconds are stored as 2 minutes and unpack
    // as 120.
    s.bklitdelay = uint8_t(v->backlight_delay / SECONDS_PER_MINUTE);
    s.shutoff = uint8_t(v->autooff_delay / SECONDS_PER_MINUTE);
    s.mainsFreq = uint8_t(v->mains_freq);
    s.pcSpeed = v->pc_speed;
    s.sndlevel = uint8_t(v->sound_level);
    s.lumLvl = v->luminosity;
    s.contrastLvl = v->contrast;
    s.VbipOn = v->vbip_on;
    s.bipFlg = v->bip_flag;
    s.VbipFlg = v->vbip_flag;
    s.rcdtyp = uint8_t(v->rcd_kind & 3);
    s.rcdItype = v->rcd_multiplier;
    s.rcdBon = v->rcd_b_on;
    s.rcdUfChk = v->rcd_uf_check;
    memcpy((void *)s.rcdiDta, v->rcd_limits, sizeof v->rcd_limits);
    s.dbg = v->debug;
    s.MGalarm5 = v->insul_alarms[0], s.MGalarm10 = v->insul_alarms[1];
    s.MGalarm25 = v->insul_alarms[2], s.MGalarm50 = v->insul_alarms[3];
    s.MGalarm1k = v->insul_alarms[4];
    s.loopZseuil0 = v->loop_limits[0], s.loopZseuil1 = v->loop_limits[1];
    s.loopZseuil2 = v->loop_limits[2];
    s.loopZseuilOn = v->loop_limit_choice;
    s.lineAlarm0 = v->line_limits[0], s.lineAlarm1 = v->line_limits[1];
    s.lineAlarm2 = v->line_limits[2];
    s.lineAlarmOn = v->line_limit_choice;
    s.loopUseUf = v->loop_use_uf;
    s.zidvToggle = v->zidv_toggle;
    s.fuseDelay = v->fuse_delay;
    s.fuseType = v->fuse_type;
    s.fuseIn = v->fuse_in;
    s.memMode = v->mem_mode;
    s.sortOrder = v->sort_order;
    // A type-B type (4-7) keeps the wave code the image holds.
    if (v->rcd_type < RCD_TYPES_BY_WAVE)
        s.rcdwav = setup_rcd_wave_table[v->rcd_type];
}

// Always 0.
int setup_user_index() { return 0; }

}  // namespace korvex
