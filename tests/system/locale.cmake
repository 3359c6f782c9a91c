# The data image's language folders: the volume korvex-sim programs into a new instrument,
# read back with the firmware's ufs layer and a BMP reader of the test's own.
add_executable(locale_image_test ${CMAKE_CURRENT_LIST_DIR}/locale_image_test.cpp)
# Its own code decodes every picture of the image, hundreds of them: optimised, unlike other
# test code, it takes seconds instead of minutes under the i386 runner. The tests' shared
# precompiled header is made unoptimised, which an optimised compile cannot use (and warns).
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/locale_image_test.cpp PROPERTIES
                            COMPILE_OPTIONS -O2 SKIP_PRECOMPILE_HEADERS ON)
target_link_libraries(locale_image_test PRIVATE korvex_ufs_files korvex_gui_probe korvex_nanox
                      korvex_tools_sanitize)
target_compile_definitions(locale_image_test PRIVATE
  KORVEX_DATA_IMAGE="${CMAKE_BINARY_DIR}/platform/sim/korvex-data.ufs")
add_dependencies(locale_image_test korvex-data)
korvex_gtest(locale_image_test)

# mklocale refuses tables it cannot use, naming the table and its line: a text table that is
# missing, a message picture without a text, a text that does not fit its picture, a title
# line past 14 characters, a text one language lacks, a text no file uses, and a names file
# outside the shared folder.
function(mklocale_refuses name pattern)
  add_test(NAME mklocale_refuses_${name}
           COMMAND ${KORVEX_MKLOCALE} ${CMAKE_CURRENT_LIST_DIR}/locale/${name}/files.tab
                   ${CMAKE_CURRENT_BINARY_DIR}/mklocale_${name})
  set_tests_properties(mklocale_refuses_${name} PROPERTIES
                       PASS_REGULAR_EXPRESSION "^mklocale: ${pattern}")
endfunction()
mklocale_refuses(a_missing_table "files.tab:3: .*nope.tab: cannot read")
mklocale_refuses(a_message_without_text "files.tab:4: message PATH.bmp error\\|info NUMBER KEY")
mklocale_refuses(a_text_too_wide "b.tab:2: .*wider than a line")
mklocale_refuses(a_long_title "a.tab:4: \"ABCDEFGHIJKLMNO\" is longer than 14")
mklocale_refuses(a_text_one_table_lacks "b.tab: no text \"extra\" \\(a.tab:3 has one\\)")
mklocale_refuses(an_accent_in_a_title "a.tab:3: .*only the characters from ' ' to 'z'")
mklocale_refuses(a_names_file_in_a_language_folder "files.tab:4: names files are made in the shared folder only")

# The gallery of the English message pictures that mklocale draws, against the one the
# documentation shows (KORVEX_UPDATE_GOLDEN=1 writes docs/messages.png anew).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME locale_gallery
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/locale_gallery_test.py
                 ${KORVEX_MESSAGE_GALLERY} ${CMAKE_SOURCE_DIR}/docs/messages.png)

# The data image on a new instrument, through korvex-sim and the console of korvex-app.
add_executable(locale_sim_test ${CMAKE_CURRENT_LIST_DIR}/locale_sim_test.cpp)
target_link_libraries(locale_sim_test PRIVATE sim_test_util korvex_sim_sanitize)
add_dependencies(locale_sim_test korvex-sim korvex-app korvex-data)
korvex_gtest(locale_sim_test)
