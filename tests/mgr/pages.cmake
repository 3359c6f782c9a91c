# Tests of the manager's pages on the board with its displays: the message and error pages,
# the help pages, the status bar, the memory key and the screen helpers, the battery, the
# charger and the charging screen; and the measurement families' record views, each showing its
# own pictures and texts whatever page came before.
file(GLOB PAGES_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/pages_*_test.cpp)
add_executable(pages_test ${CMAKE_CURRENT_LIST_DIR}/pages_test_util.cpp
               ${CMAKE_SOURCE_DIR}/tests/gui/toolkit_test_util.cpp ${PAGES_TESTS})
target_link_libraries(pages_test PRIVATE korvex_gui_test_util korvex_mgr)
target_include_directories(pages_test PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests/gui)
korvex_gtest(pages_test)
