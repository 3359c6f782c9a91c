# Tests of ufs and ufsx as file-system types of the VFS: the built-in images through the system
# calls, and volumes made and mounted on the RAM disk.
add_executable(ufs_vfs_test ${CMAKE_CURRENT_LIST_DIR}/ufs_vfs_test.cpp)
target_link_libraries(ufs_vfs_test PRIVATE korvex_vfs_test_util)
target_compile_definitions(ufs_vfs_test PRIVATE
  KORVEX_ROOTFS_BUILD_DIR="${CMAKE_BINARY_DIR}/os/rootfs"
  KORVEX_ROOTFS_SOURCE_DIR="${CMAKE_SOURCE_DIR}/os/rootfs")
add_dependencies(ufs_vfs_test korvex_rootfs_app korvex_rootfs_boot)
korvex_gtest(ufs_vfs_test)
