# run-sim, the README's start command: when it configures, where it builds, where it starts
# korvex-sim and with which state folder (a stand-in repository; no build, no korvex-sim of its
# own).
add_test(NAME run_sim_starts_korvex_sim_in_the_users_folder
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/run_sim_script_test.sh ${CMAKE_SOURCE_DIR}/run-sim)
