setup() {
    # shellcheck source=common.bash
    source "$BATS_TEST_DIRNAME/common.bash"
}

@test "a static build has no program interpreter" {
    [ "$GRID_LINKED_STATIC" = 1 ] || skip "this build links grid dynamically"
    program_headers "$GRID"
    [[ "$output" != *"INTERP"* ]] || fail "grid asks for a program interpreter"
}

@test "a build that fell back to a dynamic link has one" {
    [ "$GRID_LINKED_STATIC" = 0 ] || skip "this build links grid statically"
    program_headers "$GRID"
    [[ "$output" == *"INTERP"* ]] || fail "grid has no program interpreter"
}
