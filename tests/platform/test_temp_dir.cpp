// test_temp_dir.cpp - the temporary folders of test_temp_dir.h.
#include "test_temp_dir.h"
#include <cerrno>
#include <cstdio>
#include <ftw.h>
#include <sys/stat.h>

namespace {

int remove_entry(const char *path, const struct stat *, int, FTW *) {
    return ::remove(path) == 0 ? 0 : -1;
}

}  // namespace

std::string test_temp_dir_make(const char *prefix) {
    std::string tmpl = std::string("/tmp/") + prefix + ".XXXXXX";
    return mkdtemp(&tmpl[0]) ? tmpl : std::string();
}

bool test_temp_dir_remove(const std::string &path) {
    if (path.empty())
        return true;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    // Depth first, so that each folder is empty when its turn comes; FTW_PHYS: a link is an
    // entry of its own, never the way into the folder it names.
    return nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

test_temp_dir::test_temp_dir(const char *prefix) : path(test_temp_dir_make(prefix)) {}

test_temp_dir::~test_temp_dir() { test_temp_dir_remove(path); }
