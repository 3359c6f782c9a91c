// locale_layout.cpp - message, explanation and help-page pictures (locale_layout.h).
#include "locale_layout.h"
#include "picture_draw.h"

namespace {

constexpr const char *FONT = "Arial";
constexpr int MARGIN = 8;        // between the frame and the text
constexpr int HELP_MARGIN = 6;
constexpr int BAR_HEIGHT = 22;   // the black title bar of explanations and help pages
constexpr uint32_t BLACK = 0x000000, WHITE = 0xFFFFFF;

// A paragraph (UTF-8) as lines of character codes no wider than width.
std::vector<std::string> wrap(const glyphs::bitmap_font &f, const std::string &paragraph,
                              int width) {
    std::vector<std::string> lines;
    std::string line, word;
    // The appended blank makes the loop place the final word, since a word is placed only when a
    // blank follows it.
    std::string text = picture::codes(paragraph) + " ";
    for (char c : text) {
        if (c != ' ') {
            word += c;
            continue;
        }
        // Leading blanks and runs of blanks give empty words, which are skipped, so several blanks
        // count as one.
        if (word.empty())
            continue;
        // A word wider than the line cannot be split, so it throws instead of starting a line it
        // could never fit.
        if (picture::text_width(f, word) > width)
            throw picture::error("\"" + word + "\" is wider than a line");
        std::string longer = line.empty() ? word : line + " " + word;
        // Because a lone word was checked to fit, this branch only runs when the line already
        // holds words, so it never pushes an empty line mid-paragraph.
        if (picture::text_width(f, longer) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
        word.clear();
    }
    lines.push_back(line);  // an empty paragraph is an empty line
    return lines;
}

// Each paragraph starts on a fresh line; an empty paragraph adds one empty line, a blank line
// between paragraphs.
std::vector<std::string> wrap_all(const glyphs::bitmap_font &f,
                                  const std::vector<std::string> &paragraphs, int width) {
    std::vector<std::string> out;
    for (const std::string &p : paragraphs)
        for (const std::string &l : wrap(f, p, width))
            out.push_back(l);
    return out;
}

picture::canvas blank(int width, int height) {
    picture::canvas c;
    c.width = width;
    c.height = height;
    c.pixels.assign((size_t)width * height, WHITE);
    return c;
}

// Both corners are inclusive: (0, 0) to (width - 1, 1) paints the top two rows.
void fill(picture::canvas &c, int x1, int y1, int x2, int y2, uint32_t ink) {
    for (int y = y1; y <= y2; y++)
        for (int x = x1; x <= x2; x++)
            c.put(x, y, ink);
}

void centre(picture::canvas &c, const glyphs::bitmap_font &f, int y, const std::string &codes,
            uint32_t ink) {
    // Integer division rounds the gap to the left: a 100-pixel text on a 264-pixel canvas starts
    // at x = 82.
    picture::draw_text(c, f, (c.width - picture::text_width(f, codes)) / 2, y, codes, ink);
}

}  // namespace

picture::canvas layout_message(const std::string &faces, const std::string &title,
                               const std::vector<std::string> &text, bool explanation) {
    const glyphs::bitmap_font &f = picture::font_named(FONT, faces);
    int inner = MESSAGE_WIDTH - 2 * MARGIN;
    std::string head = picture::codes(title);
    if (picture::text_width(f, head) > inner)
        throw picture::error("the title \"" + title + "\" is wider than the box");
    std::vector<std::string> lines = wrap_all(f, text, inner);
    // With the 19-row font a message's text starts at 2 + 4 + 19 + 4 = 29, below the frame, the
    // title and the rule; an explanation's starts 4 rows under its bar, at 26.
    int top = explanation ? BAR_HEIGHT + 4 : 2 + 4 + f.height + 4;  // where the text starts
    // Example: three lines of a message give 29 + 3 * 19 + 6 = 92 rows; a title alone gives 19 +
    // 12 = 31.
    int height = lines.empty() ? (explanation ? BAR_HEIGHT + 4 : f.height + 12)
                               : top + (int)lines.size() * f.height + 6;
    // With the 19-row font this allows at most 7 lines in a message and 8 in an explanation.
    if (height > MESSAGE_HEIGHT_MAX)
        throw picture::error("\"" + title + "\": " + std::to_string(lines.size()) +
                             " lines do not fit the message box");
    picture::canvas c = blank(MESSAGE_WIDTH, height);
    // Four two-pixel strips draw the double frame on all sides.
    fill(c, 0, 0, c.width - 1, 1, BLACK);
    fill(c, 0, c.height - 2, c.width - 1, c.height - 1, BLACK);
    fill(c, 0, 0, 1, c.height - 1, BLACK);
    fill(c, c.width - 2, 0, c.width - 1, c.height - 1, BLACK);
    if (explanation) {
        // The bar covers the top frame rows; the title sits at (22 - 19) / 2 + 1 = 2 inside it.
        fill(c, 0, 0, c.width - 1, BAR_HEIGHT - 1, BLACK);
        centre(c, f, (BAR_HEIGHT - f.height) / 2 + 1, head, WHITE);
    } else {
        centre(c, f, 6, head, BLACK);
        if (!lines.empty())
            fill(c, MARGIN, top - 3, c.width - 1 - MARGIN, top - 3, BLACK);
    }
    for (size_t i = 0; i < lines.size(); i++)
        centre(c, f, top + (int)i * f.height, lines[i], BLACK);
    return c;
}

picture::canvas layout_help(const std::string &faces, const std::string &title,
                            const std::string &page, const std::vector<std::string> &body) {
    const glyphs::bitmap_font &f = picture::font_named(FONT, faces);
    picture::canvas c = blank(HELP_WIDTH, HELP_HEIGHT);
    std::string head = picture::codes(title), count = picture::codes(page);
    // The page count is right-aligned against the margin; the title must end at least 8 pixels
    // before it.
    int count_x = HELP_WIDTH - HELP_MARGIN - picture::text_width(f, count);
    if (HELP_MARGIN + picture::text_width(f, head) + 8 > count_x)
        throw picture::error("the title \"" + title + "\" is wider than the bar");
    std::vector<std::string> lines = wrap_all(f, body, HELP_WIDTH - 2 * HELP_MARGIN);
    int top = BAR_HEIGHT + 3;
    // With the 19-row font the page holds (240 - 25 - 2) / 19 = 11 lines.
    int room = (HELP_HEIGHT - top - 2) / f.height;
    if ((int)lines.size() > room)
        throw picture::error("\"" + title + " " + page + "\": " + std::to_string(lines.size()) +
                             " lines, the page holds " + std::to_string(room));
    fill(c, 0, 0, c.width - 1, BAR_HEIGHT - 1, BLACK);
    int bar_y = (BAR_HEIGHT - f.height) / 2 + 1;
    picture::draw_text(c, f, HELP_MARGIN, bar_y, head, WHITE);
    picture::draw_text(c, f, count_x, bar_y, count, WHITE);
    for (size_t i = 0; i < lines.size(); i++)
        picture::draw_text(c, f, HELP_MARGIN, top + (int)i * f.height, lines[i], BLACK);
    return c;
}
