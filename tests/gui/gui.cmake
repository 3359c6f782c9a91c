# Tests of the graphics: the engine's stand-in, the LCD screen driver and the graphics layer,
# drawn on the whole simulated board (lcd0, fb/fb, the LCD controller's model), the test card
# against its golden picture, and the pictures mkpicture makes.
#
# korvex_gui_probe is the text probe (gui_probe.h) for the tests of every area that reads texts
# off screenshots; korvex_gui_test_util the board with initd's displays (gui_test_util.h). The
# probe takes the engine's default font from the engine the test links: a test of korvex-boot's
# build has its own (korvex_nanox_boot), one without an engine links korvex_nanox.
add_library(korvex_gui_probe STATIC ${CMAKE_CURRENT_LIST_DIR}/gui_probe.cpp)
target_include_directories(korvex_gui_probe PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(korvex_gui_probe PUBLIC korvex_gui_fonts korvex_png_read)

add_library(korvex_gui_test_util STATIC ${CMAKE_CURRENT_LIST_DIR}/gui_test_util.cpp
            ${CMAKE_SOURCE_DIR}/tests/drivers/display_test_util.cpp
            ${CMAKE_SOURCE_DIR}/tests/drivers/driver_boot_util.cpp
            ${CMAKE_SOURCE_DIR}/tests/drivers/dev_test_util.cpp)
target_include_directories(korvex_gui_test_util PUBLIC ${CMAKE_CURRENT_LIST_DIR}
                           ${CMAKE_SOURCE_DIR}/tests/drivers)
target_link_libraries(korvex_gui_test_util PUBLIC korvex_gui_probe korvex_gui korvex_vfs_test_util
                      korvex_board korvex_test_temp_dir)

# The test card's pictures, made by mkpicture: an 8-bit BMP stored bottom-up, a 4-bit one stored
# top-down, a 1-bit one named .bmh, and an in-memory image with a transparent colour.
set(GUI_CARD_DIR ${CMAKE_CURRENT_BINARY_DIR}/card)
set(GUI_CARD_PICTURES)
function(gui_card_picture name size)
  add_custom_command(
    OUTPUT ${GUI_CARD_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${GUI_CARD_DIR}
    COMMAND ${KORVEX_MKPICTURE} ${size} ${GUI_CARD_DIR}/${name} ${ARGN}
    DEPENDS korvex_native_tools ${KORVEX_MKPICTURE}
    COMMENT "Making the test card's ${name}" VERBATIM)
  set(GUI_CARD_PICTURES ${GUI_CARD_PICTURES} ${GUI_CARD_DIR}/${name} PARENT_SCOPE)
endfunction()
gui_card_picture(card8.bmp 64x40 --depth 8 --colour red --fill 0,0,20,39 --colour green
                 --fill 21,0,42,39 --colour blue --fill 43,0,63,39 --colour white
                 --fill 4,10,59,30 --colour black --text "9,11,8 bit")
gui_card_picture(card4.bmp 64x40 --depth 4 --top-down --colour yellow --clear --colour black
                 --frame 0,0,63,39 --text "10,11,4 bit")
gui_card_picture(card1.bmh 64x40 --depth 1 --frame 0,0,63,39 --line 0,39,63,24
                 --font LiberationMono_8_16 --text "4,4,1 bit")
gui_card_picture(card_image.cpp 48x40 --name gui_card_image --transparent white --colour red
                 --frame 0,0,47,39 --colour black --font Terminal --text 15,16,RAM)
add_custom_target(gui_card_pictures DEPENDS ${GUI_CARD_PICTURES})

file(GLOB GUI_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
list(FILTER GUI_TESTS EXCLUDE REGEX "/toolkit_[^/]*$")  # the toolkit's own program (toolkit.cmake)
list(FILTER GUI_TESTS EXCLUDE REGEX "/boot_[^/]*$")  # korvex-boot's screen (boot_screen.cmake)
add_executable(gui_test ${GUI_TESTS} ${GUI_CARD_DIR}/card_image.cpp)
target_link_libraries(gui_test PRIVATE korvex_gui_test_util)
add_dependencies(gui_test gui_card_pictures)
target_compile_definitions(gui_test PRIVATE GUI_CARD_DIR="${GUI_CARD_DIR}"
                           GUI_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
korvex_gtest(gui_test)

# mkpicture refuses what it cannot make, with its reason on stderr (and a failing status).
function(mkpicture_refuses name)
  add_test(NAME mkpicture_refuses_${name} COMMAND ${KORVEX_MKPICTURE} ${ARGN}
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(mkpicture_refuses_${name} PROPERTIES
                       PASS_REGULAR_EXPRESSION "^(mkpicture: |usage: mkpicture)")
endfunction()
mkpicture_refuses(an_unknown_output 10x10 x.png)
mkpicture_refuses(an_empty_size 0x10 x.bmp)
mkpicture_refuses(an_unknown_colour 10x10 x.bmp --colour purple)
mkpicture_refuses(an_unknown_font 10x10 x.bmp --font Nope)
mkpicture_refuses(a_depth_of_2 10x10 x.bmp --depth 2)
mkpicture_refuses(a_text_without_its_place 10x10 x.bmp --text 1)
mkpicture_refuses(a_rectangle_of_three_numbers 10x10 x.bmp --fill 1,2,3)
mkpicture_refuses(a_character_latin1_lacks 10x10 x.bmp --text "1,1,€")
