// The filter files of both built-in images against their definition: every file, section,
// data path, base and parameter, each parameter with its type, size and offset, found by btb's
// own searches; and, read by a separate reader here, nothing else in the files, and no '/'
// inside a section where it would end the section early.
//
// The expected lists are written as the definition gives them, "NAME Tsize@offset"; the long
// regular runs (y000 to y255, h01 to h51, the RCD time limits, the volt block's zero runs) are
// generated.
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>
#include "drivers/ramdisk/dev_ramdisk.h"
#include "fs/vfs.h"
#include "programs/btb/btb.h"
#include "rtos.h"
#include "ulib/syscalls.h"
#include "utils_test_util.h"

namespace korvex {
namespace {

// The larger files exceed what a file of the RAM root holds (1024 bytes): they go onto a ufs
// volume on the RAM disk, which needs the room.
const bool s_heap = (cpu_heap_configure(32u << 20), true);

// One parameter as the definition writes it; equality needs all four fields, so comparing lists
// reports any difference of name, type, size or offset.
struct filter_param {
    std::string name;
    char type;
    int size, offset;
    bool operator==(const filter_param &o) const {
        return name == o.name && type == o.type && size == o.size && offset == o.offset;
    }
};
using param_list = std::vector<filter_param>;

// Prints the same "NAME Tsize@offset" form the lists use, e.g. {"vl", 'd', 2, 0} as "vl d2@0", so
// a failure message reads like the definition.
std::ostream &operator<<(std::ostream &os, const filter_param &p) {
    return os << p.name << " " << p.type << p.size << "@" << p.offset;
}

// "vl d2@0, vn d2@2" as a list.
param_list parse_list(const std::string &text) {
    param_list out;
    // A name is any run without space or comma (so "thd-r" and "3PcmpRe" match), the type one
    // lowercase letter, size and offset decimal; text between matches, such as ", ", is skipped,
    // and an item that fails to match is dropped without a report.
    std::regex item("([^ ,]+) ([a-z])([0-9]+)@([0-9]+)");
    for (std::sregex_iterator it(text.begin(), text.end(), item), end; it != end; ++it)
        out.push_back({(*it)[1], (*it)[2].str()[0], std::stoi((*it)[3]), std::stoi((*it)[4])});
    return out;
}

// Concatenates the parts in the order given, which is the order the parameters must appear in the
// file.
param_list join(std::initializer_list<param_list> parts) {
    param_list out;
    for (auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Left-pads with zeros to width, e.g. digits(7, 3) is "007"; called only with numbers no longer
// than width.
std::string digits(int n, int width) {
    std::string s = std::to_string(n);
    return std::string(width - (int)s.size(), '0') + s;
}

// y000 d1@0 to y255 d1@255.
param_list curve_samples() {
    // One byte per sample at its own index, filling 0 to 255 so that the curve tails begin at 256.
    param_list out;
    for (int n = 0; n < 256; n++)
        out.push_back({"y" + digits(n, 3), 'd', 1, n});
    return out;
}

// h01 d2@32 to h51 d2@132.
param_list harmonics() {
    // n = 1 gives h01 at 32, right after FFT_HEAD's rms_val (28 to 31); n = 51 gives h51 at 132,
    // whose two bytes end at 133, just before FFT_TAIL's res1 at 134.
    param_list out;
    for (int n = 1; n <= 51; n++)
        out.push_back({"h" + digits(n, 2), 'd', 2, 32 + 2 * (n - 1)});
    return out;
}

// rcdRiDDtaT f4 at 198 + 4 (8R + 2D + T), T fastest, then D.
param_list rcd_times() {
    // The loop order makes t vary fastest. Example: r = 1, d = 2, t = 1 is rcd1iD2ta1 at 198 + 4 *
    // (8 + 4 + 1) = 250. The first entry at 198 follows rcdUfChk (194 to 197); the last, r = 2, d
    // = 3, t = 1, sits at 290 to 293, right before SETUP_AFTER_RCD_TIMES starts at 294.
    param_list out;
    for (int r = 0; r < 3; r++)
        for (int d = 0; d < 4; d++)
            for (int t = 0; t < 2; t++)
                out.push_back({"rcd" + std::to_string(r) + "iD" + std::to_string(d) + "ta" + std::to_string(t),
                               'f', 4, 198 + 4 * (8 * r + 2 * d + t)});
    return out;
}

// sz_iK, sz_vK, then the pairs uzp_iK/uzn_iK and uzp_vK/uzn_vK.
param_list volt_runs() {
    // Two-byte runs that start where VOLT_HEAD's rap_amp (75 to 78) ends: sz_i0 to sz_i7 at 79 to
    // 93, sz_v at 95 to 109. Then come uzp/uzn pairs four bytes apart, side i from 111 and side v
    // from 143 (111 + 4 * 8). uzn_v7 at 173 ends at 174, before VOLT_TAIL at 175.
    param_list out;
    for (int k = 0; k < 8; k++)
        out.push_back({"sz_i" + std::to_string(k), 'd', 2, 79 + 2 * k});
    for (int k = 0; k < 8; k++)
        out.push_back({"sz_v" + std::to_string(k), 'd', 2, 95 + 2 * k});
    for (const char *side : {"i", "v"})
        for (int k = 0; k < 8; k++) {
            // Each pair takes four bytes: uzp at at, uzn at at + 2.
            int at = (side[0] == 'i' ? 111 : 143) + 4 * k;
            out.push_back({"uzp_" + std::string(side) + std::to_string(k), 'd', 2, at});
            out.push_back({"uzn_" + std::string(side) + std::to_string(k), 'd', 2, at + 2});
        }
    return out;
}

// The twelve adjust sections lie back to back in /etc/.adjust, all two-byte d fields. Each base in
// expected_files is the previous base plus that section's size: volt has 8 fields (16 bytes), so
// integr starts at 16; integr has 10 (20 bytes), so hide_rcd starts at 36.
const char *const ADJUST_VOLT =
        "vl d2@0, vn d2@2, piquet d2@4, pwr_step d2@6, pwr d2@8, megohm d2@10, courant d2@12, "
        "cisa d2@14";
const char *const ADJUST_INTEGR =
        "int1_vl d2@0, int2_vl d2@2, int3_vn d2@4, int4_vn d2@6, int3_vpi d2@8, "
        "int4_vpi d2@10, int5_vpe d2@12, int6_vpe d2@14, res1 d2@16, res2 d2@18";
const char *const ADJUST_HIDE_RCD =
        "v_top d2@0, i_top d2@2, i_decay d2@4, ratio d2@6, delay d2@8, res1 d2@10, res2 d2@12";
const char *const ADJUST_RCD =
        "i_gen_gamme0 d2@0, i_gen_gamme1 d2@2, i_gen_gamme2 d2@4, ih_meas d2@6, il_meas d2@8, "
        "res1 d2@10";
const char *const ADJUST_LOOP =
        "i_12ma d2@0, i_9ma d2@2, i_6ma d2@4, i_trip d2@6, i_clamp d2@8, coeff_self d2@10, "
        "ofst_zi_zs d2@12";
const char *const ADJUST_EARTH =
        "lpe d2@0, npe d2@2, ln d2@4, pen d2@6, gain_diff1 d2@8, gain_diff5 d2@10, "
        "corr_rh d2@12";
const char *const ADJUST_MEGOHM =
        "v_50v d2@0, v_100v d2@2, v_250v d2@4, v_500v d2@6, v_1000v d2@8, i_gamme0 d2@10, "
        "i_gamme1 d2@12, i_gamme2 d2@14";
const char *const ADJUST_KOHM =
        "v_gen d2@0, offset_ohm d2@2, res1 d2@4";
const char *const ADJUST_CONT =
        "gain_12 d2@0, offset_12 d2@2, gain_200 d2@4, offset_200 d2@6, uv_200ma d2@8, "
        "uv_12ma d2@10, offset_200_neg d2@12, r_int_cont d2@14";
// nextdate is four bytes, so sitedate spans 6 bytes, and temp's base is 128 + 6 = 134.
const char *const ADJUST_SITEDATE =
        "site d2@0, nextdate d4@2";
const char *const ADJUST_TEMP =
        "up d2@0, low d2@2, res1 d2@4, res2 d2@6";
const char *const ADJUST_MISC =
        "clamp d2@0, rod d2@2, dv_npe d2@4, r_top_adj d2@6, clamp10k d2@8, res1 d2@10, "
        "res2 d2@12";
// Offsets leave gaps, e.g. byte 4 after release (2 to 3), byte 8, bytes 11 to 12 and 17 to 20. The
// reader compares only named parameters, so the file must name none there either. rcdUfChk ends at
// 197, where rcd_times begins.
const char *const SETUP_BEFORE_RCD_TIMES =
        "model d2@0, release d2@2, dateFmt d1@5, bklitdelay d1@6, shutoff d1@7, langu d1@9, "
        "sndlevel d1@10, calDate d4@13, calSite d2@21, contcmpRe f4@23, contcmpRn f4@27, "
        "contcmpRl f4@31, loopcmpRe f4@35, loopcmpRn f4@39, loopcmpRl f4@43, 3PcmpRe f4@47, "
        "3PcmpRn f4@51, 3PcmpRl f4@55, contrastLvl d1@59, lumLvl d1@60, UlCode d1@61, "
        "VbipOn d1@62, contalarm f4@63, contalarmOn d1@67, contleadOn d1@68, contpol d1@69, "
        "contRep d1@70, contcurrt d1@71, ohmalarm f4@72, ohmalarmOn d1@76, ohmleadOn d1@77, "
        "ohmrep d1@78, MGalarm5 f4@79, MGalarm10 f4@83, MGalarm25 f4@87, MGalarm50 f4@91, "
        "MGalarm1k f4@95, MGalarmOn d1@99, MGrepeat d1@100, MGvtest d1@101, MGsmooth d1@102, "
        "3PAlarm f4@103, 3PAlarmOn d1@107, 3PLeadOn d1@108, 3Pmode d1@109, 3PRepeat d1@110, "
        "loopZseuil0 f4@111, loopZseuil1 f4@115, loopZseuil2 f4@119, loopZseuilOn d1@123, "
        "loopZAseuil f4@124, loopZAseuilOn d1@128, loopLeadOn d1@129, loopSmth d1@130, "
        "loopRep d1@131, loopCurrt d1@132, lineAlarm0 f4@133, lineAlarm1 f4@137, "
        "lineAlarm2 f4@141, lineAlarmOn d1@145, dropAlarm f4@146, dropAlarmOn d1@150, "
        "loopUseUf d1@151, zidvToggle d1@152, fuseDelay f4@153, fuseType f4@157, "
        "fuseIn f4@161, rcdalarm0 f4@165, rcdalarm1 f4@169, rcdalarmOn d4@173, "
        "rcdcurrt f4@177, rcdtime f4@181, rcdwav d1@185, rcdinput d1@186, rcdIrate d1@187, "
        "rcdpwr d1@188, rcdtyp d1@189, rcdItype d2@190, rcdLeadOnDt d1@192, "
        "rcdLeadOnDn d1@193, rcdUfChk f4@194";
// Starts at 294, right after the last rcd time (290 to 293).
const char *const SETUP_AFTER_RCD_TIMES =
        "rcdBsnsRa d1@294, rcdBon d1@295, clmpAlarm f4@296, clmpAlarmOn d1@300, dbg d1@301, "
        "bipFlg d1@302, VbipFlg d1@303, iUref d1@304, RcdSWait d1@305, MaxIfiles d1@306, "
        "memMode d1@307";
const char *const BOOT =
        "version s8@0";
const char *const SNUM =
        "val d4@0";
const char *const P3 =
        "error d4@0, warning d4@4, re f4@8, rh f4@12, rs f4@16, vlpe f4@20, vnpe f4@24, "
        "vln f4@28, fp f4@32, vpen f4@36, igln f4@40, iglpe f4@44, freq_gen f4@48, res1 d4@52";
const char *const AMP =
        "error d4@0, warning d4@4, pgai_gain d1@8, freq f4@9, i_moy f4@13, i_rms f4@17, "
        "reserved1 d4@21";
// soft is a 38-byte s field at 4, behind rcdb; M16C has no rcdb, so its soft starts at 3.
const char *const ARM7 =
        "pile d1@0, hard d1@1, mode d1@2, rcdb d1@3, soft s38@4";
const char *const CAL =
        "date d4@0, site d2@4";
const char *const CALIB =
        "intl1 f4@0, intl2 f4@4, intnoupi1 f4@8, intnoupi2 f4@12, intpe1 f4@16, intpe2 f4@20, "
        "hightcurent f4@24, error l4@28, warning l4@32, reserved1 l4@36, reserved2 l4@40";
const char *const CONT =
        "rx f4@0, rxp f4@4, rxm f4@8, error d4@12, warning d4@16, current f4@20, rcompl f4@24, "
        "rcompn f4@28, rcomppe f4@32, res1 d4@36, res2 d4@40";
const char *const DROP =
        "deltav f4@0, zi1 f4@4, zi2 f4@8, in f4@12, un f4@16, error d4@20, warning d4@24";
const char *const LOOP =
        "ik f4@0, isel f4@4, zln f4@8, rln f4@12, lln f4@16, zlpe f4@20, rlpe f4@24, "
        "llpe f4@28, rpe f4@32, znpe f4@36, rnpe f4@40, lnpe f4@44, la f4@48, za f4@52, "
        "ra f4@56, lasel f4@60, zasel f4@64, rasel f4@68, error d4@72, warning d4@76, "
        "uf f4@80, ufk f4@84";
const char *const M16C =
        "pile d1@0, hard d1@1, mode d1@2, soft s38@3";
const char *const MOHM =
        "rx f4@0, vx f4@4, ix f4@8, error d4@12, warning d4@16, res1 d4@20, res2 d4@24";
const char *const OHM =
        "rx f4@0, error d4@4, warning d4@8, vmeas f4@12, res1 d4@16";
const char *const P3_PRM =
        "iv_mode d1@0, iv_frequency d2@1, iv_verbose d1@3, iv_coeflpe d2@4, iv_coefnpe d2@6, "
        "iv_coefln d2@8, iv_coefpen d2@10, iv_coefga1 d2@12, iv_coefga5 d2@14, "
        "iv_freq_gen d2@16, iv_filtrepi d1@18, iv_exec_cpt d2@19, iv_complead_re f4@21, "
        "iv_complead_rh f4@25, iv_complead_rs f4@29";
const char *const ACQ_PRM =
        "iv_function d1@0, iv_verbose d1@1, iv_frequency d2@2, iv_firstload d1@4, "
        "iv_exec_cpt d2@5, iv_voltage_limit d2@7, iv_trace_out d1@9, iv_coefl d2@10, "
        "iv_coefn d2@12, iv_coefi d2@14, iv_coefpwr d2@16, iv_coefph d2@18, iv_coefmg d2@20, "
        "iv_coefpi d2@22, iv_clamp d1@24, iv_triphase d1@25";
const char *const CONT_PRM =
        "iv_verbose d1@0, iv_polar d1@1, iv_sound_level d1@2, iv_repeat d2@3, iv_curent d2@5, "
        "iv_seuil f4@7, iv_complead_cont f4@11, iv_domfreq d2@15, res1 d4@17, res2 d4@21";
const char *const LOOP_PRM =
        "iv_smoothvalue d2@0, iv_function d2@2, iv_current d2@4, iv_25_50 d2@6, "
        "iv_verbose d2@8, iv_clampvalue d2@10, iv_repeat d2@12, iv_coefa1 d2@14, "
        "iv_complead_l f4@16, iv_complead_pe f4@20, iv_complead_n f4@24, iv_useuf d1@28, "
        "iv_proportion f4@29, res1 d4@33";
const char *const MOHM_PRM =
        "iv_smooth d1@0, iv_vtest d1@1, iv_verbose d1@2, iv_repeat d2@3, iv_domfreq d2@5, "
        "reserved1 d4@7, reserved2 d4@11";
const char *const OHM_PRM =
        "iv_verbose d1@0, iv_sound_level d1@1, iv_repeat d2@2, iv_seuil f4@4, "
        "iv_complead_ohm f4@8, reserved1 d4@12, reserved2 d4@16";
const char *const RCD_PRM =
        "iv_groundrodselected d1@0, iv_currentinput d1@1, iv_voltagesecurity d1@2, "
        "iv_ratedcurrent f4@3, iv_mode d1@7, iv_currentproportion d1@8, iv_signalcurrent d1@9, "
        "iv_verbose d1@10, iv_power d1@11, iv_timemesure f4@12, iv_loop_proportion f4@16, "
        "iv_tempo_type_s d1@20, res1 d1@21, res2 d2@22";
const char *const PWR =
        "capacity_max d2@0, capa_rest d2@2, adapter d1@4";
// flg_start at 52 is the last byte, so r8c_prm begins at base 53 of the same /dev/r8c0.
const char *const R8C_RES =
        "version d2@0, interrupt d1@2, msr_info_clamp d1@3, msr_info_remote d1@4, "
        "msr_info_temp d1@5, msr_info_batt d1@6, msr_fltr_current d2@7, msr_fltr_temp d2@9, "
        "msr_fltr_batt d2@11, msr_vlpe d2@13, msr_vnpe d2@15, msr_vpipe d2@17, "
        "msr_vkeype d2@19, max_vlpe d2@21, max_vnpe d2@23, max_vpipe d2@25, max_vkeype d2@27, "
        "cal_zero_ul d2@29, cal_zero_un d2@31, cal_zero_upi d2@33, cal_zero_ukey d2@35, "
        "cal_zero_upe d2@37, cal_scale_ul d2@39, cal_scale_un d2@41, cal_scale_upi d2@43, "
        "cal_scale_ukey d2@45, cal_scale_upe d2@47, cal_zero_i d2@49, status d1@51, "
        "flg_start d1@52";
const char *const RCD =
        "error d4@0, warning d4@4, currentgenerated f4@8, meascurrent f4@12, delay f4@16, "
        "zlpe f4@20, rlpe f4@24, llpe f4@28, rpe f4@32, la f4@36, za f4@40, ra f4@44, "
        "uf f4@48, tempo_type_s d1@52, res1 d1@53, res2 d2@54";
const char *const WATT =
        "error d4@0, warning d4@4, i_probe d1@8, pgav_gain d1@9, pgai_gain d1@10, "
        "vlpe_moy f4@11, vlpe_rms f4@15, i_rms f4@19, cos_phi f4@23, fdp f4@27, adjph d2@31, "
        "pwr_moy f4@33, pwr_app f4@37, freq f4@41, res1 d4@45";
// Follows y255 at 255; CURVN_TAIL differs only in its two names.
const char *const CURVL_TAIL =
        "vlpe_max f4@256, vlpe_rms f4@260, res1 l4@264";
const char *const CURVN_TAIL =
        "vnpe_max f4@256, vnpe_rms f4@260, res1 l4@264";
const char *const FFT_HEAD =
        "error l4@0, warning l4@4, thd-r f4@8, thd-f f4@12, coeff_to_RMS f4@16, frq_acq f4@20, "
        "frq_mes f4@24, rms_val f4@28";
const char *const FFT_TAIL =
        "res1 l4@134";
const char *const VOLT_HEAD =
        "error d4@0, warning d4@4, pgav_gain d1@8, pgai_gain d1@9, vln_gain d1@10, "
        "vlpe_moy f4@11, vnpe_moy f4@15, vln_moy f4@19, vmeg_moy f4@23, vpiq_moy f4@27, "
        "vlpe_rms f4@31, vnpe_rms f4@35, vln_rms f4@39, vmeg_rms f4@43, vpiq_rms f4@47, "
        "vpiq_noise_roddet d1@51, rpi f4@52, vlpe_acdc d2@56, vnpe_acdc d2@58, vln_acdc d2@60, "
        "vmeg_acdc d2@62, vpiq_acdc d2@64, freq f4@66, phi f4@70, info_phase d1@74, "
        "rap_amp f4@75";
const char *const VOLT_TAIL =
        "zero_res1 l4@175, reserved1 l4@179";
// Same as R8C_PRM_BOOT up to maxvoltagereset at 14; the app adds five two-byte fields at 15 to 24,
// which moves irq_query from 15 to 25.
const char *const R8C_PRM_APP =
        "loop_information d1@0, invert_ln d1@1, intgr_high_voltage d1@2, "
        "enable_interrupt d1@3, bound_voltage d2@4, amplitude_adjust d1@6, passwd_adjust d2@7, "
        "start_adjust d1@9, bound_temp d2@10, bound_batt d2@12, maxvoltagereset d1@14, "
        "alertDefault d2@15, alertRatio d2@17, deuxFils d2@19, reserve2 d2@21, reserve3 d2@23, "
        "irq_query d1@25";
const char *const R8C_PRM_BOOT =
        "loop_information d1@0, invert_ln d1@1, intgr_high_voltage d1@2, "
        "enable_interrupt d1@3, bound_voltage d2@4, amplitude_adjust d1@6, passwd_adjust d2@7, "
        "start_adjust d1@9, bound_temp d2@10, bound_batt d2@12, maxvoltagereset d1@14, "
        "irq_query d1@15";

// One header "/section|path@base;" and the parameters below it, in file order.
struct filter_section {
    const char *section, *path;
    int base;
    param_list params;
};
// image names the folder under KORVEX_ROOTFS_SOURCE, "app" or "boot"; file is the name under
// share/btb.
struct filter_file {
    const char *image, *file;
    std::vector<filter_section> sections;
};

// Sections are matched by index, so their order here must be the order in the file. Different
// files may reuse a section name ("rcd" in .btb and .frcd) or a path and base ("3p" and "drop"
// both at /dev/mem 8960).
std::vector<filter_file> expected_files() {
    auto l = parse_list;
    const char *mem = "/dev/mem", *adjust = "/etc/.adjust";
    return {
        {"app", ".btb", {{"volt", adjust, 0, l(ADJUST_VOLT)}, {"integr", adjust, 16, l(ADJUST_INTEGR)},
                         {"hide_rcd", adjust, 36, l(ADJUST_HIDE_RCD)}, {"rcd", adjust, 50, l(ADJUST_RCD)},
                         {"loop", adjust, 62, l(ADJUST_LOOP)}, {"earth", adjust, 76, l(ADJUST_EARTH)},
                         {"megohm", adjust, 90, l(ADJUST_MEGOHM)}, {"kohm", adjust, 106, l(ADJUST_KOHM)},
                         {"cont", adjust, 112, l(ADJUST_CONT)}, {"sitedate", adjust, 128, l(ADJUST_SITEDATE)},
                         {"temp", adjust, 134, l(ADJUST_TEMP)}, {"misc", adjust, 142, l(ADJUST_MISC)}}},
        {"app", ".f3p", {{"3p", mem, 8960, l(P3)}}},
        {"app", ".famp", {{"amp", mem, 5120, l(AMP)}}},
        {"app", ".farm7", {{"arm7", "/var/.idarm7", 0, l(ARM7)}}},
        {"app", ".fcal", {{"cal", "/etc/.cal", 0, l(CAL)}}},
        {"app", ".fcalib", {{"calib", mem, 9216, l(CALIB)}}},
        {"app", ".fcont", {{"cont", mem, 6144, l(CONT)}}},
        {"app", ".fcurvl", {{"curvl", mem, 6656, join({curve_samples(), l(CURVL_TAIL)})}}},
        {"app", ".fcurvn", {{"curvn", mem, 7168, join({curve_samples(), l(CURVN_TAIL)})}}},
        {"app", ".fdrop", {{"drop", mem, 8960, l(DROP)}}},
        {"app", ".ffft", {{"fft", mem, 5888, join({l(FFT_HEAD), harmonics(), l(FFT_TAIL)})}}},
        {"app", ".floop", {{"loop", mem, 8448, l(LOOP)}}},
        {"app", ".fm16c", {{"m16c", "/var/.idm16c", 0, l(M16C)}}},
        {"app", ".fmohm", {{"mohm", mem, 8192, l(MOHM)}}},
        {"app", ".fohm", {{"ohm", mem, 6400, l(OHM)}}},
        {"app", ".fprm_3p", {{"3p_prm", mem, 2048, l(P3_PRM)}}},
        {"app", ".fprm_acq", {{"acq_prm", mem, 1280, l(ACQ_PRM)}}},
        {"app", ".fprm_cont", {{"cont_prm", mem, 768, l(CONT_PRM)}}},
        {"app", ".fprm_loop", {{"loop_prm", mem, 1024, l(LOOP_PRM)}}},
        {"app", ".fprm_mohm", {{"mohm_prm", mem, 1536, l(MOHM_PRM)}}},
        {"app", ".fprm_ohm", {{"ohm_prm", mem, 512, l(OHM_PRM)}}},
        {"app", ".fprm_rcd", {{"rcd_prm", mem, 1792, l(RCD_PRM)}}},
        {"app", ".fpwr", {{"pwr", "/var/.pwr", 0, l(PWR)}}},
        {"app", ".fr8c", {{"r8c_res", "/dev/r8c0", 0, l(R8C_RES)}, {"r8c_prm", "/dev/r8c0", 53, l(R8C_PRM_APP)}}},
        {"app", ".frcd", {{"rcd", mem, 8704, l(RCD)}}},
        {"app", ".fsetup", {{"snum", "/etc/.s_num", 0, l(SNUM)},
                            {"setup", "/etc/.setup", 0,
                             join({l(SETUP_BEFORE_RCD_TIMES), rcd_times(), l(SETUP_AFTER_RCD_TIMES)})}}},
        {"app", ".fvolt", {{"volt", mem, 5376, join({l(VOLT_HEAD), volt_runs(), l(VOLT_TAIL)})}}},
        {"app", ".fwatt", {{"watt", mem, 5632, l(WATT)}}},
        {"boot", ".boot", {{"boot", "/usr/etc/.build", 0, l(BOOT)}}},
        {"boot", ".fpwr", {{"pwr", "/var/.pwr", 0, l(PWR)}}},
        {"boot", ".fr8c", {{"r8c_res", "/dev/r8c0", 0, l(R8C_RES)}, {"r8c_prm", "/dev/r8c0", 53, l(R8C_PRM_BOOT)}}},
    };
}

std::string source_text(const filter_file &f) {
    // Binary mode keeps any '\r', which then stops a line from matching in read_filter and gets it
    // reported. A file that does not open gives no text, which read_filter reports as lacking a
    // line end.
    std::ifstream in(std::string(KORVEX_ROOTFS_SOURCE) + "/" + f.image + "/share/btb/" + f.file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The separate reader: every line is a comment, empty, a header "/NAME|PATH@BASE;" or a
// parameter "NAME:%T#SIZE@OFFSET;"; a comment inside a section holds no '/'.
struct read_section {
    std::string name, path;
    int base;
    param_list params;
};
// Appends each line that fits no allowed form to *bad, which the caller starts empty. A parameter
// line before the first header counts as bad.
std::vector<read_section> read_filter(const std::string &text, std::string *bad) {
    std::vector<read_section> out;
    // regex_match needs the whole line, so nothing may follow the ';'. A base or offset has digits
    // only, no sign. A header name holds no '|', its path no '@' or ';', and a parameter name no
    // ':'.
    std::regex header("/([^|]+)\\|([^@;]+)@([0-9]+);"), param("([^:]+):%([a-z])#([0-9]+)@([0-9]+);");
    std::istringstream in(text);
    std::smatch m;
    // getline splits on '\n' only; a last line without one is still read, and flagged below.
    for (std::string line; std::getline(in, line);) {
        if (std::regex_match(line, m, header)) {
            out.push_back({m[1], m[2], std::stoi(m[3]), {}});
        } else if (std::regex_match(line, m, param) && !out.empty()) {
            out.back().params.push_back({m[1], m[2].str()[0], std::stoi(m[3]), std::stoi(m[4])});
        } else if (!(line.empty() || (line[0] == '#' && (out.empty() || line.find('/') == std::string::npos)))) {
            *bad += line + "\n";
        }
    }
    if (text.empty() || text.back() != '\n')
        *bad += "(no line end at the end)\n";
    return out;
}

// Checks the files' text only, with read_filter; btb's own searches are the next test's.
TEST(btb_filter_files, hold_exactly_the_sections_and_parameters_of_their_definition) {
    for (const filter_file &f : expected_files()) {
        std::string bad;
        std::vector<read_section> got = read_filter(source_text(f), &bad);
        EXPECT_EQ(bad, "") << f.image << "/" << f.file;
        // A count mismatch returns from the whole test, so files after it go unchecked.
        ASSERT_EQ(got.size(), f.sections.size()) << f.image << "/" << f.file;
        for (size_t i = 0; i < got.size(); i++) {
            const filter_section &want = f.sections[i];
            std::string where = std::string(f.image) + "/" + f.file + " " + want.section;
            EXPECT_EQ(got[i].name, want.section) << where;
            EXPECT_EQ(got[i].path, want.path) << where;
            EXPECT_EQ(got[i].base, want.base) << where;
            // Compares whole lists, so a missing, extra or reordered parameter fails.
            EXPECT_EQ(got[i].params, want.params) << where;
        }
    }
}

// Found by btb's searches: for each section its base, for each parameter its fields.
TEST_F(utils_fixture, btb_finds_every_section_and_parameter_of_the_filter_files) {
    // Static because the lambda passed to utils_run captures nothing.
    static std::vector<filter_file> files;
    static std::vector<std::string> texts, failures;
    files = expected_files();
    texts.clear();
    failures.clear();
    // The texts are read before utils_run, so the lambda only copies them onto the volume.
    for (auto &f : files)
        texts.push_back(source_text(f));
    // s_heap is true once cpu_heap_configure ran during static initialization, before this test.
    ASSERT_TRUE(s_heap);
    utils_run([] {
        mkfs_params p{64, 4096, 256, RAM_SIZE};
        // Formats the RAM disk as ufs and mounts it on /mnt; every filter in turn overwrites
        // /mnt/flt.
        ASSERT_EQ(mkfs(FS_UFS, "/dev/ram", &p), 0);
        ASSERT_EQ(mkdir("/mnt", 0), 0);
        ASSERT_EQ(mount(FS_UFS, "/dev/ram", "/mnt"), 0);
        for (size_t i = 0; i < files.size(); i++) {
            put_file("/mnt/flt", texts[i]);
            int fd = open("/mnt/flt", 0x01);
            ASSERT_GE(fd, 0);
            // Passed to every btb_find_section of this file; closed after its sections only if it
            // then holds a descriptor.
            int data = -1;
            for (const filter_section &s : files[i].sections) {
                std::string where = std::string(files[i].image) + "/" + files[i].file + " " + s.section;
                // Starts at -1, so a search that leaves it untouched shows as a wrong base.
                int32_t base = -1;
                int at = btb_find_section(fd, s.section, &data, &base);
                // A section not found or with the wrong base is recorded once, and its parameters
                // are skipped.
                if (at < 0 || base != s.base) {
                    failures.push_back(where + ": at " + std::to_string(at) + " base " + std::to_string(base));
                    continue;
                }
                for (const filter_param &p : s.params) {
                    // Zeroed, so a failed search prints type, size and offset 0.
                    btb_param got{};
                    // Searches from at, the position btb_find_section returned for the section.
                    int r = btb_find_param(fd, at, p.name.c_str(), &got);
                    filter_param found{p.name, (char)got.type, got.size, got.offset};
                    if (r != 0 || !(found == p)) {
                        std::ostringstream o;
                        o << where << ": " << p << " gave " << r << " " << found;
                        failures.push_back(o.str());
                    }
                }
            }
            if (data >= 0)
                close(data);
            close(fd);
        }
    });
    // Failures are gathered instead of asserted, so one run reports every miss of every file
    // together.
    std::string all;
    for (auto &f : failures)
        all += f + "\n";
    EXPECT_EQ(all, "");
}

}  // namespace
}  // namespace korvex
