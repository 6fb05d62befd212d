setup() {
    # shellcheck source=common.bash
    source "$BATS_TEST_DIRNAME/common.bash"
}

@test "grid has a program interpreter exactly where the build linked it dynamically" {
    program_headers "$GRID"
    if [ "$GRID_LINKED_STATIC" = 1 ]; then
        [[ "$output" != *"INTERP"* ]] || fail "a static grid asks for a program interpreter"
    else
        [[ "$output" == *"INTERP"* ]] || fail "a dynamic build of grid has no program interpreter"
    fi
}
