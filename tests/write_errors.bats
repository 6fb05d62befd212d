# A write that fails is reported, once, and the exit status says so.

setup() {
    # shellcheck source=common.bash
    source "$BATS_TEST_DIRNAME/common.bash"
}

assert_write_error() {
    assert_status 1
    printf 'grid: write error: %s\n' "$1" | cmp -s - "$err" ||
        fail "standard error was: $(cat "$err")"
}

# Opens descriptor $reader_gone on a pipe that has no reader, so grid's very
# first write breaks it. A FIFO opened for reading and writing lets the
# write end open without waiting; closing it leaves the pipe with no reader,
# and no process is involved to be slow under load.
open_broken_pipe() {
    local fifo="$BATS_TEST_TMPDIR/fifo" both
    mkfifo "$fifo"
    exec {both}<>"$fifo"
    exec {reader_gone}>"$fifo"
    exec {both}>&-
}

@test "a full device" {
    capture_stderr "${grid[@]}" >/dev/full
    assert_write_error "No space left on device"
}

@test "standard output closed" {
    capture_stderr "${grid[@]}" >&-
    assert_write_error "Bad file descriptor"
}

@test "a broken pipe with SIGPIPE ignored" {
    open_broken_pipe
    capture_stderr env --ignore-signal=PIPE "${grid[@]}" >&"$reader_gone"
    assert_write_error "Broken pipe"
}

@test "a broken pipe ends grid by SIGPIPE, as for any filter" {
    open_broken_pipe
    capture_stderr env --default-signal=PIPE "${grid[@]}" >&"$reader_gone"
    assert_status $((128 + 13))
    assert_no_stderr
}
