#!/bin/sh
# run-sim builds in the repository but starts korvex-sim in the folder the user typed it in,
# so that the paths the user gives are taken from there, and keeps the repository's
# korvex-state unless --state names a folder; it configures the build folder only when it has
# never been (ninja configures again by itself when a CMakeLists.txt changed); a failed build
# starts nothing. Run on a copy of the script in a stand-in repository whose build steps and
# korvex-sim only say where they ran and with what (cmake makes build/build.ninja, as the real
# one does).
#     run_sim_script_test.sh RUN_SIM
set -eu
run_sim=$1
tmp=$(mktemp -d "${TMPDIR:-/tmp}/run-sim-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
repo=$tmp/repo
mkdir -p "$repo/tools" "$repo/build/platform/sim" "$tmp/bin" "$tmp/user"
cp "$run_sim" "$repo/run-sim"
printf '#!/bin/sh\necho "%s $(pwd)" >> "%s"\n' install-deps "$tmp/log" > "$repo/tools/install-deps"
printf '#!/bin/sh\necho "cmake $(pwd) $*" >> "%s"\n[ -z "$CMAKE_FAILS" ] || exit 1\ntouch build/build.ninja\n' \
    "$tmp/log" > "$tmp/bin/cmake"
printf '#!/bin/sh\necho "ninja $(pwd) $*" >> "%s"\nexit ${NINJA_STATUS:-0}\n' "$tmp/log" \
    > "$tmp/bin/ninja"
cat > "$repo/build/platform/sim/korvex-sim" <<SIM
#!/bin/sh
[ "\$1" = --help ] && exit 0
echo "korvex-sim \$(pwd) \$*" >> "$tmp/log"
SIM
chmod +x "$repo/run-sim" "$repo/tools/install-deps" "$tmp/bin/cmake" "$tmp/bin/ninja" \
    "$repo/build/platform/sim/korvex-sim"
PATH=$tmp/bin:$PATH
export PATH

fail=0
# expect WHAT: the log of the run so far against WHAT, then a new log.
expect() {
    if [ "$(cat "$tmp/log")" != "$1" ]; then
        printf 'FAILED %s\nwanted:\n%s\ngot:\n%s\n' "$case" "$1" "$(cat "$tmp/log")"
        fail=1
    fi
    rm -f "$tmp/log"
}

# fails_with SETTING: run-sim --off, with the stand-ins' SETTING in its environment, must end
# with a failure status.
fails_with() {
    if env "$1" ../repo/run-sim --off; then
        echo "FAILED $case: run-sim ended with status 0"
        fail=1
    fi
}

cd "$tmp/user"
case="no --state: the repository's korvex-state, korvex-sim in the user's folder; a new build folder configured"
../repo/run-sim --off
expect "install-deps $repo
cmake $repo -S . -B build -G Ninja
ninja $repo -C build korvex-instrument
korvex-sim $tmp/user --state $repo/korvex-state --off"

case="--state DIR: DIR as typed, taken from the user's folder; the configured build folder not configured again"
../repo/run-sim --off --state mine
expect "install-deps $repo
ninja $repo -C build korvex-instrument
korvex-sim $tmp/user --off --state mine"

case="--state=DIR: the same"
"$repo/run-sim" --state=mine
expect "install-deps $repo
ninja $repo -C build korvex-instrument
korvex-sim $tmp/user --state=mine"

case="a failed build: no korvex-sim, a failure status"
fails_with NINJA_STATUS=1
expect "install-deps $repo
ninja $repo -C build korvex-instrument"

case="a failed configure: no build, no korvex-sim, a failure status"
rm "$repo/build/build.ninja"
fails_with CMAKE_FAILS=1
expect "install-deps $repo
cmake $repo -S . -B build -G Ninja"

case="the build folder of that configure (no build.ninja): configured"
../repo/run-sim --off
expect "install-deps $repo
cmake $repo -S . -B build -G Ninja
ninja $repo -C build korvex-instrument
korvex-sim $tmp/user --state $repo/korvex-state --off"
exit $fail
