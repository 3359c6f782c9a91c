# Tests of the harmonics position on the board with its displays: the bars, the pre-checks,
# the range checks, the table's paging and the record.
file(GLOB HARM_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/harm_*_test.cpp)
add_executable(harm_test ${CMAKE_CURRENT_LIST_DIR}/pages_test_util.cpp
               ${CMAKE_SOURCE_DIR}/tests/gui/toolkit_test_util.cpp ${HARM_TESTS})
target_link_libraries(harm_test PRIVATE korvex_gui_test_util korvex_harm korvex_mgr)
target_include_directories(harm_test PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests/gui)
korvex_gtest(harm_test)
