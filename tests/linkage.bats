setup() {
    load common
}

@test "a static build has no program interpreter" {
    [ "$GRID_LINKED_STATIC" = 1 ] || skip "this build links grid dynamically"
    run readelf --program-headers --wide "$GRID"
    [ "$status" -eq 0 ]
    [[ "$output" == *"LOAD"* ]] || fail "readelf showed no program headers"
    [[ "$output" != *"INTERP"* ]] || fail "grid asks for a program interpreter"
}
