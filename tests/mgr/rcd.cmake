# Tests of the RCD tests' measures on the board with its displays: the pre-test checks, the
# test parameters and trip-time limits, and the ramp's judging and record fill.
file(GLOB RCD_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/rcd_*_test.cpp)
add_executable(rcd_test ${CMAKE_CURRENT_LIST_DIR}/pages_test_util.cpp
               ${CMAKE_SOURCE_DIR}/tests/gui/toolkit_test_util.cpp ${RCD_TESTS})
target_link_libraries(rcd_test PRIVATE korvex_gui_test_util korvex_rcd korvex_loop korvex_mgr)
target_include_directories(rcd_test PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests/gui)
korvex_gtest(rcd_test)
