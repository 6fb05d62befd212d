# A write that fails is reported, once, and the exit status says so.

setup() {
    load common
}

assert_write_error() {
    assert_status 1
    printf 'grid: write error: %s\n' "$1" | cmp -s - "$err" ||
        fail "standard error was: $(cat "$err")"
}

# Opens descriptor $reader_gone on a pipe whose reader has already exited, so
# grid's very first write breaks it, with no race against the reader.
open_broken_pipe() {
    exec {reader_gone}> >(:)
    wait $!
}

@test "a full device" {
    capture_stderr "$GRID" >/dev/full
    assert_write_error "No space left on device"
}

@test "standard output closed" {
    capture_stderr "$GRID" >&-
    assert_write_error "Bad file descriptor"
}

@test "a broken pipe with SIGPIPE ignored" {
    open_broken_pipe
    capture_stderr env --ignore-signal=PIPE "$GRID" >&"$reader_gone"
    assert_write_error "Broken pipe"
}

@test "a broken pipe ends grid by SIGPIPE, as for any filter" {
    open_broken_pipe
    capture_stderr env --default-signal=PIPE "$GRID" >&"$reader_gone"
    assert_status $((128 + 13))
    assert_no_stderr
}
