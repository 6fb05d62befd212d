# Loaded by the release's checks of its tarballs, after common. Names are
# kept as they are, whatever bytes they hold, a newline among them.

# read_members TARBALL: its members in the tarball's order, each one's name
# in names and its mode, owner and time (UTC) in details.
read_members() {
    local tarball=$1 mode owner day time rest
    names=() details=()
    # Each name comes quoted for the shell, so a newline in it ends no line.
    while read -r mode owner _ day time rest; do
        eval "set -- $rest"
        names+=("$1")
        details+=("$mode $owner $day $time")
    done < <(LC_ALL=C TZ=UTC tar -tvzf "$tarball" --numeric-owner --full-time \
        --quoting-style=shell-escape-always)
}

# quoted NAME...: the NAMEs in byte order, each quoted on a line of its own.
quoted() {
    (($#)) || return 0
    printf '%s\0' "$@" | LC_ALL=C sort -z | while IFS= read -r -d '' name; do
        printf '%q\n' "$name"
    done
}

# assert_files TARBALL NAME...: the members of TARBALL that are not folders
# are exactly the NAMEs.
assert_files() {
    local tarball=$1 name files=()
    read_members "$tarball"
    for name in "${names[@]}"; do
        [[ $name == */ ]] || files+=("$name")
    done
    diff <(quoted "${@:2}") <(quoted "${files[@]}") ||
        fail "the files of $tarball differ from those expected, as above"
}

# assert_members_reproducible TARBALL EXECUTABLE...: the members stand in
# order of their names, are owned by 0/0 and dated the release time, and
# have mode 0755 if they are folders or one of the EXECUTABLEs (named as in
# the tarball) and 0644 otherwise.
assert_members_reproducible() {
    local tarball=$1 name mode i
    local -A executable=()
    for name in "${@:2}"; do
        executable[$name]=1
    done
    read_members "$tarball"
    # Name order is each folder's entries in byte order, so a folder's
    # separator sorts before any other byte.
    printf '%s\0' "${names[@]}" | tr / '\001' | LC_ALL=C sort -z | tr '\001' / |
        cmp -s - <(printf '%s\0' "${names[@]}") ||
        fail "the members of $tarball are not in order of their names:" "$(quoted "${names[@]}")"
    for i in "${!names[@]}"; do
        name=${names[i]}
        case $name in
        */) mode=drwxr-xr-x ;;
        *) [ -n "${executable[$name]:-}" ] && mode=-rwxr-xr-x || mode=-rw-r--r-- ;;
        esac
        [ "${details[i]}" = "$mode 0/0 $GRID_RELEASE_TIME" ] ||
            fail "in $tarball, $(printf %q "$name") is ${details[i]}, not $mode 0/0 $GRID_RELEASE_TIME"
    done
}

# The record of the commit that the packing adds to the source.
COMMIT_RECORD=$("$CMAKE_COMMAND" -DFACT=commit-record -P "$GRID_SOURCE_DIR/cmake/scripts/facts.cmake")

# read_tracked SOURCE TOP: the files that the source tarball of the tree
# SOURCE holds, named as in a tarball whose folder is TOP: all of them in
# tracked, and those recorded as executable in executables too. In a git
# work tree they are the tracked files and the record of their commit;
# where there is none, the tree is an unpacked tarball and all but its
# build trees was packed.
read_tracked() {
    local src=$1 top=$2 entry
    tracked=() executables=()
    if [ -e "$src/.git" ]; then
        git -C "$src" ls-files -z --stage |
            while IFS= read -r -d '' entry; do
                # "<mode> <object> <stage>\t<name>"
                [[ $entry == 100755* ]] && printf 'x' || printf -- '-'
                printf '%s\0' "${entry#*$'\t'}"
            done
        printf -- '-%s\0' "$COMMIT_RECORD"
    else
        find "$src" \( -path "$src/build" -o -path "$GRID_BUILD_DIR" \) -prune -o ! -type d \
            \( -perm -u+x -printf 'x%P\0' -o -printf '-%P\0' \)
    fi >"$BATS_TEST_TMPDIR/tracked"
    while IFS= read -r -d '' entry; do
        tracked+=("$top/${entry:1}")
        [[ $entry == x* ]] && executables+=("$top/${entry:1}")
    done <"$BATS_TEST_TMPDIR/tracked"
    ((${#tracked[@]})) || fail "no tracked files found in $src"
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
