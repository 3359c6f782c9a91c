# mgrd's own parts on the whole board with its displays (gui_test_util.h): the R8C client over
# the board supervisor's model, the callbacks' rules, the resume's checks, the identification
# files and the start screen's texts; mgrd_test_util.cpp holds mgrd's start-up in the steps
# the tests take of it.
file(GLOB MGRD_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/mgrd_*_test.cpp)
add_executable(mgrd_test ${CMAKE_CURRENT_LIST_DIR}/mgrd_test_util.cpp ${MGRD_TESTS})
target_link_libraries(mgrd_test PRIVATE korvex_gui_test_util korvex_mgr)
korvex_gtest(mgrd_test)
