setup() {
    load common
}

@test "the man page renders without warnings" {
    command -v mandoc >/dev/null || skip "mandoc is not installed"
    run mandoc -Tlint "$GRID_MANPAGE"
    [ "$status" -eq 0 ] || fail "$output"
    [ -z "$output" ] || fail "$output"
}
