# The line position on a new instrument through korvex-sim, by keys: a line test read off
# screenshots with the text probe, and one with the PE terminal flagged saved with MEM and cut
# out of the card image (mkufs extract) for the record decoder; the voltage-drop pages through
# their record views.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_executable(line_sim_test ${CMAKE_CURRENT_LIST_DIR}/line_sim_test.cpp)
target_link_libraries(line_sim_test PRIVATE sim_test_util korvex_gui_probe korvex_nanox
                      korvex_png_read korvex_sim_sanitize)
target_compile_definitions(line_sim_test PRIVATE MKUFS="${KORVEX_I386_RUNNER} $<TARGET_FILE:mkufs>"
  PYTHON="${Python3_EXECUTABLE}"
  RECORD_FIELDS="${CMAKE_CURRENT_LIST_DIR}/record_fields.py"
  RECORDS_DIR="${CMAKE_SOURCE_DIR}/tests/storage"
  MEM_IMAGE="$<TARGET_FILE_DIR:korvex-sim>/korvex-mem.ufs")
add_dependencies(line_sim_test korvex-sim korvex-app korvex-boot korvex-data mkufs)
korvex_gtest(line_sim_test)
