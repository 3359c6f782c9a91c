// locale_gallery.cpp - the message pictures of a language folder laid out on one sheet.
#include <algorithm>
#include "locale_gallery.h"

// Every cell is as wide as the widest picture, so a narrow picture leaves white to its right. With
// no pictures the sheet is 32 x 8 pixels (3 gaps and an outer gap wide, one gap high).
picture::canvas locale_gallery(const std::vector<picture::canvas> &pictures) {
    int cell_width = 0;
    for (const picture::canvas &p : pictures)
        cell_width = std::max(cell_width, p.width);
    std::vector<int> row_heights;
    // Rows fill GALLERY_COLUMNS at a time: with 3 columns and 5 pictures, pictures 0–2 form row 0
    // and 3–4 form row 1.
    for (size_t i = 0; i < pictures.size(); i++) {
        if (i % GALLERY_COLUMNS == 0)
            row_heights.push_back(0);
        row_heights.back() = std::max(row_heights.back(), pictures[i].height);
    }
    picture::canvas sheet;
    // Example: three cells of width 264 give 8 + 3 * (264 + 8) = 824 pixels.
    sheet.width = GALLERY_GAP + GALLERY_COLUMNS * (cell_width + GALLERY_GAP);
    sheet.height = GALLERY_GAP;
    for (int h : row_heights)
        sheet.height += h + GALLERY_GAP;
    sheet.pixels.assign((size_t)sheet.width * sheet.height, 0xFFFFFF);
    int top = GALLERY_GAP;
    for (size_t i = 0; i < pictures.size(); i++) {
        const picture::canvas &p = pictures[i];
        int left = GALLERY_GAP + (int)(i % GALLERY_COLUMNS) * (cell_width + GALLERY_GAP);
        for (int y = 0; y < p.height; y++)
            for (int x = 0; x < p.width; x++)
                sheet.put(left + x, top + y, p.pixels[(size_t)y * p.width + x]);
        // The top edge moves down only after a row's last column (or the last picture), by that
        // row's height plus the gap.
        if (i % GALLERY_COLUMNS == GALLERY_COLUMNS - 1 || i + 1 == pictures.size())
            top += row_heights[i / GALLERY_COLUMNS] + GALLERY_GAP;
    }
    return sheet;
}
