// pcrt_uir.cpp - the panel resource file: panels and their controls as text.
//
//   # comment
//   panel 3 size=30x100 title="..." callback=Sortir
//   button 2 at=4,2 label="..." key=u callback=Transfert
//   timer 27 interval=1.0 enabled=1 callback=Transfert
//
// A line is a kind word, a number and attributes name=value; values may be quoted, with \n for
// a line break and \" for a quote. Control lines belong to the panel above them. Kinds: button,
// radio, toggle, gauge, textbox, timer, led, text, picture. Attributes: at=ROW,COL,
// size=HEIGHTxWIDTH, label, tooltip, text, key, callback, value, interval, enabled, visible,
// dimmed, fill (colour as 0xRRGGBB).
#include "pcrt_ui.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// One word of a line: the text before '=' is name and the text after it is value; has_value tells
// a bare word from one ending in '=' with an empty value.
struct uir_token {
    std::string name, value;
    bool has_value = false;
};

// Splits one line into tokens; false on an unterminated quote.
bool uir_split(const char *s, uir_token *out, int max, int *count)
{
    *count = 0;
    // Tokens are split on spaces and tabs, and a '#' where a token would start ends the line, so a
    // comment may also follow the attributes.
    while (*s) {
        while (*s == ' ' || *s == '\t')
            s++;
        if (!*s || *s == '#')
            break;
        // A line with more than max tokens counts as malformed, the same as an unterminated quote.
        if (*count == max)
            return false;
        uir_token &t = out[(*count)++];
        // The caller's array is reused for every line, so each token is reset before it is filled.
        t = uir_token();
        while (*s && *s != '=' && *s != ' ' && *s != '\t')
            t.name += *s++;
        if (*s != '=')
            continue;
        s++;
        t.has_value = true;
        if (*s != '"') {
            while (*s && *s != ' ' && *s != '\t')
                t.value += *s++;
            continue;
        }
        s++;
        while (*s && *s != '"') {
            if (*s == '\\' && s[1]) {
                s++;
                t.value += *s == 'n' ? '\n' : *s == 't' ? '\t' : *s;
                s++;
                continue;
            }
            t.value += *s++;
        }
        if (*s != '"')
            return false;
        s++;
    }
    return true;
}

bool uir_kind(const std::string &w, ctrl_kind *k)
{
    static const struct {
        const char *name;
        ctrl_kind kind;
    } kinds[] = {{"button", ctrl_kind::button}, {"radio", ctrl_kind::radio},
                 {"toggle", ctrl_kind::toggle}, {"gauge", ctrl_kind::gauge},
                 {"textbox", ctrl_kind::textbox}, {"timer", ctrl_kind::timer},
                 {"led", ctrl_kind::led},       {"text", ctrl_kind::text},
                 {"picture", ctrl_kind::picture}};
    for (auto &e : kinds) {
        if (w == e.name) {
            *k = e.kind;
            return true;
        }
    }
    return false;
}

// Any separator other than ',' reads "HEIGHTxWIDTH"; for example "30x100" gives 30 and 100, while
// "30" alone fails.
bool uir_pair(const std::string &v, char sep, int *a, int *b)
{
    return sscanf(v.c_str(), sep == ',' ? "%d,%d" : "%dx%d", a, b) == 2;
}

bool uir_ctrl_attr(pcrt_ctrl &c, const uir_token &t)
{
    const std::string &n = t.name, &v = t.value;
    // The at and size results go straight back, so a badly formed pair marks the line as
    // malformed.
    if (n == "at")
        return uir_pair(v, ',', &c.row, &c.col);
    if (n == "size")
        return uir_pair(v, 'x', &c.height, &c.width);
    if (n == "label")
        c.label = v;
    else if (n == "tooltip")
        c.tooltip = v;
    else if (n == "text")
        c.text = c.default_text = v;
    else if (n == "key")
        c.key = v.empty() ? 0 : v[0];
    else if (n == "callback")
        c.callback_name = v;
    else if (n == "value")
        c.value = c.default_value = atof(v.c_str());
    else if (n == "interval")
        c.interval = atof(v.c_str());
    else if (n == "enabled")
        c.enabled = atoi(v.c_str()) != 0;
    else if (n == "visible")
        c.visible = atoi(v.c_str()) != 0;
    else if (n == "dimmed")
        c.dimmed = atoi(v.c_str()) != 0;
    else if (n == "fill")
        c.fill_color = (int)strtol(v.c_str(), nullptr, 0);
    else
        return false;
    return true;
}

bool uir_panel_attr(pcrt_panel &p, const uir_token &t)
{
    if (t.name == "size")
        return uir_pair(t.value, 'x', &p.rows, &p.cols);
    if (t.name == "title")
        p.title = t.value;
    else if (t.name == "callback")
        p.callback_name = t.value;
    else
        return false;
    return true;
}
}  // namespace

int pcrt_uir_load(const char *path, int resource, pcrt_panel *into)
{
    FILE *f = fopen(path, "r");
    if (!f)
        return UIEResourceNotFound;
    char line[1024];
    bool inside = false, found = false;
    int result = 0;
    // Reading stops at the first malformed line, because every error path sets result.
    while (result == 0 && fgets(line, sizeof line, f)) {
        line[strcspn(line, "\r\n")] = 0;
        uir_token tok[24];
        int n;
        if (!uir_split(line, tok, 24, &n)) {
            result = -1;
            break;
        }
        if (n == 0)
            continue;
        // The second token must be the bare number; "panel id=3" is refused.
        if (n < 2 || tok[1].has_value) {
            result = -1;
            break;
        }
        int id = atoi(tok[1].name.c_str());
        if (tok[0].name == "panel") {
            // Each panel line switches the target on or off, so a control is only added to the
            // requested panel; a second panel line with the same number clears the record and
            // loads that panel again.
            inside = id == resource;
            if (inside) {
                found = true;
                *into = pcrt_panel();
                into->resource = id;
                for (int i = 2; i < n; i++)
                    if (!uir_panel_attr(*into, tok[i]))
                        result = -1;
            }
            continue;
        }
        ctrl_kind k;
        // Kinds are checked on every line, even outside the requested panel, so an unknown kind
        // anywhere fails the load.
        if (!uir_kind(tok[0].name, &k)) {
            result = -1;
            break;
        }
        if (!inside)
            continue;
        // A 65th control on the panel makes the load fail rather than being dropped.
        if (into->nctrl == PCRT_CTRL_MAX) {
            result = -1;
            break;
        }
        pcrt_ctrl &c = into->ctrls[into->nctrl++];
        c = pcrt_ctrl();
        c.id = id;
        c.kind = k;
        for (int i = 2; i < n; i++)
            if (!uir_ctrl_attr(c, tok[i]))
                result = -1;
    }
    fclose(f);
    // A malformed line takes priority: -1 is returned even when the panel is missing.
    if (result == 0 && !found)
        result = UIEResourceNotFound;
    return result;
}
