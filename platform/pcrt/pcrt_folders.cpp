// pcrt_folders.cpp - the program folder, the folder standing for a drive's root, and the
// document viewer.
#include "pcrt.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {
std::mutex dir_lock;
char project_dir[MAX_PATHNAME_LEN];   // empty: not taken yet

void project_dir_from_exe()
{
    char exe[MAX_PATHNAME_LEN];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) {
        snprintf(project_dir, sizeof project_dir, ".");
        return;
    }
    exe[n] = 0;
    char *slash = strrchr(exe, '/');
    if (slash == exe)
        slash[1] = 0;
    else if (slash)
        *slash = 0;
    snprintf(project_dir, sizeof project_dir, "%s", exe);
}
}  // namespace

int pcrt_path_absolute(const char *path, char *out, size_t size)
{
    if (path[0] == '/') {
        int n = snprintf(out, size, "%s", path);
        return n < 0 || (size_t)n >= size ? -1 : 0;
    }
    char here[MAX_PATHNAME_LEN];
    if (!getcwd(here, sizeof here))
        return -1;
    int n = snprintf(out, size, "%s/%s", here, path);
    return n < 0 || (size_t)n >= size ? -1 : 0;
}

void pcrt_set_project_dir(const char *folder)
{
    std::lock_guard<std::mutex> g(dir_lock);
    if (pcrt_path_absolute(folder, project_dir, sizeof project_dir) < 0)
        snprintf(project_dir, sizeof project_dir, "%s", folder);
    size_t n = strlen(project_dir);
    while (n > 1 && project_dir[n - 1] == '/')
        project_dir[--n] = 0;
}

int GetProjectDir(char *folder)
{
    std::lock_guard<std::mutex> g(dir_lock);
    if (!project_dir[0])
        project_dir_from_exe();
    snprintf(folder, MAX_PATHNAME_LEN, "%s", project_dir);
    return 0;
}

int pcrt_drive_root(char drive, char *folder, size_t size)
{
    char name[] = "KORVEX_DRIVE_C";
    name[sizeof name - 2] = drive;
    const char *root = getenv(name);
    if (!root || !*root)
        root = getenv("HOME");
    if (!root || !*root)
        return -1;
    int n = snprintf(folder, size, "%s", root);
    return n < 0 || (size_t)n >= size ? -1 : 0;
}

namespace {
// True when PATH names an executable `prog` (the spawn itself cannot always tell: under an
// emulator a failed exec in the child may still report success).
bool program_on_path(const char *prog)
{
    const char *path = getenv("PATH");
    if (!path)
        return false;
    for (const char *p = path; *p;) {
        const char *end = strchr(p, ':');
        size_t n = end ? (size_t)(end - p) : strlen(p);
        char full[MAX_PATHNAME_LEN * 2];
        if (n > 0 && snprintf(full, sizeof full, "%.*s/%s", (int)n, p, prog) < (int)sizeof full &&
            access(full, X_OK) == 0)
            return true;
        p += n + (end ? 1 : 0);
        if (!end)
            break;
    }
    return false;
}
}  // namespace

// The viewer gets the file name as its one argument: nothing of the name is ever read by a
// shell. The child is reaped by a small detached thread so that no zombie is left.
int OpenDocumentInDefaultViewer(const char *documentFile, int)
{
    if (!documentFile || !*documentFile)
        return -1;
    char arg[MAX_PATHNAME_LEN + 2];
    // A name starting with '-' would read as an option.
    snprintf(arg, sizeof arg, "%s%s", documentFile[0] == '-' ? "./" : "", documentFile);
    char prog[] = "xdg-open";
    char *argv[] = {prog, arg, nullptr};
    if (!program_on_path(prog))
        return -1;
    pid_t pid;
    if (posix_spawnp(&pid, prog, nullptr, nullptr, argv, environ) != 0)
        return -1;
    std::thread([pid] {
        int st;
        waitpid(pid, &st, 0);
    }).detach();
    return 0;
}
