# The instrument's model numbers, settings of the build and their one source: four-digit decimal
# numbers. The firmware takes them into its setup record and identity texts
# (app/storage: storage/setup/setup_model.h), the updater into its defaults and the settings
# file the build puts beside it (updater: Korvex-loader.cfg), so the updater knows the
# instrument the firmware says it is, and its sibling.
set(KORVEX_MODEL_NUMBER_BASE 6116 CACHE STRING "model number of the base instrument")
set(KORVEX_MODEL_NUMBER_RCDB 6117 CACHE STRING "model number of the instrument with the RCD type-B board")
set(KORVEX_MODEL_NUMBER_FAMILY 6110 CACHE STRING "model number of the instrument family (the sibling model)")
foreach(_n KORVEX_MODEL_NUMBER_BASE KORVEX_MODEL_NUMBER_RCDB KORVEX_MODEL_NUMBER_FAMILY)
  if(NOT "${${_n}}" MATCHES "^[0-9][0-9][0-9][0-9]$")
    message(FATAL_ERROR "${_n} must be a four-digit decimal number, not '${${_n}}'")
  endif()
  # Without its leading zeros, so that a C++ literal of it is decimal.
  math(EXPR ${_n} "${${_n}}")
endforeach()
