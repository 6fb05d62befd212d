# Loaded by every suite. grid's output is compared byte for byte, so runs are
# captured into files: bats' own `run` drops trailing newlines and mixes the
# two streams.

: "${GRID:?GRID must name the grid executable under test}"
FIXTURE="$BATS_TEST_DIRNAME/grid.expected"
# What runs grid: in a cross build, the emulator and then grid. The emulator
# is a dynamically linked host program, so what the caller preloads would run
# inside it, not in grid, and could take a descriptor that a case closed.
read -r -a emulator <<<"${GRID_EMULATOR:-}"
((${#emulator[@]} == 0)) || emulator=(env -u LD_PRELOAD "${emulator[@]}")
grid=("${emulator[@]}" "$GRID")
out="$BATS_TEST_TMPDIR/stdout"
err="$BATS_TEST_TMPDIR/stderr"

fail() {
    printf '%s\n' "$*" >&2
    return 1
}

# Runs the command with both streams captured; redirections given with the
# call (stdin closed, say) reach the command.
capture() {
    status=0
    "$@" >"$out" 2>"$err" || status=$?
}

# As capture, but standard output stays whatever the caller made it.
capture_stderr() {
    status=0
    "$@" 2>"$err" || status=$?
}

# program_headers FILE: readelf's program headers and dynamic section of the
# executable FILE in $output; a static one has no INTERP and no NEEDED.
program_headers() {
    run readelf --program-headers --dynamic --wide "$1"
    [ "$status" -eq 0 ] || fail "$output"
    [[ "$output" == *"LOAD"* ]] || fail "readelf showed no program headers"
}

assert_status() {
    [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"
}

assert_no_stderr() {
    [ ! -s "$err" ] || fail "unexpected standard error: $(cat "$err")"
}

# The captured run printed exactly the grid, succeeded and said nothing else.
assert_grid() {
    assert_status 0
    cmp -s "$FIXTURE" "$out" ||
        fail "standard output is not the grid:" "$(diff "$FIXTURE" "$out" | head -n 20)"
    assert_no_stderr
}
