# Cost of a full-screen redraw through the graphics layer, the engine and the LCD screen driver,
# beside a memset and memcpy of the frame.
add_executable(gfx_bench gfx_bench.cpp)
target_link_libraries(gfx_bench PRIVATE korvex_gui_test_util)
