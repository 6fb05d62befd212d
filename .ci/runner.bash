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
