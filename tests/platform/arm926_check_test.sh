#!/bin/sh
# The ARM926 compile check on a tiny tree (arm926_fixture/): it checks the firmware files and
# only them, generated ones included, each in the configurations the build makes it in; passes
# what is the instrument's code and names each failing file with the reason.
# Usage: arm926_check_test.sh CHECK FIXTURE WORK
check=$1 fixture=$2 work=$3
out="" status=0
run() {
    out=$("$check" "$@" 2>&1)
    status=$?
}
fail() {
    printf '%s\n--- the check said (status %s):\n%s\n' "$1" "$status" "$out"
    exit 1
}
expect() {
    printf '%s\n' "$out" | grep -qF -- "$1" || fail "missing: $1"
}
# The check's first line about a failing file gives the reason.
expect_reason() {
    printf '%s\n' "$out" | grep -A1 -F -- "$1" | grep -qF -- "$2" || fail "missing: $1 / $2"
}
expect_not() {
    printf '%s\n' "$out" | grep -qF -- "$1" && fail "unexpected: $1"
}

# The tree alone: the stand-in headers only, every file as it is.
run -C "$fixture"
[ $status -eq 1 ] || fail "a failing tree must give status 1"
expect "arm926-check: FAILED os/x86_only.cpp:"
expect "'__builtin_ia32_rdtsc' was not declared"
expect_reason "arm926-check: FAILED os/host_stdio.cpp:" "includes host-only header <cstdio>"
expect_reason "arm926-check: FAILED app/host_frame.h:" "includes host-only header \"frame.h\""
expect "arm926-check: FAILED boot/boot_start.cpp:"
expect "arm926-check: 6 firmware files checked for the ARM926, 4 failing"
expect_not "fine.cpp"
expect_not "boot_only.cpp"
expect_not "arm926_fixture/platform/"
expect_not "FAILED platform/"

# With a build tree: its include folders (the host platform's left out), its targets (os/ built
# as it is and as korvex-boot's, boot/ only as korvex-boot's) and its generated sources.
rm -rf "$work" && mkdir -p "$work/arm926" "$work/gen" || exit 1
printf '%s\n' "$fixture/platform" "$fixture/os" >"$work/arm926/include_dirs.txt"
printf '%s\n' "$fixture/os $work/os " "$fixture/os $work/os KORVEX_IMAGE_BOOT" \
    "$fixture/boot $work/boot KORVEX_IMAGE_BOOT,BOOT_STAGE=2" "$fixture/app $work/gen " \
    >"$work/arm926/targets.txt"
printf '%s\n' "$fixture/os/fine.cpp" "$work/gen/table.cpp" "$work/gen/table.cpp.rule" \
    >"$work/arm926/sources.txt"
printf '%s\n' '#include <cstdint>' 'int fixture_table[2] = {1, 2};' >"$work/gen/table.cpp"
: >"$work/gen/table.cpp.rule"
run -C "$fixture" -B "$work"
[ $status -eq 1 ] || fail "a failing tree must give status 1"
expect "arm926-check: FAILED os/boot_only.cpp (with KORVEX_IMAGE_BOOT):"
expect_not "arm926-check: FAILED os/boot_only.cpp:"
expect "arm926-check: FAILED os/x86_only.cpp:"
expect "arm926-check: FAILED os/x86_only.cpp (with KORVEX_IMAGE_BOOT):"
expect_reason "arm926-check: FAILED app/host_frame.h:" "includes host-only header \"frame.h\""
expect "arm926-check: 7 firmware files checked for the ARM926 (11 compiles: one per configuration the build makes it in), 4 failing"
expect_not "table.cpp"
expect_not "boot_start.cpp"

# One file on its own.
run -C "$fixture" "$fixture/os/fine.cpp"
[ $status -eq 0 ] || fail "a file that compiles must give status 0"
expect "arm926-check: 1 firmware file checked for the ARM926, 0 failing"
