# Tests of the insulation position on the board with its displays: the stability rule and
# judging, the alarm output and tone, the errors of a running test, the gauge, the pre-test
# and the alarm and test-voltage pages.
file(GLOB INSUL_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/insul_*_test.cpp)
add_executable(insul_test ${CMAKE_CURRENT_LIST_DIR}/pages_test_util.cpp
               ${CMAKE_SOURCE_DIR}/tests/gui/toolkit_test_util.cpp ${INSUL_TESTS})
target_link_libraries(insul_test PRIVATE korvex_gui_test_util korvex_insul korvex_mgr)
target_include_directories(insul_test PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests/gui)
korvex_gtest(insul_test)
