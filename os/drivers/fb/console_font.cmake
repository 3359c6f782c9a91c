# The console font of tty0, made at build time by mkfont from the VGA 8 x 16 font of Debian's
# console-setup-linux package (public-domain glyphs from an MIT-licensed source font).
set(KORVEX_CONSOLE_FONT /usr/share/consolefonts/Lat15-VGA16.psf.gz)
if(NOT EXISTS ${KORVEX_CONSOLE_FONT})
  message(FATAL_ERROR "${KORVEX_CONSOLE_FONT} is missing: install Debian's console-setup-linux")
endif()
set(KORVEX_FONT_DIR ${CMAKE_CURRENT_BINARY_DIR}/drivers/fb)
add_custom_command(
  OUTPUT ${KORVEX_FONT_DIR}/console_font.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KORVEX_FONT_DIR}
  COMMAND gzip -dc ${KORVEX_CONSOLE_FONT} > ${KORVEX_FONT_DIR}/console_font.psf
  COMMAND ${KORVEX_I386_RUNNER} $<TARGET_FILE:mkfont> ${KORVEX_FONT_DIR}/console_font.psf
          ${KORVEX_FONT_DIR}/console_font.cpp
  DEPENDS mkfont ${KORVEX_CONSOLE_FONT}
  COMMENT "Making the console font")
target_sources(korvex_os PRIVATE ${KORVEX_FONT_DIR}/console_font.cpp)
