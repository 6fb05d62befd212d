# The release's checks of a binary tarball.

setup() {
    # shellcheck source=common.bash
    source "$BATS_TEST_DIRNAME/common.bash"
    # shellcheck source=tarball.bash
    source "$BATS_TEST_DIRNAME/tarball.bash"
    top=$GRID_BINARY_PACKAGE
    tarball="$GRID_DIST_DIR/$top.tar.gz"
}

# The tarball's grid, unpacked into $BATS_TEST_TMPDIR.
unpack_grid() {
    tar -xzf "$tarball" -C "$BATS_TEST_TMPDIR" "$top/bin/grid"
    packed="$BATS_TEST_TMPDIR/$top/bin/grid"
}

@test "holds grid, its man page and its documents under one folder" {
    assert_files "$tarball" "$top"/{bin/grid,share/man/man1/grid.1} "${DOCUMENTS[@]/#/$top/share/doc/grid/}"
}

@test "installed and removed as the README says, beside other programs, the prefix is left as it was" {
    [ "$top" = "${top%-Linux-*}-Linux-$(uname -m)" ] || skip "uname -m names another tarball here"
    download=$BATS_TEST_TMPDIR/download
    mkdir "$download"
    cp "$tarball" "$download/"
    (cd "$download" && sha256sum "$top.tar.gz" >SHA256SUMS)
    assert_installs_and_removes "From a release tarball" "$BATS_TEST_TMPDIR/prefix" "$download"
}

@test "its members are in name order, owned by 0/0, dated the release, with modes 0755 and 0644" {
    assert_members_reproducible "$tarball" "$top/bin/grid"
}

@test "its gzip header holds no file name and no time" {
    assert_gzip_header_bare "$tarball"
}

# The machine that the tarball's name gives, as the build's table says its
# ELF header reads: class, byte order and e_machine.
@test "its grid is a binary of the machine that its name gives" {
    [ -n "$GRID_ELF" ] || skip "the table of architectures has no ELF header for ${top##*-Linux-}"
    unpack_grid
    header=$(od -An -tu1 -N20 "$packed")
    read -r -a header <<<"${header//$'\n'/ }"
    [ "${header[*]:0:4}" = "127 69 76 70" ] || fail "grid is no ELF binary: ${header[*]}"
    class=$((header[4] == 2 ? 64 : 32)) order=LSB machine=$((header[18] + 256 * header[19]))
    ((header[5] == 1)) || order=MSB machine=$((256 * header[18] + header[19]))
    [ "$class-$order-$machine" = "$GRID_ELF" ] ||
        fail "the grid of $top is an ELF of class, byte order and machine $class-$order-$machine, not $GRID_ELF"
}

@test "its grid has no program interpreter and needs no shared library" {
    unpack_grid
    program_headers "$packed"
    [[ "$output" != *"INTERP"* ]] || fail "grid asks for a program interpreter"
    [[ "$output" != *"(NEEDED)"* ]] || fail "grid needs shared libraries"
}

@test "its grid prints the grid in a root that holds nothing else" {
    unpack_grid
    root="$BATS_TEST_TMPDIR/root"
    mkdir "$root"
    cp "$packed" "$root/grid"
    command=(/grid)
    # A foreign grid runs under the static emulator, which needs nothing either.
    if [ -n "$GRID_STATIC_EMULATOR" ]; then
        cp "$GRID_STATIC_EMULATOR" "$root/"
        command=("/${GRID_STATIC_EMULATOR##*/}" /grid)
    fi
    # A user namespace gives chroot its privilege whoever releases; under
    # fakeroot too, whose preloaded library would have unshare map the uid
    # that it fakes.
    capture env -u LD_PRELOAD "$GRID_UNSHARE" --map-root-user "$GRID_CHROOT" "$root" "${command[@]}"
    assert_grid
}
