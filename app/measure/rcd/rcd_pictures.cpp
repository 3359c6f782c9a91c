// rcd_pictures.cpp - the RCD screens' pictures as toolkit images (rcd_pictures.h).
#include "measure/rcd/rcd_pictures.h"

namespace korvex {

extern const nx_image_hdr rcd_key_idn_bits, rcd_key_rcd_bits, rcd_key_tools_bits, rcd_plug_0_bits,
    rcd_plug_1_bits, rcd_plug_2_bits, rcd_plug_3_bits, rcd_icon_rod_bits, rcd_page_arrows_bits;
const gui_image rcd_key_idn = {42, 42, "", &rcd_key_idn_bits};
const gui_image rcd_key_rcd = {42, 42, "", &rcd_key_rcd_bits};
const gui_image rcd_key_tools = {42, 42, "", &rcd_key_tools_bits};
const gui_image rcd_icon_rod = {28, 19, "", &rcd_icon_rod_bits};
const gui_image rcd_page_arrows = {67, 24, "", &rcd_page_arrows_bits};
static const gui_image s_plug[RCD_PLUG_COUNT] = {{40, 29, "", &rcd_plug_0_bits},
                                                 {40, 29, "", &rcd_plug_1_bits},
                                                 {40, 29, "", &rcd_plug_2_bits},
                                                 {40, 29, "", &rcd_plug_3_bits}};
const gui_image *const rcd_plug_pictures[RCD_PLUG_COUNT] = {&s_plug[0], &s_plug[1], &s_plug[2],
                                                            &s_plug[3]};

const gui_image *rcd_plug_of(uint32_t warning) {
    return rcd_plug_pictures[(warning >> 10 & 1) + 2 * (warning >> 11 & 1)];
}

}  // namespace korvex
