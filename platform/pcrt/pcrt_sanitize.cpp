// pcrt_sanitize.cpp - AddressSanitizer settings for korvex-loader and its test programs.
//
// Under a user-mode emulator LeakSanitizer cannot stop the world and the program hangs at its
// exit, so the leak check is off there; every other check stays. Linked as an object into each
// program: the sanitizer looks the settings up as a weak symbol, which a library member would
// never be pulled in for.
#if defined(__SANITIZE_ADDRESS__) && defined(KORVEX_NO_LSAN)
extern "C" const char *__asan_default_options() {
    return "detect_leaks=0";
}
#endif
