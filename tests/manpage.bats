setup() {
    # shellcheck source=common.bash
    source "$BATS_TEST_DIRNAME/common.bash"
}

@test "the man page renders without warnings" {
    command -v mandoc >/dev/null || skip "mandoc is not installed"
    run mandoc -Tlint "$GRID_MANPAGE"
    [ "$status" -eq 0 ] || fail "$output"
    [ -z "$output" ] || fail "$output"
}

# The version has one source, cmake/manifest.cmake; these are the places
# that name it.
@test "the man page's header names the project's version" {
    header=$(grep -m 1 '^\.TH ' "$GRID_MANPAGE")
    [[ "$header" == *"\"grid $GRID_VERSION\""* ]] || fail "man page header: $header"
}

# The release date has one source too: NEWS, unless SOURCE_DATE_EPOCH was
# set when the build was configured.
@test "the man page is dated the release day" {
    if [ -n "$GRID_SOURCE_DATE_EPOCH" ]; then
        day=$(date -u -d "@$GRID_SOURCE_DATE_EPOCH" +%F)
    else
        day=$(head -n 1 "$GRID_SOURCE_DIR/NEWS" | sed -n 's/^grid [^ ]* (\(.*\))$/\1/p')
    fi
    header=$(grep -m 1 '^\.TH ' "$GRID_MANPAGE")
    [[ "$header" == ".TH GRID 1 $day "* ]] || fail "man page header: $header, release day: $day"
}

@test "NEWS begins with the project's version" {
    first=$(head -n 1 "$GRID_SOURCE_DIR/NEWS")
    [[ "$first" == "grid $GRID_VERSION "* ]] || fail "NEWS begins: $first"
}
