# The updater's "version" folder, beside korvex-loader, made by the build from this build's
# images, and the older images that test instruments are factory-programmed with.
#
#   korvex-app.elf, korvex-boot.elf   the firmware programs, stripped so that they fit their
#                                     partitions (korvex-boot within hdb's 4 MiB: the build
#                                     fails otherwise, except in a sanitizer build, whose images
#                                     the partitions cannot hold anyway)
#   korvex-interim-boot.elf           the interim boot image: korvex-boot as well
#   korvex-stage1.bin                 a stand-in for the first-stage loader in hdf, which
#                                     korvex-sim plays itself
#   hddimg_k9347_PlEnCsDeSv.bin       the data image of data/'s tree with a newer identifier
#   mireth_mixt_stdln-v01r04b20.mot   the co-processor's firmware as S-records (srec_cat): the
#                                     co-processor model's identifier text at the program area's
#                                     start, and a termination record
#
# Older images, in factory/: korvex-app built on 2020-09-13, korvex-boot V2.55.5, and the
# co-processor's flash with firmware v01r04b19 (its state file, m16c_flash.bin); and the small
# data image of the system tests (below).
set(_version ${CMAKE_CURRENT_BINARY_DIR}/version)
set(_factory ${CMAKE_CURRENT_BINARY_DIR}/factory)
file(MAKE_DIRECTORY ${_version} ${_factory})
find_program(KORVEX_STRIP strip REQUIRED)
find_program(KORVEX_SREC_CAT_TOOL srec_cat REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(_fit_boot 4194304)
if(KORVEX_SANITIZE)
  set(_fit_boot 0)
endif()
add_custom_command(
  OUTPUT ${_version}/korvex-app.elf ${_version}/korvex-boot.elf
         ${_version}/korvex-interim-boot.elf
  COMMAND ${KORVEX_STRIP} -o ${_version}/korvex-app.elf $<TARGET_FILE:korvex-app>
  COMMAND ${KORVEX_STRIP} -o ${_version}/korvex-boot.elf $<TARGET_FILE:korvex-boot>
  COMMAND ${CMAKE_COMMAND} -E copy ${_version}/korvex-boot.elf ${_version}/korvex-interim-boot.elf
  COMMAND ${CMAKE_COMMAND} -DFILE=${_version}/korvex-boot.elf -DLIMIT=${_fit_boot}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/version_fit.cmake
  COMMAND ${CMAKE_COMMAND} -DFILE=${_version}/korvex-app.elf -DLIMIT=28311552
          -P ${CMAKE_CURRENT_SOURCE_DIR}/version_fit.cmake
  DEPENDS korvex-app korvex-boot ${CMAKE_CURRENT_SOURCE_DIR}/version_fit.cmake
  COMMENT "Stripping the firmware images into the updater's version folder"
  VERBATIM)

file(WRITE ${_version}/korvex-stage1.bin
     "Korvex first-stage loader (stand-in: korvex-sim chooses and starts the images itself)\n")

set(_data_tree ${CMAKE_CURRENT_BINARY_DIR}/data-tree)
add_custom_command(
  OUTPUT ${_version}/hddimg_k9347_PlEnCsDeSv.bin
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_data_tree}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${KORVEX_DATA_BUILT_TREE} ${_data_tree}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/version_data_id
          ${_data_tree}/etc/.build
  COMMAND ${KORVEX_I386_RUNNER} $<TARGET_FILE:mkufs> make -n 8192 -b 65535 -s 512 -d 33554432
          -f 2048,64 -t 0 ${_version}/hddimg_k9347_PlEnCsDeSv.bin ${_data_tree}
  DEPENDS mkufs korvex_data_tree ${KORVEX_DATA_BUILT_STAMP}
          ${CMAKE_CURRENT_SOURCE_DIR}/version_data_id
  COMMENT "Making the data image of the updater's version folder"
  VERBATIM)

# The co-processor's images: its identifier text (and the zero byte that ends it) from the
# program area's first address, 0x80000.
foreach(_m16c v01r04b20 v01r04b19)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/m16c-${_m16c}.txt "M16C measurement model ${_m16c}")
endforeach()
add_custom_command(
  OUTPUT ${_version}/mireth_mixt_stdln-v01r04b20.mot ${_factory}/m16c_flash.bin
  COMMAND ${KORVEX_SREC_CAT_TOOL} ${CMAKE_CURRENT_BINARY_DIR}/m16c-v01r04b20.txt -binary
          -offset 0x80000 -execution-start-address 0x80000
          -o ${_version}/mireth_mixt_stdln-v01r04b20.mot -motorola
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/version_m16c_flash.py
          ${CMAKE_CURRENT_BINARY_DIR}/m16c-v01r04b19.txt ${_factory}/m16c_flash.bin
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/version_m16c_flash.py
  COMMENT "Making the co-processor's images"
  VERBATIM)

# A small data image with the newer identifier and nothing else, for the system tests, whose
# whole updates would otherwise spend most of their time sending the language folders.
set(_small_tree ${CMAKE_CURRENT_BINARY_DIR}/data-tree-small)
add_custom_command(
  OUTPUT ${_factory}/hddimg_small.bin
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_small_tree}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_small_tree}/etc
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/version_data_id
          ${_small_tree}/etc/.build
  COMMAND ${KORVEX_I386_RUNNER} $<TARGET_FILE:mkufs> make -n 64 -b 65535 -s 512 -d 33554432
          -f 64,16 -t 0 ${_factory}/hddimg_small.bin ${_small_tree}
  DEPENDS mkufs ${CMAKE_CURRENT_SOURCE_DIR}/version_data_id
  COMMENT "Making the small data image of the system tests"
  VERBATIM)

# The older firmware programs.
add_executable(korvex-app-early $<TARGET_OBJECTS:korvex_image_main>)
target_link_libraries(korvex-app-early PRIVATE korvex_image_main korvex_os korvex_rootfs_app_early)
add_executable(korvex-boot-v2555 $<TARGET_OBJECTS:korvex_image_main>)
target_link_libraries(korvex-boot-v2555 PRIVATE korvex_image_main korvex_os_boot
                                                korvex_rootfs_boot_v2555)
set_target_properties(korvex-app-early korvex-boot-v2555 PROPERTIES
                      RUNTIME_OUTPUT_DIRECTORY ${_factory})

add_custom_target(korvex-version-folder ALL DEPENDS
  ${_version}/korvex-app.elf ${_version}/hddimg_k9347_PlEnCsDeSv.bin
  ${_version}/mireth_mixt_stdln-v01r04b20.mot ${_factory}/hddimg_small.bin)
add_dependencies(korvex-version-folder korvex-app-early korvex-boot-v2555)
