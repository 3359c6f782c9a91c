# Tests of the power position on the board with its displays: the checks, the result page, the
# waveform page, the record and the record views.
file(GLOB POWER_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/power_*_test.cpp)
add_executable(power_test ${CMAKE_CURRENT_LIST_DIR}/pages_test_util.cpp
               ${CMAKE_SOURCE_DIR}/tests/gui/toolkit_test_util.cpp ${POWER_TESTS})
target_link_libraries(power_test PRIVATE korvex_gui_test_util korvex_power korvex_mgr)
target_include_directories(power_test PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests/gui)
korvex_gtest(power_test)
