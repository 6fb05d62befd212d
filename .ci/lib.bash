# Loaded by .ci/run and by the shell of every check: the helpers, the
# runner, then the checks, a file beside this one for each kind. .ci/run
# puts these in every check's environment, and all else is derived here:
#
#   CI_DIR      this folder
#   CI_SCRATCH  the scratch folder, which every check works in
#   CI_SOURCE   a clone of HEAD in it, which every other clone is made from
#   CI_COMMIT   HEAD's full hash, for the checks where git is hidden
#   CI_ONLY     the pattern of the checks to run

CI_FIXTURE=$CI_SOURCE/tests/grid.expected
# chroot and runuser live in sbin, which not every caller's PATH holds.
PATH=$PATH:/usr/sbin:/sbin
passed=0 failed=0

# ends_with_grid FILE: FILE ends with the grid, the fixture's bytes.
ends_with_grid() {
    tail -c "$(wc -c <"$CI_FIXTURE")" "$1" | cmp - "$CI_FIXTURE"
}

# clone_head DIR: a clone of HEAD in DIR, which shares no file with another.
clone_head() {
    git clone -q --no-hardlinks "$CI_SOURCE" "$1"
}

# run_readme HEADING DIR: runs that command in DIR, as it stands.
run_readme() {
    local command
    command=$(readme "$1") && (cd "$2" && bash -ec "$command")
}

# cases TABLE: each paragraph that the function TABLE prints, NUL-ended;
# case_field CASE NAME: each value of NAME in CASE's "NAME: value" lines.
cases() { "$1" | awk 'BEGIN { RS = ""; ORS = "\0" } { print }'; }
case_field() { sed -n "s/^$2: //p" <<<"$1"; }

# The documents' commands, the build's facts and what a folder holds, as
# the suite reads them too.
GRID_SOURCE_DIR=$CI_SOURCE
# shellcheck source=../tests/shared.bash
. "$CI_SOURCE/tests/shared.bash"

# install_missing PACKAGE...: the Debian PACKAGEs that are not installed,
# with one update of the lists.
install_missing() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f '${Status}\n' "$package" 2>/dev/null | grep -q ' installed$' ||
            missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    export DEBIAN_FRONTEND=noninteractive
    [ -n "${updated:-}" ] || apt-get update -q
    updated=1
    apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# [hide=FILE...] check NAME SECONDS FUNCTION [ARG...]: runs FUNCTION in the
# scratch folder, in a shell of its own and its log, where CI_ONLY matches
# NAME, and fails one still running after SECONDS. Every FILE in hide is
# /dev/null in a mount namespace of its own, as if it were not installed.
check() {
    local name=$1 limit=$2 log=$CI_SCRATCH/log status=0 began=$SECONDS namespace=()
    shift 2
    grep -qE -- "${CI_ONLY:-.}" <<<"$name" || return 0
    # A user who is not root runs without one, and hides nothing.
    ((EUID != 0)) && [ -z "${hide:-}" ] || namespace=(unshare --mount --propagation private)
    timeout --kill-after=10 "$limit" "${namespace[@]}" \
        bash -euo pipefail -c '. "$CI_DIR/lib.bash"
            for file in ${hide:-}; do mount --bind /dev/null "$(realpath "$file")"; done
            cd "$CI_SCRATCH" && "$@"' check "$@" >"$log" 2>&1 </dev/null || status=$?
    if ((status == 0)); then
        passed=$((passed + 1))
        printf 'ok      %s (%d s)\n' "$name" $((SECONDS - began))
        return
    fi
    failed=$((failed + 1))
    if ((status == 124 || status == 137)); then
        printf 'FAILED  %s: still running after %s s, stopped\n' "$name" "$limit"
    else
        printf 'FAILED  %s (%d s)\n' "$name" $((SECONDS - began))
    fi
    tail -n 60 "$log" | sed 's/^/        /'
}

# made NAME FUNCTION: FUNCTION, which makes NAME/ in the scratch folder,
# where no check has yet, so that a check that reads it runs alone too.
made() {
    [ -e "$CI_SCRATCH/$1.made" ] && return
    rm -rf "${CI_SCRATCH:?}/$1"
    (cd "$CI_SCRATCH" && "$2") && touch "$CI_SCRATCH/$1.made"
}

# The checks, a file for each kind.
# shellcheck source=builds.bash
. "$CI_DIR/builds.bash"
# shellcheck source=releases.bash
. "$CI_DIR/releases.bash"
# shellcheck source=remake.bash
. "$CI_DIR/remake.bash"
