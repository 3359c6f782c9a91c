# Helpers the test programs of every area share: temporary folders (test_temp_dir.h) and the
# PNG reader for screenshots (png_read.h); and the test of the folder helper.
add_library(korvex_test_temp_dir STATIC ${CMAKE_CURRENT_LIST_DIR}/test_temp_dir.cpp)
target_include_directories(korvex_test_temp_dir PUBLIC ${CMAKE_CURRENT_LIST_DIR})

add_library(korvex_png_read STATIC ${CMAKE_CURRENT_LIST_DIR}/png_read.cpp)
target_include_directories(korvex_png_read PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(korvex_png_read PUBLIC korvex_board ${KORVEX_ZLIB})

add_executable(test_temp_dir_test ${CMAKE_CURRENT_LIST_DIR}/test_temp_dir_test.cpp)
target_link_libraries(test_temp_dir_test PRIVATE korvex_test_temp_dir)
korvex_gtest(test_temp_dir_test)
