# Loaded by the release's checks of its tarballs, after common.

# tarball_files TARBALL: the files it holds, without its folders, sorted.
tarball_files() {
    tar -tzf "$1" | grep -v '/$' | LC_ALL=C sort
}

# assert_members_reproducible TARBALL EXECUTABLE...: the members stand in
# order of their names, are owned by 0/0 and dated the release time, and
# have mode 0755 if they are folders or one of the EXECUTABLEs (named as in
# the tarball) and 0644 otherwise.
assert_members_reproducible() {
    local tarball=$1 executables=" ${*:2} " names="$BATS_TEST_TMPDIR/names" name mode
    tar -tzf "$tarball" >"$names"
    # Name order is each folder's entries in byte order, so a folder's
    # separator sorts before any other byte.
    tr / '\001' <"$names" | LC_ALL=C sort | tr '\001' / | diff "$names" - ||
        fail "the members of $tarball are not in order of their names"
    while IFS= read -r name; do
        case $name in
        */) mode=drwxr-xr-x ;;
        *) [[ $executables == *" $name "* ]] && mode=-rwxr-xr-x || mode=-rw-r--r-- ;;
        esac
        printf '%s 0/0 %s %s\n' "$mode" "$GRID_RELEASE_TIME" "$name"
    done <"$names" >"$BATS_TEST_TMPDIR/expected"
    TZ=UTC tar -tvzf "$tarball" --numeric-owner --full-time |
        awk '{ print $1, $2, $4, $5, $6 }' | diff "$BATS_TEST_TMPDIR/expected" - ||
        fail "the members of $tarball differ from the above in mode, owner or time"
}

# assert_gzip_header_bare TARBALL: its gzip header names no file (the FNAME
# flag, 0x08) and holds no time (MTIME, bytes 4 to 7, is zero).
assert_gzip_header_bare() {
    local header
    header=$(od -An -tx1 -N8 "$1" | tr -d ' \n')
    [[ $header == 1f8b08* ]] || fail "$1 is not gzip-compressed: $header"
    (((0x${header:6:2} & 0x08) == 0)) || fail "the gzip header of $1 names a file"
    [ "${header:8:8}" = 00000000 ] || fail "the gzip header of $1 holds a time: ${header:8:8}"
}
