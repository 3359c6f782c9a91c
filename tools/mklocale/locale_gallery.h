// locale_gallery.h - the gallery of a language folder's message pictures: every picture on
// one white sheet, in the order of the file table, GALLERY_COLUMNS to a row, each picture at
// the top left of its cell, GALLERY_GAP pixels around and between them. A row is as high as
// its highest picture.
#pragma once
#include <vector>
#include "picture.h"

constexpr int GALLERY_COLUMNS = 3, GALLERY_GAP = 8;

picture::canvas locale_gallery(const std::vector<picture::canvas> &pictures);
