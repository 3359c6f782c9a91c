# Tests of the FAT16 types msdos and vfat: the format and its geometry, file data, names and
# long names, against the PC's own tools (dosfstools and mtools) on images the RAM disk is
# loaded from and saved to, a power cut at every write of a sequence, and corrupt volumes. Also
# in the sanitized suite of ./run-tests.
file(GLOB FAT_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fat_*_test.cpp)
add_executable(fat_test ${CMAKE_CURRENT_LIST_DIR}/fat_test_util.cpp ${FAT_TESTS})
target_link_libraries(fat_test PRIVATE korvex_vfs_test_util korvex_test_temp_dir)
korvex_gtest(fat_test)
