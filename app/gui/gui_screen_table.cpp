// gui_screen_table.cpp - the program's 143 screens, by number: each a widget list and its
// handler.
//
// A screen whose code is not built yet is the placeholder (gui_placeholder.h). Building a
// screen replaces its one row here with {widget count, widget list, handler}, its list and
// handler declared in the header of its family, for example
//     /*  21 loop main */ {LOOP_MAIN_COUNT, loop_main_list, loop_main_screen},
// The table is writable: gui_set_widget_list replaces a row's list at run time (the RCD
// type-B board's variants of screens 27, 35, 40 and 46).
#include "gui/gui_placeholder.h"
#include "measure/loop/loop_screens.h"
#include "measure/rcd/rcd_ramp_screens.h"
#include "measure/rcd/rcd_trip_screens.h"
#include "measure/rcd/rcd_settings_screens.h"
#include "mgr/mgr_battery.h"
#include "mgr/msg_pages.h"
#include "storage/screens/mem_screens.h"

namespace korvex {

static constexpr gui_screen EMPTY = {GUI_EMPTY_COUNT, gui_empty_list, gui_empty_screen};
static constexpr gui_screen PLACEHOLDER = {GUI_PLACEHOLDER_COUNT, gui_placeholder_list,
                                           gui_placeholder_screen};

gui_screen gui_screen_table[GUI_SCREEN_COUNT] = {
    /*   0 empty screen */ EMPTY,
    /*   1 help pages */ {GUI_EMPTY_COUNT, gui_empty_list, msg_help_screen},
    /*   2 error and warning page */ {MSG_ERROR_COUNT, msg_error_list, msg_error_screen},
    /*   3 continuity main */ PLACEHOLDER,
    /*   4 continuity settings pages */ PLACEHOLDER,
    /*   5 continuity settings pages */ PLACEHOLDER,
    /*   6 continuity settings pages */ PLACEHOLDER,
    /*   7 continuity settings pages */ PLACEHOLDER,
    /*   8 continuity settings pages */ PLACEHOLDER,
    /*   9 continuity settings pages */ PLACEHOLDER,
    /*  10 continuity result */ PLACEHOLDER,
    /*  11 insulation main */ PLACEHOLDER,
    /*  12 insulation alarm per test voltage */ PLACEHOLDER,
    /*  13 insulation test voltage */ PLACEHOLDER,
    /*  14 insulation result */ PLACEHOLDER,
    /*  15 three-pole earth main */ PLACEHOLDER,
    /*  16 earth network voltage */ PLACEHOLDER,
    /*  17 earth lead compensation */ PLACEHOLDER,
    /*  18 earth limit */ PLACEHOLDER,
    /*  19 earth result */ PLACEHOLDER,
    /*  20 loop main with earth rod */ {LOOP_EARTH_MAIN_COUNT, loop_earth_main_list, loop_earth_screen},
    /*  21 loop main */ {LOOP_MAIN_COUNT, loop_main_list, loop_screen},
    /*  22 loop test current */ PLACEHOLDER,
    /*  23 loop lead compensation */ PLACEHOLDER,
    /*  24 loop settings */ PLACEHOLDER,
    /*  25 setup page */ PLACEHOLDER,
    /*  26 loop network voltage */ PLACEHOLDER,
    /*  27 loop limits */ PLACEHOLDER,
    /*  28 loop results */ {LOOP_RESULT_COUNT, loop_result_list, loop_high_result_screen},
    /*  29 loop results */ {LOOP_RESULT_COUNT, loop_result_list, loop_low_result_screen},
    /*  30 earth-by-loop results */ {LOOP_EARTH_RESULT_COUNT, loop_earth_result_list, loop_earth_uf_screen},
    /*  31 earth-by-loop results */ {LOOP_EARTH_RESULT_COUNT, loop_earth_result_list, loop_earth_ra_screen},
    /*  32 line main */ PLACEHOLDER,
    /*  33 line page */ PLACEHOLDER,
    /*  34 line network voltage */ PLACEHOLDER,
    /*  35 line limits */ PLACEHOLDER,
    /*  36 line result */ PLACEHOLDER,
    /*  37 RCD trip-time main */ {RCD_RAMP_MAIN_COUNT, rcd_trip_main_list, rcd_trip_screen},
    /*  38 RCD trip-time summary */
        {RCD_SUMMARY_COUNT, rcd_trip_summary_list, rcd_trip_summary_page},
    /*  39 RCD rated residual current (trip time) */
        {RCD_IDN_PAGE_COUNT, rcd_idn_list, rcd_trip_idn_page},
    /*  40 RCD trip-time settings */
        {RCD_PARAM_PAGE_COUNT, rcd_param_page_list, rcd_param_page},
    /*  41 RCD network voltage (trip time) */
        {RCD_CHOICE_PAGE_COUNT, rcd_voltage_page_list, rcd_trip_voltage_page},
    /*  42 RCD trip-time run and result */
        {RCD_TRIP_RUN_COUNT, rcd_trip_run_list, rcd_trip_run_screen},
    /*  43 RCD trip-time impedance page */
        {RCD_IMPEDANCE_COUNT, rcd_impedance_list, rcd_trip_impedance_screen},
    /*  44 RCD ramp main with earth rod */
        {RCD_RAMP_ROD_MAIN_COUNT, rcd_ramp_rod_main_list, rcd_ramp_rod_screen},
    /*  45 RCD rated residual current (ramp) */
        {RCD_IDN_PAGE_COUNT, rcd_idn_list, rcd_ramp_idn_page},
    /*  46 RCD type */ {RCD_TYPE_PAGE_COUNT, rcd_type_page_list, rcd_ramp_type_page},
    /*  47 RCD ramp summary */
        {RCD_SUMMARY_COUNT, rcd_ramp_summary_list, rcd_ramp_summary_page},
    /*  48 RCD network voltage (ramp) */
        {RCD_CHOICE_PAGE_COUNT, rcd_voltage_page_list, rcd_ramp_voltage_page},
    /*  49 RCD ramp run with earth rod */
        {RCD_RAMP_RUN_COUNT, rcd_ramp_run_list, rcd_ramp_rod_run_screen},
    /*  50 RCD ramp impedance page with earth rod */
        {RCD_IMPEDANCE_COUNT, rcd_impedance_list, rcd_ramp_rod_impedance_screen},
    /*  51 clamp main */ PLACEHOLDER,
    /*  52 clamp ratio */ PLACEHOLDER,
    /*  53 phase-rotation main */ PLACEHOLDER,
    /*  54 phase-rotation result */ PLACEHOLDER,
    /*  55 power main */ PLACEHOLDER,
    /*  56 power waveforms */ PLACEHOLDER,
    /*  57 power option */ PLACEHOLDER,
    /*  58 power result */ PLACEHOLDER,
    /*  59 harmonics main */ PLACEHOLDER,
    /*  60 harmonics network voltage */ PLACEHOLDER,
    /*  61 harmonics bar graph */ PLACEHOLDER,
    /*  62 setup menu */ PLACEHOLDER,
    /*  63 setup pages */ PLACEHOLDER,
    /*  64 setup pages */ PLACEHOLDER,
    /*  65 setup pages */ PLACEHOLDER,
    /*  66 setup pages */ PLACEHOLDER,
    /*  67 setup pages */ PLACEHOLDER,
    /*  68 setup pages */ PLACEHOLDER,
    /*  69 setup pages */ PLACEHOLDER,
    /*  70 restore defaults */ PLACEHOLDER,
    /*  71 memory erase */ {REC_ERASE_COUNT, rec_erase_list, rec_erase_screen},
    /*  72 low battery */ {GUI_EMPTY_COUNT, gui_empty_list, mgr_alert_screen},
    /*  73 charging with the switch at OFF */ {MGR_CHARGING_COUNT, mgr_charging_list, mgr_charging_screen},
    /*  74 loop smoothing option */ PLACEHOLDER,
    /*  75 harmonics display choices */ PLACEHOLDER,
    /*  76 harmonics display choices */ PLACEHOLDER,
    /*  77 clamp alarm */ PLACEHOLDER,
    /*  78 harmonics table */ PLACEHOLDER,
    /*  79 loop limits (high range) */ PLACEHOLDER,
    /*  80 RCD trip-time main with earth rod */
        {RCD_RAMP_ROD_MAIN_COUNT, rcd_trip_rod_main_list, rcd_trip_rod_screen},
    /*  81 RCD no-trip fraction */
        {RCD_CHOICE_PAGE_COUNT, rcd_fraction_page_list, rcd_uf_fraction_page},
    /*  82 RCD limits in milliseconds */
        {RCD_LIMITS_PAGE_COUNT, rcd_limits_page_list, rcd_limits_page},
    /*  83 RCD ramp main */
        {RCD_RAMP_MAIN_COUNT, rcd_ramp_main_list, rcd_ramp_screen},
    /*  84 continuity record views */ PLACEHOLDER,
    /*  85 continuity record views */ PLACEHOLDER,
    /*  86 RCD ramp run */
        {RCD_RAMP_RUN_COUNT, rcd_ramp_run_list, rcd_ramp_run_screen},
    /*  87 RCD ramp impedance page */
        {RCD_IMPEDANCE_COUNT, rcd_impedance_list, rcd_ramp_impedance_screen},
    /*  88 RCD trip-time record views */
        {RCD_RAMP_MAIN_COUNT, rcd_trip_main_list, rcd_trip_voltage_view_screen},
    /*  89 RCD trip-time record views */
        {RCD_TRIP_RUN_COUNT, rcd_trip_run_list, rcd_trip_result_view_screen},
    /*  90 memory tree */ {MEM_TREE_COUNT, mem_tree_list, mem_tree_screen},
    /*  91 record naming keyboard */ {MEM_NAME_COUNT, mem_name_list, mem_name_screen},
    /*  92 memory record list */ {MEM_LIST_COUNT, mem_list_list, mem_list_screen},
    /*  93 RCD ramp record views with earth rod */
        {RCD_RAMP_ROD_MAIN_COUNT, rcd_ramp_rod_main_list, rcd_ramp_rod_voltage_view_screen},
    /*  94 RCD ramp record views with earth rod */
        {RCD_RAMP_RUN_COUNT, rcd_ramp_run_list, rcd_ramp_rod_result_view_screen},
    /*  95 clamp record views */ PLACEHOLDER,
    /*  96 clamp record views */ PLACEHOLDER,
    /*  97 RCD option */ {RCD_CHOICE_PAGE_COUNT, rcd_beep_page_list, rcd_vbip_page},
    /*  98 insulation record views */ PLACEHOLDER,
    /*  99 insulation record views */ PLACEHOLDER,
    /* 100 record label choice */ {REC_SAVE_COUNT, rec_save_list, rec_save_screen},
    /* 101 RCD no-trip run and result */
        {RCD_TRIP_RUN_COUNT, rcd_trip_run_list, rcd_notrip_run_screen},
    /* 102 earth-by-loop record views */ PLACEHOLDER,
    /* 103 earth-by-loop record views */ PLACEHOLDER,
    /* 104 selective earth resistance with a clamp */ {LOOP_EARTH_RESULT_COUNT, loop_earth_result_list, loop_earth_sel_screen},
    /* 105 RCD ramp record views */
        {RCD_RAMP_MAIN_COUNT, rcd_ramp_main_list, rcd_ramp_voltage_view_screen},
    /* 106 RCD ramp record views */
        {RCD_RAMP_RUN_COUNT, rcd_ramp_run_list, rcd_ramp_result_view_screen},
    /* 107 earth-by-loop record view */ PLACEHOLDER,
    /* 108 power record views */ PLACEHOLDER,
    /* 109 power record views */ PLACEHOLDER,
    /* 110 harmonics record view */ PLACEHOLDER,
    /* 111 earth record views */ PLACEHOLDER,
    /* 112 earth record views */ PLACEHOLDER,
    /* 113 loop record views */ PLACEHOLDER,
    /* 114 loop record views */ PLACEHOLDER,
    /* 115 loop record views */ PLACEHOLDER,
    /* 116 PC link active */ PLACEHOLDER,
    /* 117 line record view */ PLACEHOLDER,
    /* 118 earth-by-loop record views */ PLACEHOLDER,
    /* 119 earth-by-loop record views */ PLACEHOLDER,
    /* 120 line record view */ PLACEHOLDER,
    /* 121 selective earth record view */ PLACEHOLDER,
    /* 122 RCD trip-time record views with earth rod */
        {RCD_RAMP_ROD_MAIN_COUNT, rcd_trip_rod_main_list, rcd_trip_rod_voltage_view_screen},
    /* 123 RCD trip-time record views with earth rod */
        {RCD_TRIP_RUN_COUNT, rcd_trip_run_list, rcd_notrip_result_view_screen},
    /* 124 phase-rotation record views */ PLACEHOLDER,
    /* 125 phase-rotation record views */ PLACEHOLDER,
    /* 126 earth-by-loop record view */ PLACEHOLDER,
    /* 127 setup page */ PLACEHOLDER,
    /* 128 voltage-drop main */ PLACEHOLDER,
    /* 129 voltage-drop reference impedance */ PLACEHOLDER,
    /* 130 voltage-drop result */ PLACEHOLDER,
    /* 131 voltage-drop pages */ PLACEHOLDER,
    /* 132 voltage-drop pages */ PLACEHOLDER,
    /* 133 voltage-drop pages */ PLACEHOLDER,
    /* 134 voltage-drop record views */ PLACEHOLDER,
    /* 135 voltage-drop record views */ PLACEHOLDER,
    /* 136 protective-device choice */ {PDT_WIDGET_COUNT, pdt_list_widgets, pdt_screen},
    /* 137 RCD rated residual current 4 to 500 mA (ramp) */
        {RCD_IDN_PAGE_COUNT, rcd_idn_dc_list, rcd_ramp_idn_dc_page},
    /* 138 RCD rated residual current 4 to 500 mA (trip time) */
        {RCD_IDN_PAGE_COUNT, rcd_idn_dc_list, rcd_trip_idn_dc_page},
    /* 139 memory tree (tabular mode) */ {MEM_OBJECT_COUNT, mem_object_list, mem_object_screen},
    /* 140 memory record list (tabular mode) */ {MEM_OBJECT_RECORDS_COUNT, mem_object_records_list,
                                                   mem_object_list_screen},
    /* 141 memory erase (tabular mode) */ {REC_ERASE_COUNT, rec_erase_list, rec_erase_screen},
    /* 142 record sort order */ {REC_SORT_COUNT, rec_sort_list, rec_sort_screen},
};

}  // namespace korvex
