# Loaded by .ci/run and by the shell of every check: what the checks share,
# and the scenarios, each in a file beside this one named for what it
# checks. .ci/run puts four variables in the environment of every check,
# and all else is derived from them here:
#
#   CI_DIR      this folder
#   CI_SCRATCH  the scratch folder, which every check works in
#   CI_SOURCE   a clone of HEAD in it, which every other clone is made from
#   CI_COMMIT   HEAD's full hash, for the checks where git is hidden

CI_FIXTURE=$CI_SOURCE/tests/grid.expected
# chroot and runuser live in sbin, which not every caller's PATH holds.
PATH=$PATH:/usr/sbin:/sbin

# ends_with_grid FILE: FILE ends with the grid, the fixture's bytes.
ends_with_grid() {
    tail -c "$(wc -c <"$CI_FIXTURE")" "$1" | cmp - "$CI_FIXTURE"
}

# clone_head DIR: a clone of HEAD in DIR, which shares no file with another.
clone_head() {
    git clone -q --no-hardlinks "$CI_SOURCE" "$1"
}

# readme HEADING: the command that the README gives under HEADING.
readme() {
    awk -v heading="$1" -f "$CI_SOURCE/tests/readme.awk" "$CI_SOURCE/README.md"
}

# run_readme HEADING DIR: runs that command in DIR, as it stands.
run_readme() {
    local command
    command=$(readme "$1") && (cd "$2" && bash -ec "$command")
}

# fact NAME [PRESET]: what cmake/scripts/facts.cmake says of NAME.
fact() {
    cmake -DFACT="$1" -DPRESET="${2:-}" -P "$CI_SOURCE/cmake/scripts/facts.cmake"
}

# case_field CASE NAME: each value of NAME in CASE, a paragraph of
# "NAME: value" lines, a line each.
case_field() {
    sed -n "s/^$2: //p" <<<"$1"
}

# Used by .ci/run alone:

# install_missing WHAT PACKAGE...: for each pair, the Debian PACKAGE where
# WHAT, a program or the path of a file, is missing, or where WHAT is -,
# where PACKAGE is not installed; with one update of the lists.
install_missing() {
    local missing=()
    while (($#)); do
        if [ "$1" = - ]; then
            dpkg-query -W -f '${Status}\n' "$2" 2>/dev/null | grep -q ' installed$'
        elif [[ $1 == /* ]]; then
            [ -e "$1" ]
        else
            command -v "$1" >/dev/null
        fi || missing+=("$2")
        shift 2
    done
    ((${#missing[@]})) || return 0
    export DEBIAN_FRONTEND=noninteractive
    [ -n "${updated:-}" ] || apt-get update -q
    updated=1
    apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# [hide=FILE...] [needs=FUNCTION...] check NAME SECONDS FUNCTION [ARG...]:
# runs FUNCTION, from the files beside this one, in the scratch folder, in
# a shell of its own with its output kept in a log; one still running after
# SECONDS fails, named. It runs in a mount namespace of its own in which
# every FILE in hide is /dev/null, as if it were not installed. Each check
# in needs, named by its function, makes what this one reads: where the
# pattern left it out, it is run first, as the list gives it, and where it
# failed, this one is not run, and said not to be.
declare -A ran=() named=() left_hide=() left_needs=() left_name=() left_limit=()
check() {
    local name=$1 limit=$2 log=$CI_SCRATCH/log status=0 need began
    shift 2
    named[$1]=$name
    if [ -n "$only" ] && ! grep -qE -- "$only" <<<"$name"; then
        left_hide[$1]=${hide:-} left_needs[$1]=${needs:-} left_name[$1]=$name left_limit[$1]=$limit
        return 0
    fi
    for need in ${needs:-}; do
        [ -z "${ran[$need]:-}" ] || continue
        [ -n "${left_name[$need]:-}" ] || { echo "ci: no check before \"$name\" runs $need"; exit 1; }
        hide=${left_hide[$need]} needs=${left_needs[$need]} only='' \
            check "${left_name[$need]}" "${left_limit[$need]}" "$need"
    done
    for need in ${needs:-}; do
        if [ "${ran[$need]}" != passed ]; then
            not_run=$((not_run + 1))
            ran[$1]=not-run
            printf 'NOT RUN %s: it needs "%s", which did not pass\n' "$name" "${named[$need]}"
            return
        fi
    done
    ran[$1]=failed
    began=$SECONDS
    timeout --kill-after=10 "$limit" unshare --mount --propagation private \
        bash -euo pipefail -c '. "$CI_DIR/lib.bash"
            for file in ${hide:-}; do mount --bind /dev/null "$(realpath "$file")"; done
            cd "$CI_SCRATCH" && "$@"' check "$@" >"$log" 2>&1 </dev/null || status=$?
    if ((status == 0)); then
        passed=$((passed + 1))
        ran[$1]=passed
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

# The checks, a file for each kind.
# shellcheck source=runner.bash
. "$CI_DIR/runner.bash"
# shellcheck source=lint.bash
. "$CI_DIR/lint.bash"
# shellcheck source=builds.bash
. "$CI_DIR/builds.bash"
# shellcheck source=reproduced.bash
. "$CI_DIR/reproduced.bash"
# shellcheck source=setups.bash
. "$CI_DIR/setups.bash"
# shellcheck source=remake.bash
. "$CI_DIR/remake.bash"
