# The measurement manager: a rotary switch byte's way to its main screen in virtual time, with
# mgrd running the screen loop, beside the tick and the switch's debounce.
add_executable(mgrd_bench mgrd_bench.cpp)
target_link_libraries(mgrd_bench PRIVATE korvex_gui_test_util korvex_mgr)
