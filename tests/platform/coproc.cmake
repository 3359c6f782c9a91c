# Tests of the co-processors' world: the scenario of the installation, its file in the state
# folder and its control commands, on the board in virtual time.
file(GLOB COPROC_MODEL_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/coproc_*_test.cpp)
add_executable(coproc_model_test board_test_util.cpp ${COPROC_MODEL_TESTS})
target_link_libraries(coproc_model_test PRIVATE korvex_board korvex_coproc korvex_test_temp_dir)
korvex_gtest(coproc_model_test)
