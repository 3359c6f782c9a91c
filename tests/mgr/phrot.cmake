# Tests of the phase-rotation position on the board with its displays: the conditions check,
# the rotation pictures, the record and the record views.
file(GLOB PHROT_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/phrot_*_test.cpp)
add_executable(phrot_test ${CMAKE_CURRENT_LIST_DIR}/pages_test_util.cpp
               ${CMAKE_SOURCE_DIR}/tests/gui/toolkit_test_util.cpp ${PHROT_TESTS})
target_link_libraries(phrot_test PRIVATE korvex_gui_test_util korvex_phrot korvex_mgr)
target_include_directories(phrot_test PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests/gui)
korvex_gtest(phrot_test)
