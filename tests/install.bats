setup() {
    load common
    dest="$BATS_TEST_TMPDIR/dest"
}

# install [cmake --install options]: stages the build's install into $dest.
install() {
    DESTDIR="$dest" "$CMAKE_COMMAND" --install "$GRID_BUILD_DIR" \
        --config "$GRID_CONFIG" "$@" >/dev/null
}

assert_installed_under() {
    capture "$dest$1/$GRID_BINDIR/grid"
    assert_grid
    [ -s "$dest$1/$GRID_MANDIR/man1/grid.1" ] || fail "no man page under $dest$1"
}

@test "the configured prefix, under DESTDIR" {
    install
    assert_installed_under "$GRID_PREFIX"
}

@test "a prefix given at install time, under DESTDIR" {
    install --prefix /opt/grid-test
    assert_installed_under /opt/grid-test
}
