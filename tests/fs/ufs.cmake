# Tests of the ufs volume format, its file operations, formatting and the check.
add_executable(ufs_test
  ${CMAKE_CURRENT_LIST_DIR}/ufs_format_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ufs_file_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ufs_dir_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ufs_check_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ufs_v14_test.cpp)
target_link_libraries(ufs_test PRIVATE korvex_ufs_host)
korvex_gtest(ufs_test)
