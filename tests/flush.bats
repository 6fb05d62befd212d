# grid flushes once per row: exactly ten writes reach descriptor 1, each one
# whole 41-byte row, whatever standard output is.

setup() {
    # shellcheck source=common.bash
    source "$BATS_TEST_DIRNAME/common.bash"
    log="$BATS_TEST_TMPDIR/strace.log"
}

# Every write-family call on descriptor 1 that strace saw.
writes_to_stdout() {
    grep -E '^(p?writev?2?|pwrite64)\(1,' "$log" || true
}

assert_one_write_per_row() {
    expected="$BATS_TEST_TMPDIR/expected-writes"
    while IFS= read -r row; do
        printf 'write(1, "%s\\n", 41) = 41\n' "$row"
    done <"$FIXTURE" >"$expected"
    writes_to_stdout | diff "$expected" - ||
        fail "the writes to standard output were not one per row"
}

# LeakSanitizer cannot run under a tracer; the sanitizer build keeps the
# rest of its checks here and its leak check in the other suites.
traced() {
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        strace -qq -o "$log" -s 64 -e signal=none \
        -e trace=write,writev,pwrite64,pwritev,pwritev2 "$@"
}

@test "to a file" {
    capture traced "${grid[@]}"
    assert_grid
    assert_one_write_per_row
}

@test "to a pipe" {
    traced "${grid[@]}" 2>"$err" | cat >"$out"
    status=${PIPESTATUS[0]}
    assert_grid
    assert_one_write_per_row
}

@test "to a terminal" {
    # script(1) runs grid on a pseudo-terminal, standard input included,
    # which turns each newline into a carriage return and a newline on the
    # way out. It starts the command with $SHELL, which must be bash to see
    # the exported function.
    export -f traced
    export log
    SHELL=$BASH capture script -qec "test -t 0 && test -t 1 && traced ${grid[*]@Q}" /dev/null \
        </dev/null
    tr -d '\r' <"$out" >"$out.raw" && mv "$out.raw" "$out"
    assert_grid
    assert_one_write_per_row
}
