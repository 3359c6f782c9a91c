# Tests of the screen toolkit: the screen loop over kb0, the board and lcd0 with their models,
# the screens and the dispatch, the widgets and their operations, the tree view, the gallery of
# every widget type against its golden picture, xlcdd and bmp, and the results memory's image
# moves that screen openings make.
add_executable(toolkit_test ${CMAKE_CURRENT_LIST_DIR}/toolkit_test_util.cpp)
file(GLOB TOOLKIT_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/toolkit_*_test.cpp)
target_sources(toolkit_test PRIVATE ${TOOLKIT_TESTS})
target_link_libraries(toolkit_test PRIVATE korvex_gui_test_util)
target_include_directories(toolkit_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(toolkit_test PRIVATE GUI_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
korvex_gtest(toolkit_test)
