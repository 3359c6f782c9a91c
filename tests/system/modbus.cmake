# The Modbus slave through korvex-sim: a Modbus ASCII master (raw frames and pymodbus's serial
# client, Debian's python3-pymodbus) on the test bridge's pseudo-terminal. pymodbus is looked
# for in the Debian Python, which tools/install-deps provides it to.
add_executable(modbus_sim_test ${CMAKE_CURRENT_LIST_DIR}/modbus_sim_test.cpp)
target_link_libraries(modbus_sim_test PRIVATE sim_test_util korvex_sim_sanitize)
find_program(KORVEX_DEBIAN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
target_compile_definitions(modbus_sim_test PRIVATE
  MODBUS_MASTER_TEST="${CMAKE_SOURCE_DIR}/tests/pclink/modbus_master_test.py"
  MODBUS_PYTHON3="${KORVEX_DEBIAN_PYTHON3}"
  MODEL_BASE=${KORVEX_MODEL_NUMBER_BASE} MODEL_RCDB=${KORVEX_MODEL_NUMBER_RCDB})
add_dependencies(modbus_sim_test korvex-sim korvex-app korvex-boot korvex-data korvex-etc)
korvex_gtest(modbus_sim_test)
