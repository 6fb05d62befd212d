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
    capture "${emulator[@]}" "$dest$1/$GRID_BINDIR/grid"
    assert_grid
    cmp "$GRID_MANPAGE" "$dest$1/$GRID_MANDIR/man1/grid.1" ||
        fail "the installed man page is not the built one"
    for doc in README.md NEWS LICENSE; do
        [ -s "$dest$1/$GRID_DOCDIR/$doc" ] || fail "no $doc under $dest$1/$GRID_DOCDIR"
    done
}

@test "the configured prefix, under DESTDIR" {
    install
    assert_installed_under "$GRID_PREFIX"
}

@test "a prefix given at install time, under DESTDIR" {
    install --prefix /opt/grid-test
    assert_installed_under /opt/grid-test
}

# As the README says to remove it: the files in the install's manifest,
# then the folder of its documents.
@test "removed by its manifest and its documents' folder, nothing of it is left" {
    install --prefix /opt/grid-test
    sed "s|^|$dest|" "$GRID_BUILD_DIR/install_manifest.txt" | xargs -d '\n' rm --
    rmdir "$dest/opt/grid-test/$GRID_DOCDIR"
    left=$(find "$dest" ! -type d)
    [ -z "$left" ] || fail "left behind: $left"
    [ ! -e "$dest/opt/grid-test/$GRID_DOCDIR" ] || fail "its documents' folder is left"
}
