# Tests of korvex-loader and of its run-time stand-in, with their peers on pseudo-terminal
# pairs: a scripted instrument shell, lrzsz's rx, and S-record files made by srecord.
find_program(KORVEX_RX rx)
find_program(KORVEX_SREC_CAT srec_cat)
add_executable(updater_test loader_test_util.cpp commande_test.cpp xmodem1k_test.cpp
  programmer_test.cpp loader_start_test.cpp pcrt_test.cpp versions_test.cpp detection_test.cpp
  images_test.cpp progres_test.cpp)
target_link_libraries(updater_test PRIVATE korvex_updater korvex_pcrt_sanitize)
target_compile_definitions(updater_test PRIVATE
  LOADER_UIR_PATH="${CMAKE_CURRENT_LIST_DIR}/../../updater/Korvex-loader.uir"
  KORVEX_RX="${KORVEX_RX}" KORVEX_SREC_CAT="${KORVEX_SREC_CAT}"
  KORVEX_I386_RUNNER="${KORVEX_I386_RUNNER}"
  KORVEX_LOADER_EXE="$<TARGET_FILE:korvex-loader>")
add_dependencies(updater_test korvex-loader)
korvex_gtest(updater_test "updater.")

add_executable(updater_rx_test loader_test_util.cpp xmodem1k_rx_test.cpp m16c_rx_test.cpp)
target_link_libraries(updater_rx_test PRIVATE korvex_updater korvex_pcrt_sanitize)
target_compile_definitions(updater_rx_test PRIVATE TEST_TIME_SCALE="0.2"
  LOADER_UIR_PATH="${CMAKE_CURRENT_LIST_DIR}/../../updater/Korvex-loader.uir"
  KORVEX_RX="${KORVEX_RX}")
korvex_gtest(updater_rx_test "updater.")

# The co-processor's programming against a scripted bootloader, on the run-time's virtual
# clock: pauses cost nothing, and the real waits of silent reads are scaled down.
add_executable(updater_m16c_test loader_test_util.cpp m16c_xmodem_test.cpp sequence_test.cpp)
target_link_libraries(updater_m16c_test PRIVATE korvex_updater korvex_pcrt_sanitize)
target_compile_definitions(updater_m16c_test PRIVATE TEST_TIME_SCALE="0.05"
  LOADER_UIR_PATH="${CMAKE_CURRENT_LIST_DIR}/../../updater/Korvex-loader.uir"
  KORVEX_RX="${KORVEX_RX}")
korvex_gtest(updater_m16c_test "updater.")
