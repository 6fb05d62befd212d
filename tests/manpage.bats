setup() {
    load common
}

@test "the man page renders without warnings" {
    command -v mandoc >/dev/null || skip "mandoc is not installed"
    run mandoc -Tlint "$GRID_MANPAGE"
    [ "$status" -eq 0 ] || fail "$output"
    [ -z "$output" ] || fail "$output"
}

# The version has one source, project(); these are the places that name it.
@test "the man page's header names the project's version" {
    header=$(grep -m 1 '^\.TH ' "$GRID_MANPAGE")
    [[ "$header" == *"\"grid $GRID_VERSION\""* ]] || fail "man page header: $header"
}

@test "NEWS begins with the project's version" {
    first=$(head -n 1 "$GRID_NEWS")
    [[ "$first" == "grid $GRID_VERSION "* ]] || fail "NEWS begins: $first"
}
