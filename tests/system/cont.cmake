# The continuity, insulation and three-pole earth positions through korvex-sim, by keys, with
# the saved records cut out of the card image (mkufs extract) and decoded by the independent
# reader of the test records (tests/storage/korvex_records.py).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_executable(cont_sim_test ${CMAKE_CURRENT_LIST_DIR}/cont_sim_test.cpp)
target_link_libraries(cont_sim_test PRIVATE sim_test_util korvex_gui_probe korvex_nanox
                      korvex_ufs_files korvex_sim_sanitize)
target_compile_definitions(cont_sim_test PRIVATE MKUFS="${KORVEX_I386_RUNNER} $<TARGET_FILE:mkufs>"
  PYTHON="${Python3_EXECUTABLE}"
  RECORD_FIELDS="${CMAKE_CURRENT_LIST_DIR}/record_fields.py"
  RECORDS_DIR="${CMAKE_SOURCE_DIR}/tests/storage"
  MEM_IMAGE="$<TARGET_FILE_DIR:korvex-sim>/korvex-mem.ufs")
add_dependencies(cont_sim_test korvex-sim korvex-app korvex-boot korvex-data mkufs)
# A save cut at several of its card writes powers the instrument on six times.
set(KORVEX_TEST_TIMEOUT 900)
korvex_gtest(cont_sim_test)
unset(KORVEX_TEST_TIMEOUT)
