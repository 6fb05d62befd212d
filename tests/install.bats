setup() {
    # shellcheck source=common.bash
    source "$BATS_TEST_DIRNAME/common.bash"
    dest="$BATS_TEST_TMPDIR/dest"
}

# install [cmake --install options]: stages the build's install into $dest.
install() {
    DESTDIR="$dest" "$CMAKE_COMMAND" --install "$GRID_BUILD_DIR" \
        --config "$GRID_CONFIG" "$@" >/dev/null
}

@test "a prefix given at install time, under DESTDIR" {
    install --prefix /opt/grid-test
    assert_installed "$dest/opt/grid-test"
}

@test "installed and removed as the README says, beside other programs, which are left" {
    assert_installs_and_removes "From the build" "$BATS_TEST_TMPDIR/prefix"
}

@test "staged as the README says, under the prefix in the stage" {
    command=$(as_written "Into a stage" /usr/local)
    (cd "$BATS_TEST_TMPDIR" && bash -ec "$command") >/dev/null
    assert_installed "$BATS_TEST_TMPDIR/stage/usr/local"
}
