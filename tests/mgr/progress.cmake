# The stopwatch of a running measurement, painted by the screen toolkit on the whole board.
add_executable(progress_icon_test ${CMAKE_CURRENT_LIST_DIR}/progress_icon_test.cpp)
target_link_libraries(progress_icon_test PRIVATE korvex_mgr korvex_gui_test_util)
korvex_gtest(progress_icon_test)
