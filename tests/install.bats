setup() {
    load common
}

@test "installs grid and its man page under DESTDIR and the prefix" {
    dest="$BATS_TEST_TMPDIR/dest"
    prefix=/opt/grid-test
    DESTDIR="$dest" "$CMAKE_COMMAND" --install "$GRID_BUILD_DIR" \
        --config "$GRID_CONFIG" --prefix "$prefix" >/dev/null
    capture "$dest$prefix/$GRID_BINDIR/grid"
    assert_grid
    [ -s "$dest$prefix/$GRID_MANDIR/man1/grid.1" ]
    [ ! -e "$prefix" ] || fail "installed outside DESTDIR"
}
