# Tests of the three-pole earth position on the board with its displays: the pre-test, the
# compute's messages, judging and readings below zero, the record, and the lead and limit pages.
file(GLOB EARTH_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/earth_*_test.cpp)
add_executable(earth_test ${CMAKE_CURRENT_LIST_DIR}/pages_test_util.cpp
               ${CMAKE_SOURCE_DIR}/tests/gui/toolkit_test_util.cpp ${EARTH_TESTS})
target_link_libraries(earth_test PRIVATE korvex_gui_test_util korvex_earth korvex_mgr)
target_include_directories(earth_test PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests/gui)
korvex_gtest(earth_test)
