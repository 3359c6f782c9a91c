// m16c_shell_cmds.cpp - the commands of the production mode's shell over the co-processor's
// two volumes (m16c_store.h): ls, cd, mount, umount, mkfs, rm and cp, with the options and the
// messages of the instrument's own programs of those names.
//
// The root holds the directories /etc and /mnt; a volume mounted on one of them shows its
// files there (no subdirectories). At the start hdb is mounted on /etc. Devices: /dev/hd/hdb is volume 0, /dev/hd/hdc volume 1.
// Paths are absolute or relative to the working directory, with "." and "..".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "m16c_shell.h"
#include "m16c_store.h"

m16c_shell_state m16c_shell;

static const char *const MOUNT_DIRS[2] = {"/etc", "/mnt"};
static const char *const DEVICES[M16C_VOLUMES] = {"/dev/hd/hdb", "/dev/hd/hdc"};
static const char *const FS_TYPES[] = {"rootfs", "ufs", "ufsx", "msdos", "vfat"};
constexpr int FS_UFS = 1;

// A path resolved: the root, a mount directory, or a name inside a mount directory.
struct shell_path {
    enum { none, root, dir, file } kind;
    int dir_index;  // 0 /etc, 1 /mnt
    char name[M16C_NAME_MAX + 1];
};

// Resolves text against the working directory.
static shell_path shell_resolve(const char *text) {
    char path[160];
    if (text[0] == '/')
        snprintf(path, sizeof path, "%s", text);
    else
        snprintf(path, sizeof path, "%s/%s", m16c_shell.cwd, text);
    const char *parts[8];
    int n = 0;
    for (char *save = nullptr, *p = strtok_r(path, "/", &save); p; p = strtok_r(nullptr, "/", &save)) {
        if (!strcmp(p, "."))
            continue;
        if (!strcmp(p, "..")) {
            n = n > 0 ? n - 1 : 0;
            continue;
        }
        if (n == 8)
            return {shell_path::none, -1, ""};
        parts[n++] = p;
    }
    if (n == 0)
        return {shell_path::root, -1, ""};
    int d = !strcmp(parts[0], "etc") ? 0 : !strcmp(parts[0], "mnt") ? 1 : -1;
    if (d < 0 || n > 2 || (n == 2 && strlen(parts[1]) > M16C_NAME_MAX))
        return {shell_path::none, -1, ""};
    shell_path r{n == 1 ? shell_path::dir : shell_path::file, d, ""};
    if (n == 2)
        strcpy(r.name, parts[1]);
    return r;
}

static m16c_volume *shell_volume_on(int dir_index) {
    return m16c_files_volume(m16c_shell.mounted[dir_index]);
}

static m16c_file *shell_find(const shell_path &p) {
    m16c_volume *v = p.kind == shell_path::file ? shell_volume_on(p.dir_index) : nullptr;
    for (int i = 0; v && i < M16C_FILES_MAX; i++)
        if (v->files[i].name[0] && !strcmp(v->files[i].name, p.name))
            return &v->files[i];
    return nullptr;
}

static int shell_device(const char *text) {
    for (int v = 0; v < M16C_VOLUMES; v++)
        if (!strcmp(text, DEVICES[v]))
            return v;
    return -1;
}

static int shell_fs_type(const char *name) {
    for (size_t i = 0; i < sizeof FS_TYPES / sizeof FS_TYPES[0]; i++)
        if (!strcmp(name, FS_TYPES[i]))
            return (int)i;
    return -1;
}

// As the firmware's start-up leaves it: hdb on /etc when it holds a volume, /mnt free.
void m16c_shell_reset() {
    strcpy(m16c_shell.cwd, "/");
    m16c_volume *hdb = m16c_files_volume(0);
    m16c_shell.mounted[0] = hdb && hdb->formatted ? 0 : -1;
    m16c_shell.mounted[1] = -1;
}

// ---------------------------------------------------------------- ls
struct ls_entry {
    const char *name;
    bool dir;
    uint32_t size;
};

static void ls_print(const ls_entry &e, bool long_form, int *listed) {
    if (long_form)
        m16c_shell_print("%crwxrwxrwx %6d  Jan 01 00:00 ", e.dir ? 'd' : '-', (int)e.size);
    m16c_shell_print("%.32s  ", e.name);
    ++*listed;
    if (long_form || *listed % 4 == 0)
        m16c_shell_print("\r\n");
}

static int shell_ls(int argc, char *argv[]) {
    bool all = false, long_form = false;
    const char *target = ".";
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] != '-') {
            target = argv[i];
            m16c_shell_print("ls %s\r\n", target);
            continue;
        }
        all |= strchr(argv[i], 'a') != nullptr;
        long_form |= strchr(argv[i], 'l') != nullptr;
    }
    shell_path p = shell_resolve(target);
    if (p.kind != shell_path::root && p.kind != shell_path::dir)
        return -1;
    int listed = 0;
    if (all) {
        ls_print({".", true, 0}, long_form, &listed);
        ls_print({"..", true, 0}, long_form, &listed);
    }
    if (p.kind == shell_path::root) {
        ls_print({"etc", true, 0}, long_form, &listed);
        ls_print({"mnt", true, 0}, long_form, &listed);
    } else if (m16c_volume *v = shell_volume_on(p.dir_index)) {
        for (const m16c_file &f : v->files)
            if (f.name[0] && (all || f.name[0] != '.'))
                ls_print({f.name, false, f.size}, long_form, &listed);
    }
    m16c_shell_print("\r\ntotal %d\r\n", listed);
    return 0;
}

// ---------------------------------------------------------------- cd, mount, umount, mkfs
static int shell_cd(int argc, char *argv[]) {
    if (argc != 2)
        return 0;
    shell_path p = shell_resolve(argv[1]);
    if (p.kind == shell_path::root)
        strcpy(m16c_shell.cwd, "/");
    else if (p.kind == shell_path::dir)
        strcpy(m16c_shell.cwd, MOUNT_DIRS[p.dir_index]);
    return 0;
}

// mount -t TYPE DEVICE DIR: only ufs volumes are here; every failed mount says so.
static int shell_mount(int argc, char *argv[]) {
    const char *form = argc > 1 ? argv[1] + strspn(argv[1], "-") : "";
    if (argc < 2 || *form != 't' || argc < 3 || shell_fs_type(argv[2]) < 0 || argc < 5)
        return -1;
    int v = shell_device(argv[3]);
    shell_path p = shell_resolve(argv[4]);
    m16c_volume *vol = m16c_files_volume(v);
    bool ok = shell_fs_type(argv[2]) == FS_UFS && vol && vol->formatted &&
              p.kind == shell_path::dir && m16c_shell.mounted[p.dir_index] < 0 &&
              m16c_shell.mounted[1 - p.dir_index] != v;
    if (!ok) {
        m16c_shell_print("error:mount %s on %s failed!\r\n", argv[3], argv[4]);
        return -1;
    }
    m16c_shell.mounted[p.dir_index] = v;
    return 0;
}

static int shell_umount(int argc, char *argv[]) {
    if (argc < 2)
        return -1;
    shell_path p = shell_resolve(argv[1]);
    if (p.kind != shell_path::dir || m16c_shell.mounted[p.dir_index] < 0)
        return -1;
    m16c_shell.mounted[p.dir_index] = -1;
    return 0;
}

// mkfs -t TYPE -d DEVICE -n NODES -b BLOCKS [-s SIZE]: a new empty volume on an unmounted
// device; a format that fails (no nodes or no blocks) leaves the device without a volume.
// Prints nothing; 0 once the format was tried.
static int shell_mkfs(int argc, char *argv[]) {
    if (argc < 5)
        return -1;
    const char *type = nullptr, *device = nullptr, *nodes = nullptr, *blocks = nullptr;
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] != '-')
            continue;
        for (const char *c = argv[i] + 1; *c; c++) {
            const char **slot = *c == 't' ? &type : *c == 'd' ? &device : *c == 'n' ? &nodes
                              : *c == 'b' ? &blocks : nullptr;
            if (!slot && *c != 's')
                continue;
            if (i + 1 >= argc)
                return -1;
            const char *value = argv[++i];
            if (slot)
                *slot = value;
        }
    }
    if (!type || !device || !nodes || !blocks || shell_fs_type(type) < 0)
        return -1;
    int v = shell_device(device);
    m16c_volume *vol = m16c_files_volume(v);
    if (!vol)
        return -1;
    if (m16c_shell.mounted[0] == v || m16c_shell.mounted[1] == v || shell_fs_type(type) != FS_UFS)
        return 0;  // the format call fails; mkfs says nothing of it
    memset(vol, 0, sizeof *vol);
    int n = atoi(nodes), b = atoi(blocks);
    if (n < 1 || b < 1)
        return 0;
    vol->nodes = (uint32_t)n;
    vol->blocks = (uint32_t)b;
    vol->formatted = 1;
    return 0;
}

// ---------------------------------------------------------------- rm, cp
static int shell_rm(int argc, char *argv[]) {
    if (argc < 2)
        return -1;
    int status = 0;
    for (int i = 1; i < argc; i++) {
        m16c_file *f = shell_find(shell_resolve(argv[i]));
        if (f)
            memset(f, 0, sizeof *f);
        else
            status = -1;
    }
    return status;
}

// cp SOURCE TARGET: TARGET a file, or a directory that gets the source's name.
static int shell_cp(int argc, char *argv[]) {
    if (argc != 3)
        return -1;
    shell_path from = shell_resolve(argv[1]);
    const m16c_file *src = shell_find(from);
    shell_path to = shell_resolve(argv[2]);
    if (to.kind == shell_path::dir) {
        to.kind = shell_path::file;
        strcpy(to.name, from.name);
    }
    m16c_volume *v = to.kind == shell_path::file ? shell_volume_on(to.dir_index) : nullptr;
    if (!src || !v || (from.dir_index == to.dir_index && !strcmp(from.name, to.name)))
        return -1;
    m16c_file *dst = shell_find(to);
    for (int i = 0; !dst && i < M16C_FILES_MAX; i++)
        if (!v->files[i].name[0])
            dst = &v->files[i];
    if (!dst)
        return -1;  // the volume is full
    *dst = *src;
    strcpy(dst->name, to.name);
    return 0;
}

int m16c_shell_run(int argc, char *argv[]) {
    static const struct {
        const char *name;
        int (*run)(int argc, char *argv[]);
    } commands[] = {
        {"ls", shell_ls},       {"cd", shell_cd},     {"mount", shell_mount},
        {"umount", shell_umount}, {"mkfs", shell_mkfs}, {"rm", shell_rm},
        {"cp", shell_cp},
    };
    for (auto &c : commands)
        if (!strcmp(argv[0], c.name))
            return c.run(argc, argv);
    return -2;
}
