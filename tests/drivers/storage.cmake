# Tests of the storage drivers on the whole simulated board: the flash partitions, i2c0 and the
# EEPROM with /etc on it, mci and the card device with its banks and a card volume.
# The board start-up of these tests (storage_driver_util.h) is a library, which the tests of the
# setup store (tests/storage) use too.
add_library(korvex_storage_driver_util STATIC ${CMAKE_CURRENT_LIST_DIR}/storage_driver_util.cpp)
target_link_libraries(korvex_storage_driver_util PUBLIC korvex_vfs_test_util korvex_board
                      korvex_test_temp_dir)
target_include_directories(korvex_storage_driver_util PUBLIC ${CMAKE_CURRENT_LIST_DIR})

file(GLOB STORAGE_DRIVER_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/storage_*_test.cpp)
add_executable(storage_driver_test ${STORAGE_DRIVER_TESTS})
target_link_libraries(storage_driver_test PRIVATE korvex_storage_driver_util)
korvex_gtest(storage_driver_test)
