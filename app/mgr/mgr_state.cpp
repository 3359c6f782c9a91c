// mgr_state.cpp - the resume check's words and the globals kept beside the state record.
//
// The build word is a hash of the date and time this file was compiled, which is every build
// that changed the record's header: an image of another build is refused even when the
// record happens to keep its size.
#include "mgr/mgr_state.h"

namespace korvex {

int32_t display_source;

static uint32_t mgr_build_word() {
    static const char build[] = __DATE__ " " __TIME__;
    uint32_t h = 2166136261u;  // FNV-1a
    for (const char *p = build; *p; p++)
        h = (h ^ (uint8_t)*p) * 16777619u;
    return h;
}

void mgr_state_stamp(mgr_state *s) {
    s->layout_word = MGR_STATE_LAYOUT;
    s->build_word = mgr_build_word();
}

bool mgr_state_is_ours(const mgr_state *image) {
    return image->layout_word == MGR_STATE_LAYOUT && image->build_word == mgr_build_word();
}

}  // namespace korvex
