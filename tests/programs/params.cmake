# Tests of the parameter-file tool btb and the template expander wrapr, run as processes on
# the emulated CPU with the VFS booted (utils_test_util.h): btb's commands, the filter files
# of both built-in images read by btb's own searches, wrapr's templates.
file(GLOB PARAMS_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/btb_*_test.cpp
     ${CMAKE_CURRENT_LIST_DIR}/wrapr_*_test.cpp)
add_executable(params_test ${CMAKE_CURRENT_LIST_DIR}/utils_test_util.cpp ${PARAMS_TESTS})
target_link_libraries(params_test PRIVATE korvex_vfs_test_util)
target_include_directories(params_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(params_test PRIVATE KORVEX_ROOTFS_SOURCE="${CMAKE_SOURCE_DIR}/os/rootfs")
korvex_gtest(params_test)
