// startup_big_table.cpp - loadable bytes that make a stand-in image larger than korvex-boot's
// 4 MiB flash partition, as a sanitizer build's image is.
__attribute__((used)) const char startup_big_table[5u << 20] = {1};
