// rcd_pictures.h - the built-in pictures of the RCD screens (made at build time by mkpicture).
#pragma once
#include "gui/gui_graphics.h"

namespace korvex {

// The 42 x 42 soft-key picture of the rated residual current.
extern const gui_image rcd_key_idn;

}  // namespace korvex
