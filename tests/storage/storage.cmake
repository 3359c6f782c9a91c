# Tests of the setup store and the test record, run on the whole board with /etc on the
# EEPROM (setup_test_util.h): the load cases, the save cut by a power loss at each of its
# EEPROM writes, the measurement settings, the record's names and identity.
file(GLOB STORAGE_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
list(FILTER STORAGE_TESTS EXCLUDE REGEX "/(records_dump|mem_screens|mem_power_cut|setup_[a-z]+_screens?|setup_pclink)_test\\.cpp$")
add_library(storage_setup_test_util STATIC ${CMAKE_CURRENT_LIST_DIR}/setup_test_util.cpp)
target_link_libraries(storage_setup_test_util PUBLIC korvex_storage korvex_storage_driver_util)
target_include_directories(storage_setup_test_util PUBLIC ${CMAKE_CURRENT_LIST_DIR})

add_executable(storage_setup_test ${STORAGE_TESTS})
target_link_libraries(storage_setup_test PRIVATE storage_setup_test_util)
# The saves cut at each of their EEPROM writes on a full /etc take some 100 s each on two cores
# beside the others, more in the sanitizer build.
set(KORVEX_TEST_TIMEOUT 600)
korvex_gtest(storage_setup_test)
unset(KORVEX_TEST_TIMEOUT)

# The records the firmware makes, read back by an independent reader: records_dump writes them
# into a folder, records_decode (Python, korvex_records.py) decodes them against the record
# tables, the filter file ".fsetup" and the golden image in golden/.
set(RECORDS_DUMP_DIR ${CMAKE_CURRENT_BINARY_DIR}/records_dump)
add_executable(records_dump_test ${CMAKE_CURRENT_LIST_DIR}/records_dump_test.cpp)
target_link_libraries(records_dump_test PRIVATE storage_setup_test_util GTest::gtest_main)
target_compile_definitions(records_dump_test PRIVATE RECORDS_DUMP_DIR="${RECORDS_DUMP_DIR}")
add_test(NAME records_dump COMMAND records_dump_test)
set_tests_properties(records_dump PROPERTIES FIXTURES_SETUP records_dump TIMEOUT 300)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME records_decode
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/records_decode_test.py
                 ${RECORDS_DUMP_DIR} ${CMAKE_SOURCE_DIR}/os/rootfs/app/share/btb/.fsetup
                 ${KORVEX_MODEL_NUMBER_BASE} ${KORVEX_MODEL_NUMBER_RCDB}
                 ${KORVEX_MODEL_NUMBER_FAMILY})
set_tests_properties(records_decode PROPERTIES FIXTURES_REQUIRED records_dump)

# The memory screens driven by keys on the board with the display (mem_screens_util.h), and
# reached from the measurement and error screens with "/dev/mem", "/dev/board" and
# "/etc" beside them (setup_screens_util.h).
add_executable(mem_screens_test ${CMAKE_CURRENT_LIST_DIR}/mem_screens_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/mem_screens_util.cpp
               ${CMAKE_CURRENT_LIST_DIR}/setup_screens_util.cpp
               ${CMAKE_SOURCE_DIR}/tests/gui/toolkit_test_util.cpp)
target_link_libraries(mem_screens_test PRIVATE korvex_gui_test_util korvex_storage_driver_util)
target_include_directories(mem_screens_test PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests/gui)
korvex_gtest(mem_screens_test)

# The setup position's screens driven the same way, with "/etc", "/dev/mem" and "/dev/board"
# beside the results memory (setup_screens_util.h).
file(GLOB SETUP_SCREENS_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/setup_*screen*_test.cpp
     ${CMAKE_CURRENT_LIST_DIR}/setup_pclink_test.cpp)
add_executable(setup_screens_test ${SETUP_SCREENS_TESTS}
               ${CMAKE_CURRENT_LIST_DIR}/setup_screens_util.cpp
               ${CMAKE_CURRENT_LIST_DIR}/mem_screens_util.cpp
               ${CMAKE_SOURCE_DIR}/tests/gui/toolkit_test_util.cpp)
target_link_libraries(setup_screens_test PRIVATE korvex_gui_test_util korvex_storage_driver_util)
target_include_directories(setup_screens_test PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/tests/gui)
korvex_gtest(setup_screens_test)

# A save cut by a power loss at each of its card writes (mem_power_cut_test.cpp); the bank the
# card records after some of the cuts is kept in a folder and checked by mkufs.
set(MEM_CUT_DIR ${CMAKE_CURRENT_BINARY_DIR}/mem_power_cut)
add_executable(mem_power_cut_test ${CMAKE_CURRENT_LIST_DIR}/mem_power_cut_test.cpp)
target_link_libraries(mem_power_cut_test PRIVATE storage_setup_test_util GTest::gtest_main)
target_compile_definitions(mem_power_cut_test PRIVATE MEM_CUT_DIR="${MEM_CUT_DIR}")
add_test(NAME mem_power_cut COMMAND mem_power_cut_test)
set_tests_properties(mem_power_cut PROPERTIES FIXTURES_SETUP mem_power_cut TIMEOUT 600 COST 200)
foreach(_cut first middle image_end bank_record whole)
  add_test(NAME mem_power_cut_check_${_cut} COMMAND mkufs check ${MEM_CUT_DIR}/${_cut}.img)
  set_tests_properties(mem_power_cut_check_${_cut} PROPERTIES FIXTURES_REQUIRED mem_power_cut)
endforeach()
