# Tests of the storage drivers on the whole simulated board: the flash partitions, i2c0 and the
# EEPROM with /etc on it, mci and the card device with its banks and a card volume.
file(GLOB STORAGE_DRIVER_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/storage_*_test.cpp)
add_executable(storage_driver_test ${CMAKE_CURRENT_LIST_DIR}/storage_driver_util.cpp
               ${STORAGE_DRIVER_TESTS})
target_link_libraries(storage_driver_test PRIVATE korvex_vfs_test_util korvex_board korvex_test_temp_dir)
target_include_directories(storage_driver_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
korvex_gtest(storage_driver_test)
