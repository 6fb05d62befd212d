# The release's checks of the source tarball.

setup() {
    load common
    load tarball
    top=$GRID_SOURCE_PACKAGE
    tarball="$GRID_DIST_DIR/$top.tar.gz"
}

# The tracked files of the source tree, named as in the tarball: all of them
# in tracked, and those recorded as executable in executables too. Where
# there is no git work tree, the tree is an unpacked tarball and all but its
# build trees was tracked.
read_tracked() {
    local src=$GRID_SOURCE_DIR entry
    tracked=() executables=()
    if [ -e "$src/.git" ]; then
        git -c safe.directory="$(realpath "$src")" -C "$src" ls-files -z --stage |
            while IFS= read -r -d '' entry; do
                # "<mode> <object> <stage>\t<name>"
                [[ $entry == 100755* ]] && printf 'x' || printf -- '-'
                printf '%s\0' "${entry#*$'\t'}"
            done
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

@test "holds exactly the tracked files, under one folder of its name" {
    read_tracked
    assert_files "$tarball" "${tracked[@]}"
}

@test "its members are in name order, owned by 0/0, dated the release, with modes 0755 and 0644" {
    read_tracked
    assert_members_reproducible "$tarball" "${executables[@]}"
}

@test "its gzip header holds no file name and no time" {
    assert_gzip_header_bare "$tarball"
}

@test "unpacked where no repository is, its README's commands build grid and pass the suite" {
    tar -xzf "$tarball" -C "$BATS_TEST_TMPDIR"
    cd "$BATS_TEST_TMPDIR/$top"
    if command -v git >/dev/null && git rev-parse --git-dir >/dev/null 2>&1; then
        fail "$PWD is inside a git repository; set TMPDIR to a folder outside one"
    fi
    readme() { awk -v heading="$1" -f "$BATS_TEST_DIRNAME/readme.awk" README.md; }
    bash -ec "$(readme "Build and run")" >"$out"
    tail -c 410 "$out" | cmp - "$FIXTURE"
    bash -ec "$(readme Test)"
}
