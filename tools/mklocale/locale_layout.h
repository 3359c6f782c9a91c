// locale_layout.h - the layouts of the language folders' pictures, all at one bit a pixel in
// the "Arial" font (19 rows a line):
//
//   message      a box MESSAGE_WIDTH wide with a double frame: the title centred at the top,
//                a rule under it, then the text's paragraphs wrapped and centred; as high as
//                its lines need, at most MESSAGE_HEIGHT_MAX (the message box of the screens).
//                A message without text is the framed title alone.
//   explanation  the same box with the title white on a black bar: the ".bmh" picture that
//                HELP shows in place of the ".bmp".
//   help page    HELP_WIDTH x HELP_HEIGHT: the title white on a black bar with the page
//                ("2/5") at its right, the paragraphs wrapped below, left-aligned.
//
// Texts are UTF-8; a text that cannot be laid out (a word wider than the line, more lines than
// the picture holds, a character the fonts lack) throws picture::error.
#pragma once
#include <string>
#include <vector>
#include "picture.h"

// The message box of the screens is 272 x 192; the centring helper that draws into it takes
// only a picture strictly smaller than the box.
constexpr int MESSAGE_WIDTH = 264;       // a multiple of 8
constexpr int MESSAGE_HEIGHT_MAX = 184;
constexpr int HELP_WIDTH = 320, HELP_HEIGHT = 240;

picture::canvas layout_message(const std::string &faces, const std::string &title,
                               const std::vector<std::string> &text, bool explanation);
picture::canvas layout_help(const std::string &faces, const std::string &title,
                            const std::string &page, const std::vector<std::string> &body);
