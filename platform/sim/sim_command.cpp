// sim_command.cpp - parsing one control-socket line.
//
// korvex-sim owns three words, "power", "cable" and "status", and "switch", "battery" and
// "supply" while no image runs; a line beginning with any other word is meant for the running
// image and passes on unchanged but for trimming, and so does "power cut at ...", which arms a
// power cut at a write inside the image. A line that cannot be a
// command of either kind is refused here, before anything acts on it: empty, too long, or
// holding a byte that is not printable ASCII (a control character or a stray binary byte must
// not reach the image as part of a key name or a file name).
#include <cstring>
#include "board_link.h"
#include "sim.h"

namespace {

constexpr int WORD_MAX = 4;

struct words {
    const char *at[WORD_MAX];
    size_t len[WORD_MAX];
    int count;   // WORD_MAX + 1: more words than any of korvex-sim's commands has
};

words split_words(const char *s, size_t n) {
    words w{};
    for (size_t i = 0; i < n;) {
        while (i < n && s[i] == ' ')
            i++;
        if (i == n)
            break;
        size_t start = i;
        while (i < n && s[i] != ' ')
            i++;
        if (w.count < WORD_MAX) {
            w.at[w.count] = s + start;
            w.len[w.count] = i - start;
        }
        if (w.count <= WORD_MAX)
            w.count++;
    }
    return w;
}

bool word_is(const words &w, int i, const char *text) {
    return i < w.count && i < WORD_MAX && w.len[i] == strlen(text) &&
           memcmp(w.at[i], text, w.len[i]) == 0;
}

sim_cmd bad(const char *why) {
    sim_cmd c{};
    c.kind = sim_cmd_kind::bad;
    c.error = why;
    return c;
}

sim_cmd simple(sim_cmd_kind kind) {
    sim_cmd c{};
    c.kind = kind;
    return c;
}

constexpr const char *POWER_USAGE =
    "usage: power on | power on boot | power off | power cut | power cut at eeprom-write|card-write N";

sim_cmd forward(const char *line, size_t len) {
    sim_cmd c = simple(sim_cmd_kind::forward);
    memcpy(c.text, line, len);
    c.text[len] = '\0';
    return c;
}

// "power cut at ..." arms a cut inside the running image, which checks the rest of the line.
sim_cmd parse_power(const words &w, const char *line, size_t len) {
    if (w.count > 3 && word_is(w, 1, "cut") && word_is(w, 2, "at"))
        return forward(line, len);
    if (w.count == 2 && word_is(w, 1, "on"))
        return simple(sim_cmd_kind::power_on);
    if (w.count == 3 && word_is(w, 1, "on") && word_is(w, 2, "boot"))
        return simple(sim_cmd_kind::power_on_boot);
    if (w.count == 2 && word_is(w, 1, "off"))
        return simple(sim_cmd_kind::power_off);
    if (w.count == 2 && word_is(w, 1, "cut"))
        return simple(sim_cmd_kind::power_cut);
    return bad(POWER_USAGE);
}

// "switch N" passes as it stands (the running image answers it); the position it names is
// kept for korvex-sim's own answer while no image runs.
sim_cmd parse_switch(const words &w, const char *line, size_t len) {
    sim_cmd c = forward(line, len);
    c.kind = sim_cmd_kind::switch_turn;
    c.position = 0;
    if (w.count == 2 && w.len[1] <= 3) {   // as the image reads it: up to three digits
        int n = 0;
        for (size_t i = 0; i < w.len[1] && n >= 0; i++)
            n = w.at[1][i] >= '0' && w.at[1][i] <= '9' ? n * 10 + (w.at[1][i] - '0') : -1;
        if (n >= 1 && n <= SWITCH_POSITIONS)
            c.position = n;
    }
    return c;
}

// "battery PERCENT" passes as it stands; the percentage is kept for korvex-sim while no image
// runs, read as the image reads it: up to three digits, 0 to 100.
sim_cmd parse_battery(const words &w, const char *line, size_t len) {
    sim_cmd c = forward(line, len);
    c.kind = sim_cmd_kind::battery;
    c.value = -1;
    if (w.count == 2 && w.len[1] <= 3) {
        int n = 0;
        for (size_t i = 0; i < w.len[1] && n >= 0; i++)
            n = w.at[1][i] >= '0' && w.at[1][i] <= '9' ? n * 10 + (w.at[1][i] - '0') : -1;
        if (n <= 100)
            c.value = n;
    }
    return c;
}

// "supply on|off" passes as it stands; what it says is kept for korvex-sim as well.
sim_cmd parse_supply(const words &w, const char *line, size_t len) {
    sim_cmd c = forward(line, len);
    c.kind = sim_cmd_kind::supply;
    c.value = w.count != 2 ? -1 : word_is(w, 1, "on") ? 1 : word_is(w, 1, "off") ? 0 : -1;
    return c;
}

}  // namespace

sim_cmd sim_command_parse(const char *line, size_t len) {
    if (len && line[len - 1] == '\r')
        len--;
    if (len > SIM_LINE_MAX)
        return bad("line too long");
    for (size_t i = 0; i < len; i++)
        if ((unsigned char)line[i] < 0x20 || (unsigned char)line[i] > 0x7E)
            return bad("the line holds a byte that is not printable text");
    while (len && line[len - 1] == ' ')
        len--;
    while (len && line[0] == ' ') {
        line++;
        len--;
    }
    words w = split_words(line, len);
    if (w.count == 0)
        return bad("empty line");
    if (word_is(w, 0, "power"))
        return parse_power(w, line, len);
    if (word_is(w, 0, "cable")) {
        if (w.count == 2 && word_is(w, 1, "pull"))
            return simple(sim_cmd_kind::cable_pull);
        if (w.count == 2 && word_is(w, 1, "plug"))
            return simple(sim_cmd_kind::cable_plug);
        return bad("usage: cable pull | cable plug");
    }
    if (word_is(w, 0, "status"))
        return w.count == 1 ? simple(sim_cmd_kind::status) : bad("usage: status");
    if (word_is(w, 0, "switch"))
        return parse_switch(w, line, len);
    if (word_is(w, 0, "battery"))
        return parse_battery(w, line, len);
    if (word_is(w, 0, "supply"))
        return parse_supply(w, line, len);
    return forward(line, len);
}
