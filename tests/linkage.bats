setup() {
    load common
}

# grid's program headers; a static executable has no program interpreter.
program_headers() {
    run readelf --program-headers --wide "$GRID"
    [ "$status" -eq 0 ] || fail "$output"
    [[ "$output" == *"LOAD"* ]] || fail "readelf showed no program headers"
}

@test "a static build has no program interpreter" {
    [ "$GRID_LINKED_STATIC" = 1 ] || skip "this build links grid dynamically"
    program_headers
    [[ "$output" != *"INTERP"* ]] || fail "grid asks for a program interpreter"
}

@test "a build that fell back to a dynamic link has one" {
    [ "$GRID_LINKED_STATIC" = 0 ] || skip "this build links grid statically"
    program_headers
    [[ "$output" == *"INTERP"* ]] || fail "grid has no program interpreter"
}
