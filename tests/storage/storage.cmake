# Tests of the results memory on the whole board (the storage drivers' start-up of
# tests/drivers/storage_driver_util.h): the image moved between the card's banks and the RAM
# disk, its write-back cut by a failing card.
file(GLOB STORAGE_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
add_executable(storage_setup_test ${STORAGE_TESTS} ${CMAKE_SOURCE_DIR}/tests/drivers/storage_driver_util.cpp)
target_link_libraries(storage_setup_test PRIVATE korvex_storage korvex_vfs_test_util korvex_board
                      korvex_test_temp_dir)
target_include_directories(storage_setup_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/drivers)
korvex_gtest(storage_setup_test)
