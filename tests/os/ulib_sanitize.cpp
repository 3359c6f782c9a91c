// Sanitizer settings of the pure library tests, which link no CPU (the CPU carries its own).
// Under a user-mode emulator LeakSanitizer cannot stop the world and hangs at exit, so the leak
// check is off there; every other check stays.
#if defined(__SANITIZE_ADDRESS__) && defined(KORVEX_NO_LSAN)
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=0";
}
#endif
