# Tests of the clamp position on the board with its displays: the clamp kinds, the checks and
# judging of a reading, the measurement page's restart on a clamp change, the record, and the
# alarm page.
file(GLOB CLAMP_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/clamp_*_test.cpp)
add_executable(clamp_test ${CMAKE_CURRENT_LIST_DIR}/pages_test_util.cpp
               ${CMAKE_SOURCE_DIR}/tests/gui/toolkit_test_util.cpp ${CLAMP_TESTS})
target_link_libraries(clamp_test PRIVATE korvex_gui_test_util korvex_clamp korvex_mgr)
target_include_directories(clamp_test PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests/gui)
korvex_gtest(clamp_test)
