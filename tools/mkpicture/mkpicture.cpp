// mkpicture - makes a picture of text lines in the instrument's fonts and simple shapes, as a
// BMP file or as a firmware source of an in-memory image (icons, message pictures, help pages).
//
//     mkpicture WIDTHxHEIGHT OUTPUT [option | step]...
//
// OUTPUT ending in ".bmp" (or ".bmh") is a BMP file; ending in ".cpp" a source that defines
// korvex::NAME, an nx_image_hdr of one byte a pixel (the panel's palette indices, rows from the
// top) for fb_sovak_drawimage and gui_image records. The picture starts white; the steps draw
// on it in the order given. Coordinates are pixels from the top left corner, corners included.
//
// Options:
//     --depth 1|4|8          bits a pixel of a BMP (default 8): 1 is black and white, 4 the
//                            sixteen standard colours, 8 the panel's 256 colours
//     --top-down             BMP rows stored from the top (a negative height in the header)
//     --name NAME            the image's name in a source (default: the output's base name)
//     --transparent COLOUR   a source's colour that is not drawn (default: none)
//     --faces DIR            the Liberation fonts (default /usr/share/fonts/truetype/liberation2)
// Steps:
//     --colour COLOUR        ink of the steps that follow (default black)
//     --font NAME            font of the texts that follow (default "Arial"): "Arial",
//                            "ArialUnit32", "ArialDigit32", "Terminal", "LiberationMono",
//                            "LiberationMono_8_16"
//     --text X,Y,TEXT        a text line, the top left corner of its first cell at (X, Y)
//     --centre Y,TEXT        a text line centred across the picture, its top at Y
//     --fill X1,Y1,X2,Y2     a filled rectangle
//     --frame X1,Y1,X2,Y2    a rectangle's outline
//     --line X1,Y1,X2,Y2     a straight line
//     --clear                the whole picture in the ink
// COLOUR is black, white, red, green, blue, yellow, grey or #RRGGBB. TEXT is UTF-8; it is
// drawn as the firmware's character codes: Latin-1, with the Greek capital delta as code 127
// (in "ArialUnit32" '~' is the ohm sign, '0' the DC sign and '1' the AC sign).
//
// Example: a 200 x 40 message picture with two centred lines, as a 1-bit BMP:
//     mkpicture 200x40 E46.bmp --depth 1 --font Arial --centre 2,"Loop too high"
//               --centre 20,"Check the leads" --frame 0,0,199,39   (one command line)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include "glyph_font.h"
#include "picture.h"

namespace {

struct settings {
    int bpp = 8;
    bool top_down = false;
    std::string name;
    int transparent = -1;
    std::string faces = "/usr/share/fonts/truetype/liberation2";
    uint32_t ink = 0x000000;
    std::string font = "Arial";
};

std::map<std::string, glyphs::bitmap_font> loaded;

[[noreturn]] void fail(const std::string &what) {
    fprintf(stderr, "mkpicture: %s\n", what.c_str());
    exit(1);
}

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

uint32_t colour_arg(const std::string &s) {
    uint32_t c;
    if (!parse_colour(s, &c))
        fail("unknown colour \"" + s + "\"");
    return c;
}

// `count` integers separated by commas at the front of s; the rest after the next comma (a
// text) in *rest when asked for.
std::vector<int> numbers(const std::string &s, int count, std::string *rest) {
    std::vector<int> v;
    size_t at = 0;
    for (int i = 0; i < count; i++) {
        size_t comma = s.find(',', at);
        bool last = i + 1 == count && !rest;
        std::string part = s.substr(at, last ? std::string::npos : comma - at);
        char *end;
        long n = strtol(part.c_str(), &end, 10);
        if (part.empty() || *end || (!last && comma == std::string::npos))
            fail("bad numbers in \"" + s + "\"");
        v.push_back((int)n);
        at = comma + 1;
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

// The firmware's character codes of a UTF-8 text; a byte that starts no valid sequence is
// taken as it is.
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
            fail(std::string("no character code for ") + name + " in \"" + utf8 + "\"");
        }
        i += n;
    }
    return out;
}

const glyphs::bitmap_font &font_named(const settings &s) {
    auto f = loaded.find(s.font);
    if (f != loaded.end())
        return f->second;
    const glyphs::font_spec *spec = glyphs::font_spec_named(s.font);
    if (!spec)
        fail("unknown font \"" + s.font + "\"");
    std::string err;
    if (!glyphs::font_rasterise(*spec, s.faces, &loaded[s.font], &err))
        fail(s.font + ": " + err);
    return loaded[s.font];
}

// The glyph a code is drawn with: the font's own, else '?' as the firmware draws it.
const glyphs::glyph &glyph_of(const glyphs::bitmap_font &f, unsigned char c) {
    if (c >= glyphs::FONT_FIRST && f.of(c).present)
        return f.of(c);
    return f.of('?');
}

int text_width(const glyphs::bitmap_font &f, const std::string &text) {
    int w = 0;
    for (unsigned char c : text)
        w += glyph_of(f, c).width;
    return w;
}

void draw_text(picture::canvas &c, const glyphs::bitmap_font &f, int x, int y,
               const std::string &text, uint32_t ink) {
    for (unsigned char ch : text) {
        const glyphs::glyph &g = glyph_of(f, ch);
        for (int gy = 0; gy < f.height; gy++)
            for (int gx = 0; gx < g.width; gx++)
                if (g.at(gx, gy))
                    c.put(x + gx, y + gy, ink);
        x += g.width;
    }
}

void draw_line(picture::canvas &c, int x1, int y1, int x2, int y2, uint32_t ink) {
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

void draw_fill(picture::canvas &c, const std::vector<int> &r, uint32_t ink) {
    for (int y = std::min(r[1], r[3]); y <= std::max(r[1], r[3]); y++)
        for (int x = std::min(r[0], r[2]); x <= std::max(r[0], r[2]); x++)
            c.put(x, y, ink);
}

void draw_frame(picture::canvas &c, const std::vector<int> &r, uint32_t ink) {
    draw_line(c, r[0], r[1], r[2], r[1], ink);
    draw_line(c, r[0], r[3], r[2], r[3], ink);
    draw_line(c, r[0], r[1], r[0], r[3], ink);
    draw_line(c, r[2], r[1], r[2], r[3], ink);
}

// Applies one option or step (its value in v); false for an unknown name.
bool apply(picture::canvas &c, settings &s, const std::string &opt, const std::string &v) {
    std::string text;
    if (opt == "--depth") {
        s.bpp = atoi(v.c_str());
        if (s.bpp != 1 && s.bpp != 4 && s.bpp != 8)
            fail("depth " + v + ": 1, 4 or 8 bits");
    } else if (opt == "--name") {
        s.name = v;
    } else if (opt == "--transparent") {
        s.transparent = picture::panel_index(colour_arg(v));
    } else if (opt == "--faces") {
        s.faces = v;
    } else if (opt == "--colour") {
        s.ink = colour_arg(v);
    } else if (opt == "--font") {
        s.font = v;
        font_named(s);
    } else if (opt == "--text") {
        std::vector<int> at = numbers(v, 2, &text);
        draw_text(c, font_named(s), at[0], at[1], codes(text), s.ink);
    } else if (opt == "--centre") {
        std::vector<int> at = numbers(v, 1, &text);
        const glyphs::bitmap_font &f = font_named(s);
        std::string t = codes(text);
        draw_text(c, f, (c.width - text_width(f, t)) / 2, at[0], t, s.ink);
    } else if (opt == "--fill") {
        draw_fill(c, numbers(v, 4, nullptr), s.ink);
    } else if (opt == "--frame") {
        draw_frame(c, numbers(v, 4, nullptr), s.ink);
    } else if (opt == "--line") {
        std::vector<int> r = numbers(v, 4, nullptr);
        draw_line(c, r[0], r[1], r[2], r[3], s.ink);
    } else {
        return false;
    }
    return true;
}

bool ends_with(const std::string &s, const char *end) {
    size_t n = strlen(end);
    return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
}

std::string base_name(const std::string &path) {
    size_t slash = path.rfind('/');
    std::string b = path.substr(slash == std::string::npos ? 0 : slash + 1);
    return b.substr(0, b.rfind('.'));
}

void write_file(const std::string &path, const std::string &bytes) {
    std::string tmp = path + ".tmp";
    FILE *f = fopen(tmp.c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0 ||
        rename(tmp.c_str(), path.c_str()) != 0)
        fail("cannot write " + path);
}

}  // namespace

int main(int argc, char **argv) {
    int width, height;
    char tail;
    if (argc < 3 || sscanf(argv[1], "%dx%d%c", &width, &height, &tail) != 2 || width <= 0 ||
        height <= 0 || width > 4096 || height > 4096) {
        fprintf(stderr, "usage: mkpicture WIDTHxHEIGHT OUTPUT.bmp|OUTPUT.cpp [option | step]...\n");
        return 2;
    }
    std::string out = argv[2], command = "mkpicture";
    for (int i = 1; i < argc; i++)
        command += std::string(" ") + argv[i];
    bool source = ends_with(out, ".cpp");
    if (!source && !ends_with(out, ".bmp") && !ends_with(out, ".bmh"))
        fail(out + ": the output ends in .bmp, .bmh or .cpp");
    picture::canvas c;
    c.width = width;
    c.height = height;
    c.pixels.assign((size_t)width * height, 0xFFFFFF);
    settings s;
    s.name = base_name(out);
    for (int i = 3; i < argc; i++) {
        std::string opt = argv[i];
        if (opt == "--top-down") {
            s.top_down = true;
        } else if (opt == "--clear") {
            c.pixels.assign(c.pixels.size(), s.ink);
        } else if (i + 1 >= argc || !apply(c, s, opt, argv[i + 1])) {
            fail(i + 1 >= argc ? opt + " without its value" : "unknown option " + opt);
        } else {
            i++;
        }
    }
    write_file(out, source ? picture::image_source(c, s.name, s.transparent, command)
                           : picture::bmp_file(c, s.bpp, s.top_down));
    return 0;
}
