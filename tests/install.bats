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

assert_installed_under() {
    capture "${emulator[@]}" "$dest$1/$GRID_BINDIR/grid"
    assert_grid
    cmp "$GRID_MANPAGE" "$dest$1/$GRID_MANDIR/man1/grid.1" ||
        fail "the installed man page is not the built one"
    for doc in "${DOCUMENTS[@]}"; do
        [ -s "$dest$1/$GRID_DOCDIR/$doc" ] || fail "no $doc under $dest$1/$GRID_DOCDIR"
    done
}

@test "a prefix given at install time, under DESTDIR" {
    install --prefix /opt/grid-test
    assert_installed_under /opt/grid-test
}

@test "installed and removed as the README says, beside other programs, the prefix is left as it was" {
    assert_installs_and_removes "From the build" "$BATS_TEST_TMPDIR/prefix"
}

@test "staged as the README says, under the prefix in the stage" {
    command=$(as_written "Into a stage" /usr/local)
    (cd "$BATS_TEST_TMPDIR" && bash -ec "$command") >/dev/null
    dest=$BATS_TEST_TMPDIR/stage
    assert_installed_under /usr/local
}
