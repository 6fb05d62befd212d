setup() {
    # shellcheck source=common.bash
    source "$BATS_TEST_DIRNAME/common.bash"
}

@test "prints the grid, exits 0 and writes nothing to standard error" {
    capture "${grid[@]}"
    assert_grid
}

# Guards the fixture itself against an edit that slips past review.
@test "the fixture is the grid as derived from its rules" {
    derived="$BATS_TEST_TMPDIR/derived"
    for x in $(seq 1 100); do
        printf '%-4s' "$x" | tr ' ' .
        if [ $((x % 10)) -eq 0 ]; then printf '\n'; fi
    done >"$derived"
    cmp "$derived" "$FIXTURE"
    [ "$(wc -c <"$FIXTURE")" -eq 410 ]
}
