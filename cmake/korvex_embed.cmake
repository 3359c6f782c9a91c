# Writes a C++ file that holds a file's bytes, for a program that carries the file in itself:
#     cmake -DIN=FILE -DOUT=FILE.cpp -DNAME=SYMBOL -P korvex_embed.cmake
# defines `const char SYMBOL[]` (the bytes and a terminating 0) and `const size_t SYMBOL_size`
# (the byte count, without the 0), both with external linkage.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n"
       bytes "${bytes}")
get_filename_component(from "${IN}" NAME)
file(WRITE "${OUT}.part"
     "// Made by the build from ${from}: its ${size} bytes.\n"
     "#include <cstddef>\n"
     "extern const char ${NAME}[] = {\n${bytes}0};\n"
     "extern const size_t ${NAME}_size = ${size};\n")
file(RENAME "${OUT}.part" "${OUT}")
