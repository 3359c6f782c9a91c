# The panel page of korvex-sim over HTTP (with the probe image as korvex-app, which draws and
# reads kb0), and in a real browser: headless Chromium driven through chromedriver.
add_executable(panel_page_sim_test ${CMAKE_CURRENT_LIST_DIR}/panel_page_sim_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/http_test_client.cpp)
target_link_libraries(panel_page_sim_test PRIVATE sim_test_util korvex_png_read
                      korvex_sim_sanitize)
target_compile_definitions(panel_page_sim_test PRIVATE
  PROBE_IMAGE="$<TARGET_FILE:probe_sim_image>" SIM_TEST_BOOT="$<TARGET_FILE:sim_test_boot>")
add_dependencies(panel_page_sim_test korvex-sim probe_sim_image sim_test_boot)
korvex_gtest(panel_page_sim_test)

# The browser test runs Debian's python3 (with python3-selenium and python3-pil), not another
# python3 that PATH may name first.
find_program(KORVEX_DEBIAN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
add_test(NAME panel_page_browser
         COMMAND ${KORVEX_DEBIAN_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/panel_browser_test.py
                 --sim $<TARGET_FILE:korvex-sim> --probe $<TARGET_FILE:probe_sim_image>
                 --boot $<TARGET_FILE:sim_test_boot> --runner=${KORVEX_I386_RUNNER})
set_tests_properties(panel_page_browser PROPERTIES TIMEOUT 300 LABELS sim)
