// setup_defaults.cpp - the two built-in setup images and the small tables beside them.
//
// Both images hold the factory settings and differ only in `model`: the base instrument's
// model number, or that of the instrument with the RCD type-B board. They fill in a setup that
// is missing or short, and the test record's identity takes the model word from them.
#include "storage/setup/setup.h"

namespace korvex {

namespace {

constexpr setup setup_default_image(uint16_t model_number) {
    setup s{};
    s.model = setup_model_bcd(model_number);
    s.release = 1;
    s.dateFmt = 3;
    s.bklitdelay = 2;
    s.shutoff = 5;
    s.mainsFreq = 1;
    s.langu = 2;
    s.sndlevel = 4;
    s.pcSpeed = 4098;  // 115200 bit/s
    s.calDate = 1;
    s.calSpare = 1;
    s.calSite = 1;
    s.contcmpRe = 0.03f, s.contcmpRn = 0, s.contcmpRl = 0.03f;
    s.loopcmpRe = 0.03f, s.loopcmpRn = 0.03f, s.loopcmpRl = 0.03f;
    s._3PcmpRe = 0, s._3PcmpRn = 0, s._3PcmpRl = 0.03f;
    s.contrastLvl = 70;
    s.lumLvl = 99;
    s.UlCode = 1;
    s.contalarm = 2.0f;
    s.contalarmOn = 1, s.contleadOn = 1, s.contpol = 2, s.contcurrt = 200;
    s.ohmalarm = 2000.0f;
    s.MGalarm5 = 1000000.0f, s.MGalarm10 = 1000000.0f, s.MGalarm25 = 250000.0f;
    s.MGalarm50 = 100000.0f, s.MGalarm1k = 50000.0f;
    s.MGalarmOn = 1, s.MGvtest = 1, s.MGsmooth = 1;
    s._3PAlarm = 50.0f;
    s._3PAlarmOn = 1, s._3PLeadOn = 1, s._3PRepeat = 1;
    s.loopZseuil0 = 50.0f, s.loopZseuil1 = 10000.0f, s.loopZseuil2 = 362.0f;
    s.loopZAseuil = 50.0f;
    s.loopLeadOn = 3, s.loopSmth = 1, s.loopRep = 1, s.loopCurrt = 12;
    s.lineAlarm0 = 50.0f, s.lineAlarm1 = 10000.0f, s.lineAlarm2 = 362.0f;
    s.dropAlarm = 1.0f;
    s.rcdalarm1 = 0.3f;
    s.rcdcurrt = 0.03f;
    s.rcdtime = 0.04f;
    s.rcdwav = 17, s.rcdIrate = 1, s.rcdpwr = 3;
    s.rcdUfChk = 0.3f;
    // Trip-time limits {minimum, maximum} by kind (standard, selective, general delayed) and
    // multiplier.
    constexpr float trip[3][4][2] = {
        {{0, 0.3f}, {0, 0.15f}, {0, 0.04f}, {0, 0}},
        {{0.13f, 0.5f}, {0.06f, 0.2f}, {0.04f, 0.15f}, {0, 0}},
        {{0.01f, 0.3f}, {0.01f, 0.15f}, {0.01f, 0.04f}, {0, 0}},
    };
    for (int k = 0; k < 3; k++)
        for (int m = 0; m < 4; m++)
            for (int j = 0; j < 2; j++)
                s.rcdiDta[k][m][j] = trip[k][m][j];
    s.clmpAlarm = 200.0f;
    s.iUref = 2;
    s.RcdSWait = 30;
    s.MaxIfiles = '9';
    return s;
}

}  // namespace

const setup setup_defaults[2] = {setup_default_image(model_number_base),
                                 setup_default_image(model_number_rcdb)};

const setup *setup_defaults_of(uint8_t board_flag) { return &setup_defaults[board_flag ? 1 : 0]; }

const uint16_t ul_volts_table[SETUP_UL_CODES] = {25, 50, 65};
const uint8_t setup_rcd_wave_table[4] = {17, 16, 1, 0};

uint16_t setup_ul_volts(uint32_t code) { return code < SETUP_UL_CODES ? ul_volts_table[code] : 50; }

uint8_t setup_rcd_type_of_wave(uint8_t wave) {
    for (uint8_t t = 0; t < 4; t++)
        if (setup_rcd_wave_table[t] == wave)
            return t;
    return 0;
}

}  // namespace korvex
