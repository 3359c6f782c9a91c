# Tests of the loop position's measures on the board with its displays: the impedance
# pre-test, the loop and earth-by-loop computing, judging and record fill, and the
# protective-device table.
file(GLOB LOOP_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/loop_*_test.cpp)
add_executable(loop_test ${CMAKE_CURRENT_LIST_DIR}/pages_test_util.cpp
               ${CMAKE_CURRENT_LIST_DIR}/pdt_test_util.cpp
               ${CMAKE_CURRENT_LIST_DIR}/loop_verdict_test_util.cpp
               ${CMAKE_SOURCE_DIR}/tests/gui/toolkit_test_util.cpp ${LOOP_TESTS})
target_link_libraries(loop_test PRIVATE korvex_gui_test_util korvex_loop korvex_mgr)
target_include_directories(loop_test PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests/gui)
korvex_gtest(loop_test)
