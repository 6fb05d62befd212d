# What a release tree made: its binary tarball, and in the native tree the
# source tarball. Names are kept as they are, whatever bytes they hold.

setup() {
    # shellcheck source=common.bash
    source "$BATS_TEST_DIRNAME/common.bash"
    binary=$GRID_BINARY_PACKAGE
    tops=("$binary")
    [ -z "$GRID_SOURCE_PACKAGE" ] || tops+=("$GRID_SOURCE_PACKAGE")
}

# read_members TARBALL: its members in the tarball's order, each one's name
# in names and its mode, owner and time (UTC) in details.
read_members() {
    local mode owner day time rest
    names=() details=()
    # Each name comes quoted for the shell, so a newline in it ends no line.
    while read -r mode owner _ day time rest; do
        eval "set -- $rest"
        names+=("$1")
        details+=("$mode $owner $day $time")
    done < <(TZ=UTC tar -tvzf "$1" --numeric-owner --full-time --quoting-style=shell-escape-always)
}

# expected TOP: the files of the tarball TOP, each "x NAME" where it is
# executable and "- NAME" where not, a line each in byte order: grid, its
# man page and documents, or the tree's source, as the release copied it.
expected() {
    if [ "$1" = "$GRID_SOURCE_PACKAGE" ]; then
        (cd "$GRID_SOURCE_DIR" && find . ! -type d -perm -u+x -printf "x $1/%P\0" -o \
            ! -type d -printf "- $1/%P\0")
    else
        printf '%s\0' "x $1/bin/grid" "- $1/share/man/man1/grid.1" \
            "${DOCUMENTS[@]/#/- $1/share/doc/grid/}"
    fi | sort -z | tr '\0' '\n'
}

# packed TOP: the tarball TOP holds its expected files alone, under one
# folder of its name, in order of their names, owned by 0/0, dated the
# release, with modes 0755 and 0644.
packed() {
    local i name mode files=()
    read_members "$GRID_DIST_DIR/$1.tar.gz"
    # Each folder's entries in byte order: its separator sorts first.
    printf '%s\0' "${names[@]}" | tr / '\001' | sort -z | tr '\001' / |
        cmp -s - <(printf '%s\0' "${names[@]}") || fail "the members of $1 are not in name order"
    for i in "${!names[@]}"; do
        name=${names[i]} mode=${details[i]% 0/0 $GRID_RELEASE_TIME}
        case $mode in
        drwxr-xr-x) [[ $name == "$1/" || $name == "$1"/*/ ]] ;;
        -rwxr-xr-x) files+=("x $name") ;;
        -rw-r--r--) files+=("- $name") ;;
        *) false ;;
        esac || fail "in $1, $(printf %q "$name") is ${details[i]}, not as expected"
    done
    diff <(expected "$1") <(printf '%s\0' "${files[@]}" | sort -z | tr '\0' '\n') ||
        fail "the files of $1, each marked x where executable, are not those expected, as above"
}

# bare TOP: the gzip header of the tarball TOP holds no name (the flag
# FNAME, 0x08) and no time (MTIME, bytes 4 to 7).
bare() {
    local header
    header=$(od -An -tx1 -N8 "$GRID_DIST_DIR/$1.tar.gz" | tr -d ' \n')
    [[ $header == 1f8b08* ]] || fail "$1 is not gzip-compressed: $header"
    (((0x${header:6:2} & 0x08) == 0)) || fail "the gzip header of $1 names a file"
    [ "${header:8:8}" = 00000000 ] || fail "the gzip header of $1 holds a time: ${header:8:8}"
}

@test "each holds its files alone, in order, owned by 0/0, dated the release, 0755 or 0644" {
    for top in "${tops[@]}"; do row "$top" packed "$top"; done
    rows_passed
}

@test "each one's gzip header holds no file name and no time" {
    for top in "${tops[@]}"; do row "$top" bare "$top"; done
    rows_passed
}

@test "the source, unpacked where no repository is, builds and tests grid by its README" {
    [ -n "$GRID_SOURCE_PACKAGE" ] || skip "a cross tree packs no source"
    tar -xzf "$GRID_DIST_DIR/$GRID_SOURCE_PACKAGE.tar.gz" -C "$BATS_TEST_TMPDIR"
    cd "$BATS_TEST_TMPDIR/$GRID_SOURCE_PACKAGE"
    # As a user's shell runs them: without bats' own folder first in PATH.
    PATH=${PATH//"$BATS_LIBEXEC:"/}
    build=$(readme "Build and run" README.md) test=$(readme Test README.md)
    bash -ec "$build" >"$out"
    tail -c 410 "$out" | cmp - "$FIXTURE"
    bash -ec "$test"
}

# The tarball's grid, unpacked into $BATS_TEST_TMPDIR.
unpack_grid() {
    tar -xzf "$GRID_DIST_DIR/$binary.tar.gz" -C "$BATS_TEST_TMPDIR" "$binary/bin/grid"
    packed="$BATS_TEST_TMPDIR/$binary/bin/grid"
}

@test "the binary installed and removed as the README says leaves other programs as they were" {
    [ "$binary" = "${binary%-Linux-*}-Linux-$(uname -m)" ] || skip "this machine is another's"
    download=$BATS_TEST_TMPDIR/download
    mkdir "$download"
    cp "$GRID_DIST_DIR/$binary.tar.gz" "$download/"
    (cd "$download" && sha256sum "$binary.tar.gz" >SHA256SUMS)
    assert_installs_and_removes "From a release tarball" "$BATS_TEST_TMPDIR/prefix" "$download"
}

# The machine that the tarball's name gives, as the build's table says its
# ELF header reads: class, byte order and e_machine.
@test "the binary's grid is one of the machine that its name gives" {
    [ -n "$GRID_ELF" ] || skip "the table of architectures has no ELF header for this machine"
    unpack_grid
    header=$(od -An -tu1 -N20 "$packed")
    read -r -a header <<<"${header//$'\n'/ }"
    [ "${header[*]:0:4}" = "127 69 76 70" ] || fail "grid is no ELF binary: ${header[*]}"
    class=$((header[4] == 2 ? 64 : 32)) order=LSB machine=$((header[18] + 256 * header[19]))
    ((header[5] == 1)) || order=MSB machine=$((256 * header[18] + header[19]))
    [ "$class-$order-$machine" = "$GRID_ELF" ] ||
        fail "$binary's grid has the class, byte order and machine $class-$order-$machine"
}

@test "the binary's grid has no program interpreter and needs no shared library" {
    unpack_grid
    program_headers "$packed"
    [[ "$output" != *"INTERP"* ]] || fail "grid asks for a program interpreter"
    [[ "$output" != *"(NEEDED)"* ]] || fail "grid needs shared libraries"
}

@test "the binary's grid prints the grid in a root that holds nothing else" {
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
    # A user namespace gives chroot its privilege whoever releases.
    capture "$GRID_UNSHARE" --map-root-user "$GRID_CHROOT" "$root" "${command[@]}"
    assert_grid
}
