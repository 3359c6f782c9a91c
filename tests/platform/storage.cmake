# Tests of the storage models on the virtual clock: the NOR flash chips, the I2C EEPROM, and the
# SD/MMC host controller with the card in its slot, driven through their registers and lines.
file(GLOB STORAGE_MODEL_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/storage_*_test.cpp)
add_executable(storage_model_test board_test_util.cpp storage_test_util.cpp
               ${STORAGE_MODEL_TESTS})
target_link_libraries(storage_model_test PRIVATE korvex_board korvex_test_temp_dir)
korvex_gtest(storage_model_test)
