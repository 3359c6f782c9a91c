# Transfers over korvex-sim's console line against lrzsz's sx and rx, directly and through a
# seeded noisy relay; the sealed partitions checked by an independent reader (python3 crcmod).
find_package(Threads REQUIRED)
add_executable(transfer_sim_test ${CMAKE_CURRENT_LIST_DIR}/transfer_sim_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/noise_relay.cpp)
target_link_libraries(transfer_sim_test PRIVATE sim_test_util korvex_sim_sanitize Threads::Threads)
target_compile_definitions(transfer_sim_test PRIVATE
  TRAILER_CHECK="${CMAKE_CURRENT_LIST_DIR}/trailer_check.py")
add_dependencies(transfer_sim_test korvex-sim korvex-app korvex-boot)
korvex_gtest(transfer_sim_test)
