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
//     --polygon X1,Y1,X2,Y2,X3,Y3[,...]
//                            a filled polygon: the pixels whose centres lie inside, and its
//                            edges as lines
//     --circle X,Y,R         a circle's outline about the pixel (X, Y)
//     --pie X,Y,R,FROM,TO    the part of the filled disc about (X, Y) between two directions,
//                            in degrees clockwise from twelve o'clock (0,360: the whole disc)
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
#include "picture.h"
#include "picture_draw.h"

namespace {

struct settings {
    int bpp = 8;
    bool top_down = false;
    std::string name;
    int transparent = -1;
};

[[noreturn]] void fail(const std::string &what) {
    fprintf(stderr, "mkpicture: %s\n", what.c_str());
    exit(1);
}

// Applies one option (its value in v); false for an unknown name.
bool apply(picture::canvas &c, settings &s, picture::pen &p, const std::string &opt,
           const std::string &v) {
    if (opt == "--depth") {
        s.bpp = atoi(v.c_str());
        if (s.bpp != 1 && s.bpp != 4 && s.bpp != 8)
            fail("depth " + v + ": 1, 4 or 8 bits");
    } else if (opt == "--name") {
        s.name = v;
    } else if (opt == "--transparent") {
        s.transparent = picture::panel_index(picture::colour_named(v));
    } else {
        return picture::apply_step(c, p, opt, v);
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
    picture::pen p;
    s.name = base_name(out);
    try {
        for (int i = 3; i < argc; i++) {
            std::string opt = argv[i];
            if (opt == "--top-down") {
                s.top_down = true;
            } else if (opt == "--clear") {
                c.pixels.assign(c.pixels.size(), p.ink);
            } else if (i + 1 >= argc || !apply(c, s, p, opt, argv[i + 1])) {
                fail(i + 1 >= argc ? opt + " without its value" : "unknown option " + opt);
            } else {
                i++;
            }
        }
    } catch (const picture::error &e) {
        fail(e.what());
    }
    write_file(out, source ? picture::image_source(c, s.name, s.transparent, command)
                           : picture::bmp_file(c, s.bpp, s.top_down));
    return 0;
}
