#!/bin/sh
# install-deps, which every run-sim and run-tests start runs first: with every package
# installed it asks dpkg once and ends at once with status 0; a package that is not installed
# (unknown to dpkg, only its configuration files left, or only another architecture's build of
# a NAME:ARCH) is named, and nothing else. Run against stand-ins on PATH: dpkg-query answers from
# a small package list of the test's and counts its calls, id says the user is not root (so the
# script stops with its error naming what is missing), and apt-get and dpkg only say they ran.
#     install_deps_script_test.sh INSTALL_DEPS
set -eu
install_deps=$1
tmp=$(mktemp -d "${TMPDIR:-/tmp}/install-deps-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/bin"
# The package list: one "NAME ARCH STATUS" a line, in $STANDIN/db. dpkg-query prints FORMAT's
# fields for each package a pattern (NAME, or NAME:ARCH) matches, says on stderr and in its
# status which patterns match none, and counts its calls in $STANDIN/calls.
cat > "$tmp/bin/dpkg-query" <<'EOF'
#!/bin/sh
echo call >> "$STANDIN/calls"
format='${Status}\n'
for a; do
    case $a in
    -W) ;;
    -f=*) format=${a#-f=} ;;
    -*) echo "dpkg-query stand-in: unexpected $a" >&2; exit 2 ;;
    *) set -- "$@" "$a" ;;
    esac
    shift
done
printf '%s\n' "$@" | awk -v format="$format" '
    NR == FNR {
        name[NR] = $1; arch[NR] = $2; st = $0; sub(/^[^ ]* [^ ]* /, "", st); status[NR] = st
        n = NR; next
    }
    {
        want = $0; wantarch = ""
        if (i = index($0, ":")) { want = substr($0, 1, i - 1); wantarch = substr($0, i + 1) }
        found = 0
        for (k = 1; k <= n; k++) {
            if (name[k] != want || (wantarch != "" && arch[k] != wantarch))
                continue
            out = format
            gsub(/\$\{Package\}/, name[k], out)
            gsub(/\$\{Architecture\}/, arch[k], out)
            gsub(/\$\{Status\}/, status[k], out)
            gsub(/\\n/, "\n", out)
            printf "%s", out
            found = 1
        }
        if (!found) {
            print "dpkg-query: no packages found matching " $0 > "/dev/stderr"
            rc = 1
        }
    }
    END { exit rc }' "$STANDIN/db" -
EOF
printf '#!/bin/sh\necho 1000\n' > "$tmp/bin/id"
printf '#!/bin/sh\necho "$(basename "$0") $*" >> "%s"\n' "$tmp/ran" > "$tmp/bin/apt-get"
cp "$tmp/bin/apt-get" "$tmp/bin/dpkg"
chmod +x "$tmp/bin/dpkg-query" "$tmp/bin/id" "$tmp/bin/apt-get" "$tmp/bin/dpkg"
PATH=$tmp/bin:$PATH
STANDIN=$tmp
export PATH STANDIN

# run: install-deps against the package list; its status, output and dpkg-query's calls.
run() {
    rm -f "$tmp/calls"
    status=0
    sh "$install_deps" > "$tmp/out" 2> "$tmp/err" || status=$?
    calls=$(wc -l < "$tmp/calls")
}

fail=0
# The packages the script asks for: on an empty list every one is missing, and named.
: > "$tmp/db"
run
pkgs=$(sed -n 's/^installing://p' "$tmp/out")
if [ "$status" -ne 1 ] || [ -z "$pkgs" ]; then
    echo "FAILED nothing installed: status $status, named:$pkgs"
    cat "$tmp/err"
    exit 1
fi
plain=$(echo $pkgs | tr ' ' '\n' | grep -v : | head -n 1)
foreign=$(echo $pkgs | tr ' ' '\n' | grep : | head -n 1)
[ -n "$plain" ] && [ -n "$foreign" ] || { echo "FAILED: no NAME and no NAME:ARCH among$pkgs"; exit 1; }

# all: every package installed, the NAME:ARCH ones for their architecture.
all() {
    for p in $pkgs; do
        case $p in
        *:*) echo "${p%%:*} ${p#*:} install ok installed" ;;
        *) echo "$p amd64 install ok installed" ;;
        esac
    done
}

# expect CASE MISSING: install-deps asked dpkg once and ended as it should with MISSING
# (empty: every package installed).
expect() {
    if [ -z "$2" ]; then
        want_status=0 want_out= want_err=
    else
        want_status=1 want_out="installing: $2"
        want_err="error: run as root (or install these Debian packages): $2"
    fi
    if [ "$status" -ne "$want_status" ] || [ "$calls" -ne 1 ] || [ "$(cat "$tmp/out")" != "$want_out" ] ||
        [ "$(cat "$tmp/err")" != "$want_err" ] || [ -e "$tmp/ran" ]; then
        printf 'FAILED %s\nwanted: status %s, 1 dpkg-query call, out "%s", err "%s"\n' \
            "$1" "$want_status" "$want_out" "$want_err"
        printf 'got: status %s, %s dpkg-query calls, out "%s", err "%s"\n' \
            "$status" "$calls" "$(cat "$tmp/out")" "$(cat "$tmp/err")"
        [ ! -e "$tmp/ran" ] || cat "$tmp/ran"
        fail=1
    fi
}

all > "$tmp/db"
run
expect "every package installed" ""

# The cases of one missing package: what the package list holds in place of its line.
for c in "unknown to dpkg|$plain|" \
    "only its configuration files left|$plain|$plain amd64 deinstall ok config-files" \
    "unknown NAME:ARCH|$foreign|" \
    "NAME:ARCH only for the machine's own architecture|$foreign|${foreign%%:*} amd64 install ok installed"; do
    what=${c%%|*}
    rest=${c#*|}
    pkg=${rest%%|*}
    line=${rest#*|}
    all | awk -v name="${pkg%%:*}" '$1 != name' > "$tmp/db"
    [ -z "$line" ] || echo "$line" >> "$tmp/db"
    run
    expect "$pkg $what" "$pkg"
done
exit $fail
