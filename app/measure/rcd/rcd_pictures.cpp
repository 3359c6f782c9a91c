// rcd_pictures.cpp - the RCD screens' pictures as toolkit images (rcd_pictures.h).
#include "measure/rcd/rcd_pictures.h"

namespace korvex {

extern const nx_image_hdr rcd_key_idn_bits;
const gui_image rcd_key_idn = {42, 42, "", &rcd_key_idn_bits};

}  // namespace korvex
