# Helpers the test programs of every area share: temporary folders (test_temp_dir.h); and the
# test of that helper.
add_library(korvex_test_temp_dir STATIC ${CMAKE_CURRENT_LIST_DIR}/test_temp_dir.cpp)
target_include_directories(korvex_test_temp_dir PUBLIC ${CMAKE_CURRENT_LIST_DIR})

add_executable(test_temp_dir_test ${CMAKE_CURRENT_LIST_DIR}/test_temp_dir_test.cpp)
target_link_libraries(test_temp_dir_test PRIVATE korvex_test_temp_dir)
korvex_gtest(test_temp_dir_test)
