// picture_draw.cpp - texts and shapes on a canvas (picture_draw.h).
//
// Shapes cover whole pixels: a line is the pixels Bresenham's walk visits, a filled polygon the
// pixels whose centres lie inside it plus its edges as lines, a circle the pixels of the
// midpoint walk, a pie the pixels of the disc (x^2 + y^2 <= r^2 + r about the centre pixel)
// whose direction from the centre lies between two angles, measured in degrees clockwise from
// twelve o'clock.
#include "picture_draw.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace picture {

namespace {

std::map<std::string, glyphs::bitmap_font> loaded;

bool parse_colour(const std::string &s, uint32_t *out) {
    static const std::map<std::string, uint32_t> names = {
        {"black", 0x000000}, {"white", 0xFFFFFF}, {"red", 0xFF0000}, {"green", 0x00FF00},
        {"blue", 0x0000FF},  {"yellow", 0xFFFF00}, {"grey", 0x808080}};
    auto n = names.find(s);
    if (n != names.end()) {
        *out = n->second;
        return true;
    }
    char *end;
    if (s.size() == 7 && s[0] == '#') {
        *out = (uint32_t)strtoul(s.c_str() + 1, &end, 16);
        return *end == '\0';
    }
    return false;
}

// `count` integers separated by commas at the front of s (count 0: all of them, at least
// one); the rest after the next comma (a text) in *rest when asked for.
std::vector<int> numbers(const std::string &s, int count, std::string *rest) {
    std::vector<int> v;
    size_t at = 0;
    for (int i = 0; count == 0 || i < count; i++) {
        size_t comma = s.find(',', at);
        bool last = count == 0 ? comma == std::string::npos : i + 1 == count && !rest;
        std::string part = s.substr(at, last ? std::string::npos : comma - at);
        char *end;
        long n = strtol(part.c_str(), &end, 10);
        if (part.empty() || *end || (!last && comma == std::string::npos))
            throw error("bad numbers in \"" + s + "\"");
        v.push_back((int)n);
        at = comma + 1;
        if (count == 0 && last)
            break;
    }
    if (rest)
        *rest = s.substr(at);
    return v;
}

// The length of the UTF-8 sequence at s[i] and its code point; 0 when no valid sequence
// starts there.
size_t utf8_sequence(const std::string &s, size_t i, unsigned *cp) {
    unsigned char b = (unsigned char)s[i];
    size_t n = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (n == 0 || i + n > s.size())
        return 0;
    *cp = b & (0x7Fu >> n);
    for (size_t k = 1; k < n; k++) {
        unsigned char c = (unsigned char)s[i + k];
        if ((c & 0xC0) != 0x80)
            return 0;
        *cp = *cp << 6 | (c & 0x3Fu);
    }
    return n;
}

// The glyph a code is drawn with: the font's own, else '?' as the firmware draws it.
const glyphs::glyph &glyph_of(const glyphs::bitmap_font &f, unsigned char c) {
    if (c >= glyphs::FONT_FIRST && f.of(c).present)
        return f.of(c);
    return f.of('?');
}

void draw_line(canvas &c, int x1, int y1, int x2, int y2, uint32_t ink) {
    int dx = abs(x2 - x1), sx = x1 < x2 ? 1 : -1, dy = -abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    for (int e = dx + dy;;) {
        c.put(x1, y1, ink);
        if (x1 == x2 && y1 == y2)
            return;
        int e2 = 2 * e;
        if (e2 >= dy)
            e += dy, x1 += sx;
        if (e2 <= dx)
            e += dx, y1 += sy;
    }
}

void draw_fill(canvas &c, const std::vector<int> &r, uint32_t ink) {
    for (int y = std::min(r[1], r[3]); y <= std::max(r[1], r[3]); y++)
        for (int x = std::min(r[0], r[2]); x <= std::max(r[0], r[2]); x++)
            c.put(x, y, ink);
}

void draw_frame(canvas &c, const std::vector<int> &r, uint32_t ink) {
    draw_line(c, r[0], r[1], r[2], r[1], ink);
    draw_line(c, r[0], r[3], r[2], r[3], ink);
    draw_line(c, r[0], r[1], r[0], r[3], ink);
    draw_line(c, r[2], r[1], r[2], r[3], ink);
}

// Corners x1,y1,x2,y2,...: the pixels whose centres lie inside (even-odd rule), then the edges.
void draw_polygon(canvas &c, const std::vector<int> &v, uint32_t ink) {
    if (v.size() < 6 || v.size() % 2)
        throw error("a polygon needs three corners or more, as x,y pairs");
    size_t n = v.size() / 2;
    int top = v[1], bottom = v[1];
    for (size_t i = 0; i < n; i++)
        top = std::min(top, v[2 * i + 1]), bottom = std::max(bottom, v[2 * i + 1]);
    for (int y = top; y <= bottom; y++) {
        double cy = y + 0.5;
        std::vector<double> xs;
        for (size_t i = 0; i < n; i++) {
            double xa = v[2 * i] + 0.5, ya = v[2 * i + 1] + 0.5;
            double xb = v[2 * ((i + 1) % n)] + 0.5, yb = v[2 * ((i + 1) % n) + 1] + 0.5;
            if ((ya <= cy && yb > cy) || (yb <= cy && ya > cy))
                xs.push_back(xa + (cy - ya) * (xb - xa) / (yb - ya));
        }
        std::sort(xs.begin(), xs.end());
        for (size_t k = 0; k + 1 < xs.size(); k += 2)
            for (int x = (int)std::ceil(xs[k] - 0.5); x + 0.5 <= xs[k + 1]; x++)
                c.put(x, y, ink);
    }
    for (size_t i = 0; i < n; i++)
        draw_line(c, v[2 * i], v[2 * i + 1], v[2 * ((i + 1) % n)], v[2 * ((i + 1) % n) + 1], ink);
}

void draw_circle(canvas &c, const std::vector<int> &v, uint32_t ink) {
    int cx = v[0], cy = v[1], x = v[2], y = 0, e = 1 - x;
    while (x >= y) {
        const int pts[8][2] = {{x, y}, {y, x}, {-y, x}, {-x, y}, {-x, -y}, {-y, -x}, {y, -x}, {x, -y}};
        for (auto &p : pts)
            c.put(cx + p[0], cy + p[1], ink);
        y++;
        if (e < 0) {
            e += 2 * y + 1;
        } else {
            x--;
            e += 2 * (y - x) + 1;
        }
    }
}

// cx,cy,r,from,to: the disc's pixels whose direction lies in [from, to) degrees.
void draw_pie(canvas &c, const std::vector<int> &v, uint32_t ink) {
    int cx = v[0], cy = v[1], r = v[2];
    for (int dy = -r; dy <= r; dy++)
        for (int dx = -r; dx <= r; dx++) {
            if (dx * dx + dy * dy > r * r + r)
                continue;
            double a = std::atan2((double)dx, (double)-dy) * 180.0 / M_PI;
            if (a < 0)
                a += 360.0;
            if ((dx == 0 && dy == 0) || (a >= v[3] && a < v[4]))
                c.put(cx + dx, cy + dy, ink);
        }
}

// With a strict pen, a text whose cells leave the canvas is an error.
void check_fits(const canvas &c, const pen &p, const glyphs::bitmap_font &f, int x, int y,
                const std::string &codes, const std::string &utf8) {
    if (p.strict && (x < 0 || y < 0 || x + text_width(f, codes) > c.width ||
                     y + f.height > c.height))
        throw error("\"" + utf8 + "\" does not fit the picture");
}

}  // namespace

const glyphs::bitmap_font &font_named(const std::string &name, const std::string &faces) {
    auto f = loaded.find(name);
    if (f != loaded.end())
        return f->second;
    const glyphs::font_face_rule *rule = glyphs::font_face_rule_named(name);
    if (!rule)
        throw error("unknown font \"" + name + "\"");
    std::string err;
    glyphs::bitmap_font font;
    if (!glyphs::font_rasterise(*rule, faces, &font, &err))
        throw error(name + ": " + err);
    return loaded[name] = font;
}

std::string codes(const std::string &utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned cp;
        size_t n = utf8_sequence(utf8, i, &cp);
        if (n == 0) {
            out += utf8[i++];
            continue;
        }
        if (cp == 0x394)
            out += char(127);
        else if (cp < 256)
            out += char(cp);
        else {
            char name[16];
            snprintf(name, sizeof name, "U+%04X", cp);
            throw error(std::string("no character code for ") + name + " in \"" + utf8 + "\"");
        }
        i += n;
    }
    return out;
}

int text_width(const glyphs::bitmap_font &f, const std::string &text) {
    int w = 0;
    for (unsigned char c : text)
        w += glyph_of(f, c).width;
    return w;
}

void draw_text(canvas &c, const glyphs::bitmap_font &f, int x, int y, const std::string &text,
               uint32_t ink) {
    for (unsigned char ch : text) {
        const glyphs::glyph &g = glyph_of(f, ch);
        for (int gy = 0; gy < f.height; gy++)
            for (int gx = 0; gx < g.width; gx++)
                if (g.at(gx, gy))
                    c.put(x + gx, y + gy, ink);
        x += g.width;
    }
}

uint32_t colour_named(const std::string &s) {
    uint32_t c;
    if (!parse_colour(s, &c))
        throw error("unknown colour \"" + s + "\"");
    return c;
}

bool apply_step(canvas &c, pen &p, const std::string &opt, const std::string &v) {
    std::string text;
    if (opt == "--faces") {
        p.faces = v;
    } else if (opt == "--colour") {
        p.ink = colour_named(v);
    } else if (opt == "--font") {
        p.font = v;
        font_named(p.font, p.faces);
    } else if (opt == "--text") {
        std::vector<int> at = numbers(v, 2, &text);
        const glyphs::bitmap_font &f = font_named(p.font, p.faces);
        std::string t = codes(text);
        check_fits(c, p, f, at[0], at[1], t, text);
        draw_text(c, f, at[0], at[1], t, p.ink);
    } else if (opt == "--centre") {
        std::vector<int> at = numbers(v, 1, &text);
        const glyphs::bitmap_font &f = font_named(p.font, p.faces);
        std::string t = codes(text);
        int x = (c.width - text_width(f, t)) / 2;
        check_fits(c, p, f, x, at[0], t, text);
        draw_text(c, f, x, at[0], t, p.ink);
    } else if (opt == "--fill") {
        draw_fill(c, numbers(v, 4, nullptr), p.ink);
    } else if (opt == "--frame") {
        draw_frame(c, numbers(v, 4, nullptr), p.ink);
    } else if (opt == "--line") {
        std::vector<int> r = numbers(v, 4, nullptr);
        draw_line(c, r[0], r[1], r[2], r[3], p.ink);
    } else if (opt == "--polygon") {
        draw_polygon(c, numbers(v, 0, nullptr), p.ink);
    } else if (opt == "--circle") {
        draw_circle(c, numbers(v, 3, nullptr), p.ink);
    } else if (opt == "--pie") {
        draw_pie(c, numbers(v, 5, nullptr), p.ink);
    } else {
        return false;
    }
    return true;
}

}  // namespace picture
