# The ARM926 compile check (tools/arm926-check) on its fixture tree: x86-only code, host-only
# headers and korvex-boot's configuration are each named; the platform is not checked.
add_test(NAME arm926_check_names_each_firmware_file_the_instrument_cannot_compile
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/arm926_check_test.sh
                 ${CMAKE_SOURCE_DIR}/tools/arm926-check ${CMAKE_CURRENT_LIST_DIR}/arm926_fixture
                 ${CMAKE_CURRENT_BINARY_DIR}/arm926_check)
