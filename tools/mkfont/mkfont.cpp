// mkfont - makes the firmware's 8 x 16 console font from a PC console font file.
//
//     mkfont FONT.psf OUT.cpp
//
// FONT.psf is an uncompressed PSF font (version 1 or 2) of 8 x 16 glyphs, such as the VGA
// fonts of Debian's console-setup-linux package (the build unpacks Lat15-VGA16.psf.gz). Each
// character code 32 to 126 takes the glyph that the font's Unicode table gives for the same
// code point; code 127 takes the house sign U+2302, as on the VGA text screen, drawn here when
// the font has none (the console-setup VGA fonts leave it out). A font without a Unicode table
// is taken in code order. OUT.cpp defines korvex::console_font: 96 glyphs of
// 16 bytes, top line first, the most significant bit the leftmost pixel.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

constexpr int FIRST = 32, LAST = 127, HEIGHT = 16;
constexpr uint32_t HOUSE = 0x2302;
static const uint8_t HOUSE_GLYPH[HEIGHT] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x38, 0x6c, 0xc6,
                                            0xc6, 0xc6, 0xfe, 0x00, 0x00, 0x00, 0x00, 0x00};

struct psf_font {
    std::vector<uint8_t> glyphs;  // count x HEIGHT bytes
    int count = 0;
    std::vector<std::vector<uint32_t>> unicode;  // code points of each glyph; empty: no table
};

static bool read_file(const char *path, std::vector<uint8_t> &out) {
    FILE *f = fopen(path, "rb");
    if (!f)
        return false;
    uint8_t b[4096];
    size_t n;
    while ((n = fread(b, 1, sizeof b, f)) > 0)
        out.insert(out.end(), b, b + n);
    fclose(f);
    return true;
}

static uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

// UTF-8 code points of one PSF2 table entry, up to its 0xFF terminator; 0xFE starts sequences,
// which are skipped.
static size_t psf2_entry(const std::vector<uint8_t> &d, size_t at, std::vector<uint32_t> &cps) {
    bool sequences = false;
    while (at < d.size() && d[at] != 0xFF) {
        uint8_t c = d[at];
        if (c == 0xFE) {
            sequences = true;
            at++;
            continue;
        }
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        uint32_t cp = more == 0 ? c : c & (0x3F >> more);
        for (int i = 1; i <= more && at + i < d.size(); i++)
            cp = cp << 6 | (d[at + i] & 0x3F);
        if (!sequences)
            cps.push_back(cp);
        at += 1 + more;
    }
    return at + 1;
}

static const char *parse_psf(const std::vector<uint8_t> &d, psf_font &font) {
    size_t table = 0;
    bool has_table, psf2 = d.size() >= 32 && le32(d.data()) == 0x864AB572;
    if (psf2) {
        uint32_t header = le32(&d[8]), flags = le32(&d[12]), count = le32(&d[16]);
        uint32_t bytes = le32(&d[20]), height = le32(&d[24]), width = le32(&d[28]);
        if (bytes != HEIGHT || height != HEIGHT || width != 8)
            return "not an 8 x 16 font";
        font.count = (int)count;
        font.glyphs.assign(d.begin() + header, d.begin() + header + count * HEIGHT);
        has_table = flags & 1;
        table = header + count * HEIGHT;
    } else if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
        if (d[3] != HEIGHT)
            return "not an 8 x 16 font";
        font.count = d[2] & 1 ? 512 : 256;
        font.glyphs.assign(d.begin() + 4, d.begin() + 4 + font.count * HEIGHT);
        has_table = d[2] & 6;
        table = 4 + (size_t)font.count * HEIGHT;
    } else {
        return "not a PSF font";
    }
    if (font.glyphs.size() != (size_t)font.count * HEIGHT)
        return "the font file is cut short";
    if (!has_table)
        return nullptr;
    font.unicode.resize((size_t)font.count);
    for (int g = 0; g < font.count && table < d.size(); g++) {
        if (psf2) {
            table = psf2_entry(d, table, font.unicode[(size_t)g]);
            continue;
        }
        for (bool seq = false; table + 1 < d.size(); table += 2) {  // PSF1: u16 entries
            uint32_t u = d[table] | d[table + 1] << 8;
            if (u == 0xFFFF) {
                table += 2;
                break;
            }
            seq |= u == 0xFFFE;
            if (!seq)
                font.unicode[(size_t)g].push_back(u);
        }
    }
    return nullptr;
}

// The glyph for a code point; -1 when the font has none.
static int glyph_of(const psf_font &font, uint32_t cp) {
    if (font.unicode.empty())
        return cp < (uint32_t)font.count ? (int)cp : -1;
    for (int g = 0; g < font.count; g++)
        for (uint32_t u : font.unicode[(size_t)g])
            if (u == cp)
                return g;
    return -1;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: mkfont FONT.psf OUT.cpp\n");
        return 2;
    }
    std::vector<uint8_t> data;
    psf_font font;
    if (!read_file(argv[1], data)) {
        perror(argv[1]);
        return 1;
    }
    if (const char *why = parse_psf(data, font)) {
        fprintf(stderr, "mkfont: %s: %s\n", argv[1], why);
        return 1;
    }
    FILE *out = fopen(argv[2], "w");
    if (!out) {
        perror(argv[2]);
        return 1;
    }
    fprintf(out, "// Generated by mkfont from %s: do not edit.\n", argv[1]);
    fprintf(out, "#include \"drivers/fb/dev_fb.h\"\n\nnamespace korvex {\n\n");
    fprintf(out, "const uint8_t console_font[%d] = {\n", (LAST - FIRST + 1) * HEIGHT);
    for (int c = FIRST; c <= LAST; c++) {
        uint32_t cp = c == 127 ? HOUSE : (uint32_t)c;
        int g = glyph_of(font, cp);
        const uint8_t *glyph = g >= 0 ? &font.glyphs[(size_t)g * HEIGHT] : cp == HOUSE ? HOUSE_GLYPH : nullptr;
        if (!glyph)
            fprintf(stderr, "mkfont: no glyph for code %d: left blank\n", c);
        fprintf(out, "   ");
        for (int i = 0; i < HEIGHT; i++)
            fprintf(out, " 0x%02x,", glyph ? glyph[i] : 0);
        fprintf(out, "  // %d\n", c);
    }
    fprintf(out, "};\n\n}  // namespace korvex\n");
    return fclose(out) == 0 ? 0 : 1;
}
