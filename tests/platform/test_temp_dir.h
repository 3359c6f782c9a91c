// test_temp_dir.h - a temporary folder for a test, removed with everything in it.
//
// Host code for the test programs of every area. A test file inside namespace korvex sees the
// firmware's remove(), rmdir() and unlink() rather than the host's, and those fail quietly when
// no task calls them, leaving the folder behind; the helpers here always use the host's.
#pragma once
#include <string>

// Makes a new empty folder /tmp/<prefix>.XXXXXX. Its path, or "" when none could be made.
std::string test_temp_dir_make(const char *prefix);

// Removes path and everything under it; symbolic links are removed, never followed. True when
// nothing of it is left (also when it was not there).
bool test_temp_dir_remove(const std::string &path);

// A temporary folder for the life of the record.
struct test_temp_dir {
    std::string path;  // "" when none could be made
    explicit test_temp_dir(const char *prefix = "korvex-test");
    ~test_temp_dir();
    test_temp_dir(const test_temp_dir &) = delete;
    test_temp_dir &operator=(const test_temp_dir &) = delete;
};
