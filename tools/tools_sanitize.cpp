// tools_sanitize.cpp - AddressSanitizer settings for the build tools and their test programs.
//
// Under a user-mode emulator LeakSanitizer cannot stop the world (no ptrace) and a program hangs
// at its exit, so the leak check is off there; every other check stays. Linked as an object into
// each program: the sanitizer looks the settings up as a weak symbol, which a library member would
// never be pulled in for. The tools themselves are built plain; their test programs are not.
#if defined(KORVEX_NO_LSAN)
extern "C" const char *__asan_default_options() {
    return "detect_leaks=0";
}
#endif
