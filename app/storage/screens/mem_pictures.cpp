// mem_pictures.cpp - image records of the memory screens' built-in pictures and status icons.
#include "storage/records/mem_tree.h"
#include "storage/screens/mem_pictures.h"

namespace korvex {

extern const nx_image_hdr mem_icon_empty_bits, mem_icon_pass_bits, mem_icon_fail_bits,
    mem_icon_unjudged_bits, mem_busy_bits, mem_softkey_bits, mem_sort_directory_bits, mem_sort_name_bits, mem_ok_hint_bits, mem_keyboard_lower_bits,
    mem_keyboard_upper_bits;

// Each image is its width and height in pixels, an empty string and its bit data. The status code
// compares node icons with the four 10 x 10 status icons by address, so these objects must stay
// the only instances.
const gui_image mem_icon_empty = {10, 10, "", &mem_icon_empty_bits};
const gui_image mem_icon_pass = {10, 10, "", &mem_icon_pass_bits};
const gui_image mem_icon_fail = {10, 10, "", &mem_icon_fail_bits};
const gui_image mem_icon_unjudged = {10, 10, "", &mem_icon_unjudged_bits};
const gui_image mem_busy = {16, 20, "", &mem_busy_bits};
const gui_image mem_softkey = {76, 18, "", &mem_softkey_bits};
const gui_image mem_sort_directory = {120, 12, "", &mem_sort_directory_bits};
const gui_image mem_sort_name = {120, 12, "", &mem_sort_name_bits};
const gui_image mem_ok_hint = {24, 16, "", &mem_ok_hint_bits};
// Both keyboard pictures have the same 261 x 99 size, so the upper-case picture can stand in place
// of the lower-case one.
const gui_image mem_keyboard_lower = {261, 99, "", &mem_keyboard_lower_bits};
const gui_image mem_keyboard_upper = {261, 99, "", &mem_keyboard_upper_bits};

}  // namespace korvex
