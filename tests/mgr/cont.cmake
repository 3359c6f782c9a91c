# Tests of the continuity position on the board with its displays: the compute, judging and
# record fill of the three modes, the pre-tests, the threshold page and the lead compensation.
file(GLOB CONT_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/cont_*_test.cpp)
add_executable(cont_test ${CMAKE_CURRENT_LIST_DIR}/pages_test_util.cpp
               ${CMAKE_SOURCE_DIR}/tests/gui/toolkit_test_util.cpp ${CONT_TESTS})
target_link_libraries(cont_test PRIVATE korvex_gui_test_util korvex_cont korvex_mgr)
target_include_directories(cont_test PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests/gui)
korvex_gtest(cont_test)
