# Tests of the ufs volume format, its file operations, formatting and the check.
add_executable(ufs_test
  ${CMAKE_CURRENT_LIST_DIR}/ufs_format_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ufs_file_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ufs_dir_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ufs_check_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ufs_power_cut_test.cpp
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

# mkufs -f: the volume made again as small as its tree allows, with the free blocks and inodes
# asked for (the inodes the tree uses plus 4), still whole; past its bound the build fails.
set(_fit ${CMAKE_CURRENT_BINARY_DIR}/mkufs_fit)
set(_src ${CMAKE_SOURCE_DIR}/os/fs/ufs)
add_test(NAME mkufs_fit_makes_the_least_volume_and_fails_past_its_bound
         COMMAND sh -c "rm -rf ${_fit} && mkdir -p ${_fit} && \
${_mkufs} make -n 64 -s 128 -d 1048576 -f 16,4 ${_fit}/v.ufs ${_src} && \
${_mkufs} check ${_fit}/v.ufs && ${_mkufs} extract ${_fit}/v.ufs ${_fit}/out && \
diff -r ${_src} ${_fit}/out && test $(stat -c %s ${_fit}/v.ufs) -lt 1048576 && \
${_mkufs} list ${_fit}/v.ufs | head -1 | grep -q \" $(($(find ${_src} | wc -l) + 4)) inodes\" && \
! ${_mkufs} make -n 64 -s 128 -d 60000 -f 16,4 ${_fit}/w.ufs ${_src} && test ! -e ${_fit}/w.ufs")
