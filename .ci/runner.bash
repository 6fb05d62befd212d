# The runner: how .ci/run installs what the checks need and runs each
# check; and CI's check of itself.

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
    # A mount namespace of its own, so that what it mounts ends with it; a
    # user who is not root runs without one, and hides nothing.
    local namespace=()
    ((EUID != 0)) && [ -z "${hide:-}" ] || namespace=(unshare --mount --propagation private)
    timeout --kill-after=10 "$limit" "${namespace[@]}" \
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

# CI itself: it cannot pass on nothing. A pattern that selects no check
# fails, naming it, and one that grep cannot read fails in one line; a
# check whose needed check failed is not run, and the run fails.
runner_itself() {
    local out status=0
    # A run of its own, in a scratch folder of its own.
    out=$(env -u CI_SCRATCH bash "$CI_DIR/run" 'C\+\+99' 2>&1) || status=$?
    ((status == 1)) || { echo "a pattern that selects nothing: exit status $status"; return 1; }
    grep -qxF "ci: no check's name matches 'C\+\+99'" <<<"$out" || { echo "$out"; return 1; }
    status=0
    out=$(env -u CI_SCRATCH bash "$CI_DIR/run" '(' 2>&1) || status=$?
    if ((status != 2)) || [ "$out" != "ci: '(' is not a pattern that grep -E reads" ]; then
        echo "a pattern grep cannot read: exit status $status, and: $out"; return 1
    fi
    # The checks' own runner, on two checks of its own, in a shell of its own.
    out=$(bash -euo pipefail -c '. "$CI_DIR/lib.bash"
        only="" passed=0 failed=0 not_run=0
        check "fails" 10 runner_fails
        needs=runner_fails check "needs the one that fails" 10 runner_writes "$PWD/written"
        echo "$passed $failed $not_run"')
    [ "$(tail -n 1 <<<"$out")" = "0 1 1" ] || { echo "$out"; return 1; }
    grep -qxF 'NOT RUN needs the one that fails: it needs "fails", which did not pass' <<<"$out" || { echo "$out"; return 1; }
    [ ! -e written ] || { echo "a check whose need failed was run"; return 1; }
}

runner_fails() { return 1; }
runner_writes() { touch "$1"; }
