# Tests of the line position's measures on the board with its displays: the line impedance
# and the voltage drop computed, judged and recorded.
file(GLOB LINE_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/line_*_test.cpp)
add_executable(line_test ${CMAKE_CURRENT_LIST_DIR}/pages_test_util.cpp
               ${CMAKE_CURRENT_LIST_DIR}/pdt_test_util.cpp
               ${CMAKE_CURRENT_LIST_DIR}/loop_verdict_test_util.cpp
               ${CMAKE_SOURCE_DIR}/tests/gui/toolkit_test_util.cpp ${LINE_TESTS})
target_link_libraries(line_test PRIVATE korvex_gui_test_util korvex_line korvex_loop korvex_mgr)
target_include_directories(line_test PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests/gui)
korvex_gtest(line_test)
