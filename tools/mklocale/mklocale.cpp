// mklocale - makes the language folders of the data image (/mnt/share/locale/ on the
// instrument) from the file table and the text tables.
//
//     mklocale [--faces DIR] [--gallery FOLDER PNG] FILES.tab OUTPUT
//
// OUTPUT/share/locale/ is made anew: a folder per language and the files of the folder
// itself. --gallery also writes PNG, a sheet of the message pictures of the language folder
// FOLDER in the table's order (locale_gallery.h), for the documentation. The file table, one
// file (or family of files) a line:
//
//     folder NAME TABLE                a language folder and its text table (beside FILES.tab)
//     section each | shared            the lines below make files in every language folder, or
//                                      in share/locale/ itself (no texts there)
//     message PATH error|info NUMBER KEY
//                                      a message picture PATH (.bmp). Title: "msg.error" or
//                                      "msg.info" with NUMBER for {n} ("msg.error.plain" for
//                                      NUMBER "-"); text: KEY, what the message means
//     errpages FOLDER KEY              an error-page folder: FOLDER/error/00 to 31, warn/00 to
//                                      31 and msg/31, each .bmp and .bmh. Title: KEY (the
//                                      family); text "errpage.error"/"errpage.warn" with the
//                                      bit for {n}, "errpage.none" for msg/31, explanations
//                                      their ".help" texts; KEY.error.NN, KEY.warn.NN, KEY.none
//                                      (and their ".help") replace them for one page when the
//                                      tables have them
//     help PATH PAGE TITLE-KEY BODY-KEY
//                                      a help page: the title, the page ("2/5"), the body's
//                                      paragraphs
//     rc PATH WIDTH LINES KEY          a text file of the LINES lines of KEY, each at most
//                                      WIDTH characters from ' ' to 'z' (lines end in CR LF)
//     names PATH WIDTH KEY COUNT       (shared) a text file of one line a language: the text
//                                      KEY of each of the first COUNT language folders, in
//                                      their order, as rc checks and ends its lines
//     picture PATH WxH DEPTH STEP...   a BMP drawn with mkpicture's steps ("--colour red",
//                                      "--centre 20,{key}": {KEY} is the text of KEY)
//
// Every language table must hold the same keys, and every text must be used by some file: a
// text missing from one table, or one that no file needs, stops the build. Errors name the
// table and its line: "mklocale: de.tab:12: ...".
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include "locale_gallery.h"
#include "locale_layout.h"
#include "locale_tables.h"
#include "picture_draw.h"

namespace fs = std::filesystem;

namespace {

struct language {
    std::string folder;  // "l1"
    text_table *texts;
};

struct maker {
    std::string faces;
    std::string table_name;  // the file table as shown in messages
    fs::path out;            // share/locale/ of the output
    std::map<std::string, text_table> tables;
    std::vector<language> languages;
    std::set<std::string> made;  // paths below share/locale/, against doubles
    std::string gallery_folder;             // the language folder of --gallery, or none
    std::vector<picture::canvas> gallery;   // its message pictures so far

    std::string at(const table_line &l) const {
        return table_name + ":" + std::to_string(l.line);
    }
    void make(const language *lang, const table_line &l);
    void write(const language *lang, const std::string &path, const std::string &bytes,
               const table_line &l);
    void write_bmp(const language *lang, const std::string &path, const picture::canvas &c,
                   int bpp, const table_line &l);
    void message(const language &lang, const table_line &l);
    void errpage(const language &lang, const table_line &l, const std::string &folder,
                 const std::string &family, const std::string &kind, int bit);
    void help(const language &lang, const table_line &l);
    void rc(const language &lang, const table_line &l);
    void names(const table_line &l);
    void drawing(const language *lang, const table_line &l);
};

std::string explanation_path(const std::string &bmp) {
    return bmp.substr(0, bmp.size() - 1) + "h";
}

bool ends_with(const std::string &s, const std::string &end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

void maker::write(const language *lang, const std::string &path, const std::string &bytes,
                  const table_line &l) {
    std::string rel = (lang ? lang->folder + "/" : std::string()) + path;
    if (path.empty() || path[0] == '/' || path.find("..") != std::string::npos)
        locale_fail(table_name, l.line, "\"" + path + "\" is no path inside the folder");
    if (!made.insert(rel).second)
        locale_fail(table_name, l.line, rel + " is made twice");
    fs::path p = out / rel;
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    if (!f.write(bytes.data(), (std::streamsize)bytes.size()) || !f.flush())
        throw locale_error("cannot write " + p.string());
}

void maker::write_bmp(const language *lang, const std::string &path, const picture::canvas &c,
                      int bpp, const table_line &l) {
    if (!ends_with(path, ".bmp") && !ends_with(path, ".bmh"))
        locale_fail(table_name, l.line, path + ": a picture's name ends in .bmp or .bmh");
    if (c.width % 8 != 0)
        locale_fail(table_name, l.line, path + ": the width must be a multiple of 8");
    write(lang, path, picture::bmp_file(c, bpp, false), l);
}

// Draws a picture of the language's texts; a text that cannot be drawn names its table line.
template <typename Fn>
picture::canvas drawn(const text_table &t, const std::string &key, Fn fn) {
    try {
        return fn();
    } catch (const picture::error &e) {
        throw locale_error(t.where(key) + ": " + e.what());
    }
}

void maker::message(const language &lang, const table_line &l) {
    const std::vector<std::string> &w = l.words;
    // A message without a text would show only its number, which tells the user nothing.
    if (w.size() != 5 || (w[2] != "error" && w[2] != "info") || !ends_with(w[1], ".bmp"))
        locale_fail(table_name, l.line, "message PATH.bmp error|info NUMBER KEY");
    text_table &t = *lang.texts;
    std::string kind = w[2], number = w[3], key = w[4];
    std::string title_key = number == "-" ? "msg." + kind + ".plain" : "msg." + kind;
    std::string title = locale_fill(t.line(title_key, at(l)), number);
    std::vector<std::string> text = t.get(key, at(l)).lines;
    picture::canvas c = drawn(t, key, [&] { return layout_message(faces, title, text, false); });
    write_bmp(&lang, w[1], c, 1, l);
    if (lang.folder == gallery_folder)
        gallery.push_back(c);
}

// One page of an error-page folder: kind "error", "warn" or "none" (msg/31).
void maker::errpage(const language &lang, const table_line &l, const std::string &folder,
                    const std::string &family, const std::string &kind, int bit) {
    text_table &t = *lang.texts;
    char nn[3];
    snprintf(nn, sizeof nn, "%02d", bit);
    std::string own = family + "." + kind + (kind == "none" ? "" : std::string(".") + nn);
    std::string text_key = t.has(own) ? own : "errpage." + kind;
    std::string help_key = t.has(own + ".help") ? own + ".help" : "errpage." + kind + ".help";
    std::string title = t.line(family, at(l));
    std::vector<std::string> text = t.get(text_key, at(l)).lines, help =
                                                                     t.get(help_key, at(l)).lines;
    for (std::string &s : text)
        s = locale_fill(s, nn);
    for (std::string &s : help)
        s = locale_fill(s, nn);
    std::string path = folder + "/" + (kind == "none" ? "msg" : kind) + "/" + nn + ".bmp";
    write_bmp(&lang, path, drawn(t, text_key, [&] {
                  return layout_message(faces, title, text, false);
              }), 1, l);
    write_bmp(&lang, explanation_path(path), drawn(t, help_key, [&] {
                  return layout_message(faces, title, help, true);
              }), 1, l);
}

void maker::help(const language &lang, const table_line &l) {
    const std::vector<std::string> &w = l.words;
    if (w.size() != 5)
        locale_fail(table_name, l.line, "help PATH PAGE TITLE-KEY BODY-KEY");
    text_table &t = *lang.texts;
    std::string title = t.line(w[3], at(l));
    const std::vector<std::string> &body = t.get(w[4], at(l)).lines;
    write_bmp(&lang, w[1], drawn(t, w[4], [&] {
                  return layout_help(faces, title, w[2], body);
              }), 1, l);
}

// One line of a text file: at most width characters from ' ' to 'z', ended by CR LF.
std::string rc_line(const text_table &t, int line, const std::string &s, int width,
                    const std::string &path) {
    if ((int)s.size() > width)
        locale_fail(t.name, line, "\"" + s + "\" is longer than " + std::to_string(width));
    for (char c : s)
        if (c < ' ' || c > 'z')
            locale_fail(t.name, line, "\"" + s + "\": " + path +
                                          " takes only the characters from ' ' to 'z'");
    return s + "\r\n";
}

void maker::rc(const language &lang, const table_line &l) {
    const std::vector<std::string> &w = l.words;
    int width = w.size() == 5 ? atoi(w[2].c_str()) : 0, count = w.size() == 5 ? atoi(w[3].c_str()) : 0;
    if (width <= 0 || count <= 0)
        locale_fail(table_name, l.line, "rc PATH WIDTH LINES KEY");
    text_table &t = *lang.texts;
    const text_entry &e = t.get(w[4], at(l));
    if ((int)e.lines.size() != count)
        locale_fail(t.name, e.line, "\"" + w[4] + "\" has " + std::to_string(e.lines.size()) +
                                        " lines, " + w[1] + " takes " + std::to_string(count));
    std::string bytes;
    for (size_t i = 0; i < e.lines.size(); i++)
        bytes += rc_line(t, e.line + 1 + (int)i, e.lines[i], width, w[1]);
    write(&lang, w[1], bytes, l);
}

void maker::names(const table_line &l) {
    const std::vector<std::string> &w = l.words;
    int width = w.size() == 5 ? atoi(w[2].c_str()) : 0, count = w.size() == 5 ? atoi(w[4].c_str()) : 0;
    if (width <= 0 || count <= 0 || count > (int)languages.size())
        locale_fail(table_name, l.line, "names PATH WIDTH KEY COUNT (at most the folders)");
    std::string bytes;
    for (int i = 0; i < count; i++) {
        text_table &t = *languages[(size_t)i].texts;
        const text_entry &e = t.get(w[3], at(l));
        if (e.lines.size() != 1)
            locale_fail(t.name, e.line, "\"" + w[3] + "\" is one line in " + w[1]);
        bytes += rc_line(t, e.line, e.lines[0], width, w[1]);
    }
    write(nullptr, w[1], bytes, l);
}

// "--centre 20,{cell.charging}" with the texts of the language put in.
std::string with_texts(const language *lang, const std::string &value, maker &m,
                       const table_line &l) {
    std::string out;
    for (size_t i = 0; i < value.size(); i++) {
        size_t close = value[i] == '{' ? value.find('}', i) : std::string::npos;
        if (close == std::string::npos) {
            out += value[i];
            continue;
        }
        if (!lang)
            locale_fail(m.table_name, l.line, "the shared folder has no texts: " + value);
        out += lang->texts->line(value.substr(i + 1, close - i - 1), m.at(l));
        i = close;
    }
    return out;
}

void maker::drawing(const language *lang, const table_line &l) {
    const std::vector<std::string> &w = l.words;
    int width, height, bpp = w.size() >= 4 ? atoi(w[3].c_str()) : 0;
    char tail;
    if (w.size() < 4 || sscanf(w[2].c_str(), "%dx%d%c", &width, &height, &tail) != 2 ||
        width <= 0 || height <= 0 || width > HELP_WIDTH || height > HELP_HEIGHT ||
        (bpp != 1 && bpp != 4 && bpp != 8))
        locale_fail(table_name, l.line, "picture PATH WxH (at most 320x240) DEPTH(1, 4, 8) STEP...");
    picture::canvas c;
    c.width = width;
    c.height = height;
    c.pixels.assign((size_t)width * height, 0xFFFFFF);
    picture::pen p;
    p.faces = faces;
    p.strict = true;
    for (size_t i = 4; i < w.size(); i++) {
        try {
            if (w[i] == "--clear") {
                c.pixels.assign(c.pixels.size(), p.ink);
                continue;
            }
            std::string v = i + 1 < w.size() ? with_texts(lang, w[i + 1], *this, l) : "";
            if (i + 1 >= w.size() || w[i] == "--faces" || !picture::apply_step(c, p, w[i], v))
                locale_fail(table_name, l.line, "not a step: " + w[i]);
            i++;
        } catch (const picture::error &e) {
            locale_fail(table_name, l.line, std::string(e.what()) +
                                                (lang ? " (" + lang->texts->name + ")" : ""));
        }
    }
    write_bmp(lang, w[1], c, bpp, l);
}

void maker::make(const language *lang, const table_line &l) {
    const std::string &kind = l.words[0];
    bool needs_language = kind == "message" || kind == "errpages" || kind == "help" || kind == "rc";
    if (needs_language && !lang)
        locale_fail(table_name, l.line, kind + " files are made in the language folders only");
    if (kind == "message") {
        message(*lang, l);
    } else if (kind == "errpages") {
        if (l.words.size() != 3)
            locale_fail(table_name, l.line, "errpages FOLDER KEY");
        for (int bit = 0; bit < 32; bit++) {
            errpage(*lang, l, l.words[1], l.words[2], "error", bit);
            errpage(*lang, l, l.words[1], l.words[2], "warn", bit);
        }
        errpage(*lang, l, l.words[1], l.words[2], "none", 31);
    } else if (kind == "help") {
        help(*lang, l);
    } else if (kind == "rc") {
        rc(*lang, l);
    } else if (kind == "names") {
        if (lang)
            locale_fail(table_name, l.line, "names files are made in the shared folder only");
        names(l);
    } else if (kind == "picture") {
        drawing(lang, l);
    } else {
        locale_fail(table_name, l.line, "unknown kind of file \"" + kind + "\"");
    }
}

// Every table holds the keys of every other one, and every text went into a file.
void check_texts(const std::map<std::string, text_table> &tables) {
    for (const auto &a : tables)
        for (const auto &b : tables)
            for (const auto &k : a.second.texts)
                if (!b.second.has(k.first))
                    throw locale_error(b.second.name + ": no text \"" + k.first + "\" (" +
                                       a.second.where(k.first) + " has one)");
    for (const auto &a : tables)
        for (const auto &k : a.second.texts)
            if (!k.second.used)
                locale_fail(a.second.name, k.second.line,
                            "no file uses the text \"" + k.first + "\"");
}

// The gallery's sheet written to path.
void write_gallery(const maker &m, const std::string &path) {
    if (m.gallery.empty())
        throw locale_error(m.table_name + ": no message pictures in the folder \"" +
                           m.gallery_folder + "\" for the gallery");
    std::string bytes = picture::png_file(locale_gallery(m.gallery));
    std::ofstream f(path, std::ios::binary);
    if (!f.write(bytes.data(), (std::streamsize)bytes.size()) || !f.flush())
        throw locale_error("cannot write " + path);
}

struct options {
    std::string faces = "/usr/share/fonts/truetype/liberation2";
    std::string gallery_folder, gallery_path;
};

int run(const options &o, const std::string &files, const std::string &output) {
    maker m;
    m.faces = o.faces;
    m.gallery_folder = o.gallery_folder;
    m.table_name = fs::path(files).filename().string();
    fs::path dir = fs::path(files).parent_path();
    std::vector<table_line> lines = locale_read_file_table(files, m.table_name);
    for (const table_line &l : lines)
        if (l.words[0] == "folder") {
            if (l.words.size() != 3)
                locale_fail(m.table_name, l.line, "folder NAME TABLE");
            if (!m.tables.count(l.words[2]))
                try {
                    m.tables[l.words[2]] =
                        locale_read_text_table((dir / l.words[2]).string(), l.words[2]);
                } catch (const locale_error &e) {
                    locale_fail(m.table_name, l.line, e.what());
                }
            m.languages.push_back({l.words[1], &m.tables[l.words[2]]});
        }
    if (m.languages.empty())
        throw locale_error(m.table_name + ": no language folder");
    m.out = fs::path(output) / "share" / "locale";
    fs::remove_all(m.out);
    fs::create_directories(m.out);
    std::string section;
    for (const table_line &l : lines) {
        if (l.words[0] == "folder")
            continue;
        if (l.words[0] == "section") {
            if (l.words.size() != 2 || (l.words[1] != "each" && l.words[1] != "shared"))
                locale_fail(m.table_name, l.line, "section each | shared");
            section = l.words[1];
        } else if (section == "each") {
            for (const language &lang : m.languages)
                m.make(&lang, l);
        } else if (section == "shared") {
            m.make(nullptr, l);
        } else {
            locale_fail(m.table_name, l.line, "a file before the first section line");
        }
    }
    check_texts(m.tables);
    if (!o.gallery_path.empty())
        write_gallery(m, o.gallery_path);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    options o;
    int i = 1;
    for (;;) {
        if (argc - i > 2 && strcmp(argv[i], "--faces") == 0) {
            o.faces = argv[i + 1];
            i += 2;
        } else if (argc - i > 3 && strcmp(argv[i], "--gallery") == 0) {
            o.gallery_folder = argv[i + 1];
            o.gallery_path = argv[i + 2];
            i += 3;
        } else {
            break;
        }
    }
    if (argc - i != 2) {
        fprintf(stderr, "usage: mklocale [--faces DIR] [--gallery FOLDER PNG] FILES.tab OUTPUT\n");
        return 2;
    }
    try {
        return run(o, argv[i], argv[i + 1]);
    } catch (const std::exception &e) {
        fprintf(stderr, "mklocale: %s\n", e.what());
        return 1;
    }
}
