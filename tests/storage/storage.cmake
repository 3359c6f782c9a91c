# Tests of the setup store and the test record, run on the whole board with /etc on the
# EEPROM (setup_test_util.h): the load cases, the save cut by a power loss at each of its
# EEPROM writes, the measurement settings, the record's names and identity.
file(GLOB STORAGE_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
list(FILTER STORAGE_TESTS EXCLUDE REGEX "/records_dump_test\\.cpp$")
add_library(storage_setup_test_util STATIC ${CMAKE_CURRENT_LIST_DIR}/setup_test_util.cpp)
target_link_libraries(storage_setup_test_util PUBLIC korvex_storage korvex_storage_driver_util)
target_include_directories(storage_setup_test_util PUBLIC ${CMAKE_CURRENT_LIST_DIR})

add_executable(storage_setup_test ${STORAGE_TESTS})
target_link_libraries(storage_setup_test PRIVATE storage_setup_test_util)
korvex_gtest(storage_setup_test)
