# Tests of the ufs volume format, its file operations, formatting and the check.
add_executable(ufs_test
  ${CMAKE_CURRENT_LIST_DIR}/ufs_format_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ufs_file_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ufs_dir_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ufs_check_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ufs_v14_test.cpp)
target_link_libraries(ufs_test PRIVATE korvex_ufs_host korvex_tools_sanitize)
korvex_gtest(ufs_test)

# mkufs's library: folders made into volumes and read back.
add_executable(ufs_mkufs_test ${CMAKE_CURRENT_LIST_DIR}/ufs_mkufs_test.cpp)
target_include_directories(ufs_mkufs_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(ufs_mkufs_test PRIVATE korvex_ufs_files korvex_tools_sanitize)
korvex_gtest(ufs_mkufs_test)

# The mkufs program end to end: a source folder made into a volume, checked, extracted again
# and compared file by file with the folder.
set(_mkufs "${KORVEX_I386_RUNNER} $<TARGET_FILE:mkufs>")
set(_rt ${CMAKE_CURRENT_BINARY_DIR}/mkufs_round_trip)
add_test(NAME mkufs_round_trip_gives_back_the_folder
         COMMAND sh -c "rm -rf ${_rt} && mkdir -p ${_rt} && \
${_mkufs} make -n 64 -s 128 -d 1048576 ${_rt}/v.ufs ${CMAKE_SOURCE_DIR}/os/fs/ufs && \
${_mkufs} check ${_rt}/v.ufs && ${_mkufs} extract ${_rt}/v.ufs ${_rt}/out && \
diff -r ${CMAKE_SOURCE_DIR}/os/fs/ufs ${_rt}/out")

# The built-in images as the firmware links them, one program per image.
foreach(_image app boot)
  add_executable(ufs_image_${_image}_test ${CMAKE_CURRENT_LIST_DIR}/ufs_image_test.cpp)
  target_link_libraries(ufs_image_${_image}_test PRIVATE korvex_rootfs_${_image} korvex_ufs_files
                        korvex_tools_sanitize)
  target_compile_definitions(ufs_image_${_image}_test PRIVATE
    KORVEX_ROOTFS_SOURCE="${CMAKE_SOURCE_DIR}/os/rootfs/${_image}")
  korvex_gtest(ufs_image_${_image}_test "${_image}_")
endforeach()
target_compile_definitions(ufs_image_boot_test PRIVATE KORVEX_IMAGE_BOOT)
