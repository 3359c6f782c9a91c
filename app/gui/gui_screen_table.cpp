// gui_screen_table.cpp - the program's 143 screens, by number: each a widget list and its
// handler.
//
// Each row is {widget count, widget list, handler}, its list and handler declared in the
// header of its family, for example
//     /*  21 loop main */ {LOOP_MAIN_COUNT, loop_main_list, loop_main_screen},
// The table is writable: gui_set_widget_list replaces a row's list at run time (the RCD
// type-B board's variants of screens 27, 35, 40 and 46).
#include "gui/gui_empty.h"
#include "measure/clamp/clamp.h"
#include "measure/cont/cont.h"
#include "measure/earth/earth.h"
#include "measure/harm/harm.h"
#include "measure/insul/insul.h"
#include "measure/line/drop_screens.h"
#include "measure/line/line_screens.h"
#include "measure/loop/loop_pages.h"
#include "measure/phrot/phrot.h"
#include "measure/loop/loop_screens.h"
#include "measure/power/power.h"
#include "measure/rcd/rcd_ramp_screens.h"
#include "measure/rcd/rcd_trip_screens.h"
#include "measure/rcd/rcd_settings_screens.h"
#include "mgr/mgr_battery.h"
#include "mgr/msg_pages.h"
#include "storage/screens/mem_screens.h"
#include "storage/screens/setup_info_screens.h"
#include "storage/setup/setup_screens.h"

namespace korvex {

static constexpr gui_screen EMPTY = {GUI_EMPTY_COUNT, gui_empty_list, gui_empty_screen};

gui_screen gui_screen_table[GUI_SCREEN_COUNT] = {
    /*   0 empty screen */ EMPTY,
    /*   1 help pages */ {GUI_EMPTY_COUNT, gui_empty_list, msg_help_screen},
    /*   2 error and warning page */ {MSG_ERROR_COUNT, msg_error_list, msg_error_screen},
    /*   3 continuity main */ {CONT_MAIN_COUNT, cont_main_list, cont_screen},
    /*   4 continuity settings pages */ {CONT_CHOICE_COUNT, cont_current_list, cont_current_screen},
    /*   5 continuity settings pages */ {CONT_LEAD_COUNT, cont_lead_list, cont_lead_screen},
    /*   6 continuity settings pages */ {CONT_MENU_COUNT, cont_menu_list, cont_menu_screen},
    /*   7 continuity settings pages */ {CONT_CHOICE_COUNT, cont_repeat_list, cont_repeat_screen},
    /*   8 continuity settings pages */ {CONT_CHOICE_COUNT, cont_polarity_list, cont_polarity_screen},
    /*   9 continuity settings pages */ {CONT_LIMIT_COUNT, cont_limit_list, cont_limit_screen},
    /*  10 continuity result */ {CONT_RESULT_COUNT, cont_result_list, cont_result_screen},
    /*  11 insulation main */ {INSUL_MAIN_COUNT, insul_main_list, insul_screen},
    /*  12 insulation alarm per test voltage */ {INSUL_ALARM_COUNT, insul_alarm_list, insul_alarm_screen},
    /*  13 insulation test voltage */ {INSUL_VOLTAGE_COUNT, insul_voltage_list, insul_voltage_screen},
    /*  14 insulation result */ {INSUL_RESULT_COUNT, insul_result_list, insul_result_screen},
    /*  15 three-pole earth main */ {EARTH_MAIN_COUNT, earth_main_list, earth_screen},
    /*  16 earth mode */ {EARTH_MODE_COUNT, earth_mode_list, earth_mode_screen},
    /*  17 earth lead compensation */ {EARTH_LEAD_COUNT, earth_lead_list, earth_lead_screen},
    /*  18 earth limit */ {EARTH_LIMIT_COUNT, earth_limit_list, earth_limit_screen},
    /*  19 earth result */ {EARTH_RESULT_COUNT, earth_result_list, earth_result_screen},
    /*  20 loop main with earth rod */ {LOOP_EARTH_MAIN_COUNT, loop_earth_main_list, loop_earth_screen},
    /*  21 loop main */ {LOOP_MAIN_COUNT, loop_main_list, loop_screen},
    /*  22 loop test current */ {loop_current_count, loop_current_list, loop_current_screen},
    /*  23 loop lead compensation */ {loop_lead_count, loop_lead_list, loop_lead_screen},
    /*  24 loop settings */ {loop_settings_count, loop_settings_list, loop_settings_screen},
    /*  25 touch-voltage limit */ {SETUP_OPTION_COUNT, setup_ul_list, setup_ul_screen},
    /*  26 loop network voltage */ {loop_network_count, loop_network_list, loop_network_screen},
    /*  27 loop limits */ {loop_limits_count, loop_limits_list, loop_limits_screen},
    /*  28 loop results */ {LOOP_RESULT_COUNT, loop_result_list, loop_high_result_screen},
    /*  29 loop results */ {LOOP_RESULT_COUNT, loop_result_list, loop_low_result_screen},
    /*  30 earth-by-loop results */ {LOOP_EARTH_RESULT_COUNT, loop_earth_result_list, loop_earth_uf_screen},
    /*  31 earth-by-loop results */ {LOOP_EARTH_RESULT_COUNT, loop_earth_result_list, loop_earth_ra_screen},
    /*  32 line main */ {LOOP_MAIN_COUNT, loop_main_list, line_screen},
    /*  33 line page */ {loop_settings_count, loop_settings_list, line_settings_screen},
    /*  34 line network voltage */ {loop_network_count, loop_network_list, line_network_screen},
    /*  35 line limits */ {loop_limits_count, loop_limits_list, line_limit_screen},
    /*  36 line result */ {LOOP_RESULT_COUNT, loop_result_list, line_result_screen},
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
    /*  51 clamp main */ {CLAMP_MAIN_COUNT, clamp_main_list, clamp_screen},
    /*  52 clamp current */ {CLAMP_RESULT_COUNT, clamp_result_list, clamp_result_screen},
    /*  53 phase-rotation main */ {PHROT_MAIN_COUNT, phrot_main_list, phrot_screen},
    /*  54 phase-rotation result */ {PHROT_RESULT_COUNT, phrot_result_list, phrot_result_screen},
    /*  55 power main */ {POWER_MAIN_COUNT, power_main_list, power_screen},
    /*  56 power waveforms */ {POWER_WAVE_COUNT, power_wave_list, power_wave_screen},
    /*  57 power option */ {POWER_NETWORK_COUNT, power_network_list, power_network_screen},
    /*  58 power result */ {POWER_RESULT_COUNT, power_result_list, power_result_screen},
    /*  59 harmonics main */ {HARM_MAIN_COUNT, harm_main_list, harm_screen},
    /*  60 harmonics voltage or current */ {HARM_CHOICE_COUNT, harm_kind_list, harm_kind_screen},
    /*  61 harmonics bar graph */ {HARM_BAR_COUNT, harm_bar_list, harm_bar_screen},
    /*  62 setup menu */ {SETUP_MENU_COUNT, setup_menu_list, setup_menu_screen},
    /*  63 information */ {SETUP_INFO_COUNT, setup_info_list, setup_info_screen},
    /*  64 setup summary */ {SETUP_SUMMARY_COUNT, setup_summary_list, setup_summary_screen},
    /*  65 date and time */ {SETUP_DATETIME_COUNT, setup_datetime_list, setup_datetime_screen},
    /*  66 language */ {SETUP_LANGUAGE_COUNT, setup_language_list, setup_language_screen},
    /*  67 automatic power-off */ {SETUP_OPTION_COUNT, setup_autooff_list, setup_autooff_screen},
    /*  68 backlight delay */ {SETUP_OPTION_COUNT, setup_backlight_list, setup_backlight_screen},
    /*  69 key beep */ {SETUP_OPTION_COUNT, setup_beep_list, setup_beep_screen},
    /*  70 restore defaults */ {SETUP_RESTORE_COUNT, setup_restore_list, setup_restore_screen},
    /*  71 memory erase */ {REC_ERASE_COUNT, rec_erase_list, rec_erase_screen},
    /*  72 low battery */ {GUI_EMPTY_COUNT, gui_empty_list, mgr_alert_screen},
    /*  73 charging with the switch at OFF */ {MGR_CHARGING_COUNT, mgr_charging_list, mgr_charging_screen},
    /*  74 loop smoothing option */ {loop_smoothing_count, loop_smoothing_list, loop_smoothing_screen},
    /*  75 harmonics display choices */ {HARM_CHOICE_COUNT, harm_scale_list, harm_scale_screen},
    /*  76 harmonics THD reference */ {HARM_CHOICE_COUNT, harm_thd_list, harm_thd_screen},
    /*  77 clamp alarm */ {CLAMP_ALARM_COUNT, clamp_alarm_list, clamp_alarm_screen},
    /*  78 harmonics table */ {HARM_TABLE_COUNT, harm_table_list, harm_table_screen},
    /*  79 loop limits (high range) */ {earth_limits_count, earth_limits_list, earth_limits_screen},
    /*  80 RCD trip-time main with earth rod */
        {RCD_RAMP_ROD_MAIN_COUNT, rcd_trip_rod_main_list, rcd_trip_rod_screen},
    /*  81 RCD no-trip fraction */
        {RCD_CHOICE_PAGE_COUNT, rcd_fraction_page_list, rcd_uf_fraction_page},
    /*  82 RCD limits in milliseconds */
        {RCD_LIMITS_PAGE_COUNT, rcd_limits_page_list, rcd_limits_page},
    /*  83 RCD ramp main */
        {RCD_RAMP_MAIN_COUNT, rcd_ramp_main_list, rcd_ramp_screen},
    /*  84 continuity record views */ {CONT_MAIN_COUNT, cont_main_list, cont_record_screen},
    /*  85 continuity record views */ {CONT_RESULT_COUNT, cont_result_list, cont_result_record_screen},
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
    /*  95 clamp record views */ {CLAMP_RESULT_COUNT, clamp_result_list, clamp_result_record_screen},
    /*  96 clamp record views */ {CLAMP_MAIN_COUNT, clamp_main_list, clamp_record_screen},
    /*  97 RCD option */ {RCD_CHOICE_PAGE_COUNT, rcd_beep_page_list, rcd_vbip_page},
    /*  98 insulation record views */ {INSUL_MAIN_COUNT, insul_main_list, insul_record_screen},
    /*  99 insulation record views */ {INSUL_RESULT_COUNT, insul_result_list, insul_result_record_screen},
    /* 100 record label choice */ {REC_SAVE_COUNT, rec_save_list, rec_save_screen},
    /* 101 RCD no-trip run and result */
        {RCD_TRIP_RUN_COUNT, rcd_trip_run_list, rcd_notrip_run_screen},
    /* 102 earth-by-loop record views */ {earth_ufk_view_count, earth_ufk_view_list, loop_earth_ufk_view_screen},
    /* 103 earth-by-loop record views */ {earth_zs_view_count, earth_zs_view_list, loop_earth_zs_view_screen},
    /* 104 selective earth resistance with a clamp */ {LOOP_EARTH_RESULT_COUNT, loop_earth_result_list, loop_earth_sel_screen},
    /* 105 RCD ramp record views */
        {RCD_RAMP_MAIN_COUNT, rcd_ramp_main_list, rcd_ramp_voltage_view_screen},
    /* 106 RCD ramp record views */
        {RCD_RAMP_RUN_COUNT, rcd_ramp_run_list, rcd_ramp_result_view_screen},
    /* 107 earth-by-loop record view */ {earth_za_view_count, earth_za_view_list, loop_earth_za_view_screen},
    /* 108 power record views */ {POWER_MAIN_COUNT, power_main_list, power_record_screen},
    /* 109 power record views */ {POWER_RESULT_COUNT, power_result_list, power_result_record_screen},
    /* 110 harmonics record view */ {HARM_BAR_COUNT, harm_bar_list, harm_record_screen},
    /* 111 earth record views */ {EARTH_MAIN_COUNT, earth_main_list, earth_record_screen},
    /* 112 earth record views */ {EARTH_RESULT_COUNT, earth_result_list, earth_result_record_screen},
    /* 113 loop record views */ {LOOP_RESULT_COUNT, loop_result_list, loop_high_view_screen},
    /* 114 loop record views */ {LOOP_MAIN_COUNT, loop_main_list, loop_view_screen},
    /* 115 loop record views */ {LOOP_RESULT_COUNT, loop_result_list, loop_low_view_screen},
    /* 116 PC link active */ {SETUP_PCLINK_COUNT, setup_pclink_list, setup_pclink_screen},
    /* 117 line record view */ {LOOP_RESULT_COUNT, loop_result_list, line_view_result_screen},
    /* 118 earth-by-loop record views */ {earth_ra_view_count, earth_ra_view_list, loop_earth_ra_view_screen},
    /* 119 earth-by-loop record views */ {LOOP_EARTH_MAIN_COUNT, loop_earth_main_list, loop_earth_view_screen},
    /* 120 line record view */ {LOOP_MAIN_COUNT, loop_main_list, line_view_voltages_screen},
    /* 121 selective earth record view */ {earth_sel_view_count, earth_sel_view_list, loop_earth_sel_view_screen},
    /* 122 RCD trip-time record views with earth rod */
        {RCD_RAMP_ROD_MAIN_COUNT, rcd_trip_rod_main_list, rcd_trip_rod_voltage_view_screen},
    /* 123 RCD trip-time record views with earth rod */
        {RCD_TRIP_RUN_COUNT, rcd_trip_run_list, rcd_notrip_result_view_screen},
    /* 124 phase-rotation record views */ {PHROT_MAIN_COUNT, phrot_main_list, phrot_record_screen},
    /* 125 phase-rotation record views */ {PHROT_RESULT_COUNT, phrot_result_list, phrot_result_record_screen},
    /* 126 earth-by-loop record view */ {earth_sel_zs_view_count, earth_sel_zs_view_list, loop_earth_sel_zs_view_screen},
    /* 127 service readings */ {SETUP_SERVICE_COUNT, setup_service_list, setup_service_screen},
    /* 128 voltage-drop main */ {LOOP_MAIN_COUNT, loop_main_list, drop_screen},
    /* 129 voltage-drop reference impedance */ {DROP_ZREF_COUNT, drop_zref_list, drop_zref_screen},
    /* 130 voltage-drop result */ {DROP_RESULT_COUNT, drop_result_list, drop_result_screen},
    /* 131 voltage-drop pages */ {DROP_SETTINGS_COUNT, drop_settings_list, drop_settings_screen},
    /* 132 voltage-drop pages */ {DROP_LIMIT_COUNT, drop_limit_list, drop_limit_screen},
    /* 133 voltage-drop pages */ {LOOP_MAIN_COUNT, loop_main_list, drop_view_voltages_screen},
    /* 134 voltage-drop record views */ {DROP_ZREF_COUNT, drop_zref_list, drop_view_zref_screen},
    /* 135 voltage-drop record views */ {DROP_RESULT_COUNT, drop_result_list, drop_view_result_screen},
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
