// setup_factory.cpp - the factory setup: the built-in defaults of the fitted board, or the
// factory image of the chosen language when one is there, kept model, release and calibration
// of the instrument. It writes no file; the caller saves it.
#include <cstring>
#include "storage/setup/setup_internal.h"

namespace korvex {

namespace {

// The factory image of a language: "/etc2/setup.l1" to ".l5", ".l2" for any other language.
const char *factory_path(int32_t language) {
    static const char *const paths[] = {"/etc2/setup.l1", "/etc2/setup.l2", "/etc2/setup.l3",
                                        "/etc2/setup.l4", "/etc2/setup.l5"};
    return language >= 1 && language <= 5 ? paths[language - 1] : paths[1];
}

constexpr size_t MODEL_RELEASE = 4;             // bytes 0-3: model and release
constexpr size_t CAL_AT = 13, CAL_BYTES = 10;   // bytes 13-22: calDate, calSpare, calSite

}  // namespace

void setup_factory_defaults(setup_values *v, mgr_state *s, uint8_t board_flag) {
    uint8_t *live = reinterpret_cast<uint8_t *>(&setup_live);
    uint8_t ident[MODEL_RELEASE], cal[CAL_BYTES];
    memcpy(ident, live, sizeof ident);
    memcpy(cal, live + CAL_AT, sizeof cal);
    setup_live = *setup_defaults_of(board_flag);
    setup_live.memMode = mem_mode_active;
    memcpy(live, ident, sizeof ident);
    memcpy(live + CAL_AT, cal, sizeof cal);
    setup_live.langu = uint8_t(v->language);
    setup factory;
    if (setup_record_read(factory_path(v->language), &factory) == SETUP_SIZE)
        setup_live = factory;
    setup_unpack_general(v);
    setup_unpack_measure(s, board_flag);
}

}  // namespace korvex
