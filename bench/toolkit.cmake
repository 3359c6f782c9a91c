# The screen toolkit: a key byte's way to the panel in virtual time beside the tick and the
# debounce, and one dispatch with its repaint beside a full-screen redraw.
add_executable(toolkit_bench toolkit_bench.cpp)
target_link_libraries(toolkit_bench PRIVATE korvex_gui_test_util)
