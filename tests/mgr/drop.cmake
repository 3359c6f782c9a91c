# Tests of the voltage-drop screens on the board with its displays: the reference and the drop
# measured through the screens, the reference choice, the settings and limit pages, the views.
file(GLOB DROP_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/drop_*_test.cpp)
add_executable(drop_test ${CMAKE_CURRENT_LIST_DIR}/pages_test_util.cpp
               ${CMAKE_CURRENT_LIST_DIR}/pdt_test_util.cpp
               ${CMAKE_SOURCE_DIR}/tests/gui/toolkit_test_util.cpp ${DROP_TESTS})
target_link_libraries(drop_test PRIVATE korvex_gui_test_util korvex_line korvex_loop korvex_mgr)
target_include_directories(drop_test PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests/gui)
korvex_gtest(drop_test)
