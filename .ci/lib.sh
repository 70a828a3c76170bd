# shellcheck shell=bash
# What the steps of .ci/run share; each step sources it first. A step runs
# in the project's top folder, with a scratch folder of its own ($work)
# that is removed, with whatever the step left to undo, when it ends.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# The ordinary user of the runs that must not be root's; the setup step
# creates it.
ci_user=trimshift-ci
# Where the release's packages are kept for the steps that use them.
ci_dist=$PWD/build-ci/dist

# Readable by the ordinary user; a step makes what must be private inside.
work=$(mktemp -d)
chmod 0755 "$work"
undo=() # commands that end what the step started, run last first
on_exit() { undo+=("$*"); }
finish() {
    local i
    for ((i = ${#undo[@]} - 1; i >= 0; i--)); do eval "${undo[i]}" || true; done
    # Never into a file system mounted inside, should one still be there.
    rm -rf --one-file-system "$work"
}
trap finish EXIT

# A fresh clone of this commit at $1, owned by the user $2 (root's by default).
clone() {
    git clone -q "$PWD" "$1"
    if [[ -n ${2:-} ]]; then chown -R "$2:" "$(dirname "$1")"; fi
}

needs_user() {
    if ! id -u "$ci_user" >/dev/null 2>&1; then
        echo ".ci/run: no user $ci_user: run '.ci/run setup' first" >&2
        exit 1
    fi
}

# Runs a command as the ordinary user, in its own home.
as_user() {
    needs_user
    runuser -u "$ci_user" -- env HOME="$(getent passwd "$ci_user" | cut -d: -f6)" "$@"
}

# The table of machines (cmake/machines.json), a row a line, fields
# separated by tabs: name, processors, triplet, debian, emulator, packages,
# needs, kind; a list's items separated by commas, "-" for none.
machines() {
    python3 - cmake/machines.json <<'PY'
import json, sys
fields = ["name", "processors", "triplet", "debian", "emulator", "packages", "needs", "kind"]
for m in json.load(open(sys.argv[1]))["machines"]:
    cells = [",".join(m[f]) if isinstance(m[f], list) else m[f] for f in fields]
    print("\t".join(c if c else "-" for c in cells))
PY
}

# The Linux machines built here with cross compilers and run under qemu-user,
# each with a preset of its name.
cross_machines() {
    machines | awk -F'\t' '$8 == "linux" && $5 ~ /^qemu-/ { print $1 }'
}

# The folder of a configure preset's build.
build_of() {
    if [[ $1 == default ]]; then echo build; else echo "build-$1"; fi
}

# Steps run side by side (.ci/run): one that configures or builds a
# preset holds that preset's lock meanwhile, so that two never write one
# build folder at once.
locked() {
    local preset=$1
    shift
    mkdir -p build-ci/locks
    (
        flock 9
        "$@"
    ) 9>"build-ci/locks/$preset"
}

# Builds a preset (only the targets named after it, if any), configuring
# it first where nothing has, quietly: what a step needs from a build that
# another step may have made.
built() {
    local preset=$1
    shift
    local targets=()
    if (($#)); then targets=(--target "$@"); fi
    if [[ ! -f $(build_of "$preset")/CMakeCache.txt ]]; then
        locked "$preset" cmake --preset "$preset" >/dev/null
    fi
    locked "$preset" cmake --build --preset "$preset" -j2 "${targets[@]}" >/dev/null
}

# Runs `$1 NAME` for each NAME after it, side by side, each one's output
# in a log of its own; then shows each log in turn, under its name, and
# fails where any failed. For the parts of a step that share nothing: the
# machines under qemu, the browser engines, the file systems.
side_by_side() {
    local run=$1 name failed=""
    shift
    local -A pids=()
    mkdir -p "$work/side"
    for name in "$@"; do
        "$run" "$name" >"$work/side/$name.log" 2>&1 &
        pids[$name]=$!
    done
    for name in "$@"; do
        wait "${pids[$name]}" || failed+=" $name"
    done
    for name in "$@"; do
        echo ">> $name"
        cat "$work/side/$name.log"
    done
    if [[ -n $failed ]]; then
        echo "failed:$failed" >&2
        return 1
    fi
}

# Configures, builds and tests a preset, as a workflow does.
suite() {
    locked "$1" cmake --preset "$1"
    locked "$1" cmake --build --preset "$1"
    ctest --preset "$1"
}

# The command that runs a build's programs here, as its toolchain states it
# (empty: they run as they are).
runner() {
    sed -n 's/^TRIMSHIFT_RUN:INTERNAL=//p' "$1/CMakeCache.txt"
}

# A wine prefix of the step's own, in UTF-8, with its server started first:
# were a run under a file-size limit to start it, the server would inherit
# the limit. The first start of a prefix, the slow one, is made here too.
wine_prefix() {
    export WINEPREFIX=$work/wine WINEDEBUG=-all LANG=C.UTF-8
    mkdir -p "$WINEPREFIX"
    wineserver -p
    on_exit "wineserver -k"
    wineboot -i >/dev/null 2>&1
}

# The release's packages of this commit in $ci_dist: those of the release
# step, or one release in a fresh clone when that step has not run for it
# (one at a time: steps side by side wait for the first to make it).
release_dist() {
    locked dist release_made
}
release_made() {
    if [[ -f $ci_dist/MANIFEST && $(cat "$ci_dist.commit" 2>/dev/null) == $(git rev-parse HEAD) ]]; then
        return
    fi
    clone "$work/release/clone"
    (cd "$work/release/clone" && cmake --workflow --preset release >/dev/null)
    dist_kept "$work/release/clone/dist"
}

# Keeps a release of this commit, the folder $1, as $ci_dist.
keep_dist() {
    locked dist dist_kept "$1"
}
dist_kept() {
    rm -rf "$ci_dist" "$ci_dist.commit"
    mkdir -p "$(dirname "$ci_dist")"
    cp -r "$1" "$ci_dist"
    git rev-parse HEAD >"$ci_dist.commit"
}
