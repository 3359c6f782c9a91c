// sbar_areas.h - the two status areas that every screen's list carries: the top bar (id 513,
// date and time, limits, frequency, charger and battery) and the bottom bar (id 512, the
// function's title and up to nine settings icons), dark blue, with white texts in
// "Terminal_6x8". The status bar's slots fill their children through gui_set_status_item.
#pragma once
#include "gui/gui_widget.h"

namespace korvex {

constexpr int32_t SBAR_AREA_TOP = 513, SBAR_AREA_BOTTOM = 512;
constexpr int32_t SBAR_BACKGROUND = 500;
// Children of the top area: texts 514 date and time, 518 first limit, 517 limit, 519
// frequency; icons 516 alarm bell, 520 (unused), 521 charger plug, 522 battery.
constexpr int32_t SBAR_DATE = 514, SBAR_BELL = 516, SBAR_LIMIT = 517, SBAR_FIRST_LIMIT = 518,
                  SBAR_FREQUENCY = 519, SBAR_SPARE = 520, SBAR_PLUG = 521, SBAR_BATTERY = 522;
// Children of the bottom area: text 502 the title; icons 503 to 511 the settings.
constexpr int32_t SBAR_TITLE = 502, SBAR_SETTING_FIRST = 503, SBAR_SETTING_COUNT = 9;
constexpr int SBAR_TEXT_SIZE = 32;  // bytes of each text child

extern gui_status_area sbar_area_top, sbar_area_bottom;

}  // namespace korvex
