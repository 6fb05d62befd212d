# The release's checks of the source tarball.

setup() {
    load common
    load tarball
    top=$GRID_SOURCE_PACKAGE
    tarball="$GRID_DIST_DIR/$top.tar.gz"
}

# The tracked files of the source tree, sorted, each after "x " if it is
# executable and "- " if not. Where there is no git work tree, the tree is
# an unpacked tarball and all but its build trees was tracked.
tracked_files() {
    local src=$GRID_SOURCE_DIR
    if [ -e "$src/.git" ]; then
        git -c safe.directory="$(realpath "$src")" -C "$src" ls-files --stage |
            awk '{ mode = $1; sub(/^[^\t]*\t/, ""); print (mode == "100755" ? "x " : "- ") $0 }'
    else
        find "$src" \( -path "$src/build" -o -path "$GRID_BUILD_DIR" \) -prune -o -type f \
            \( -perm -u+x -printf 'x %P\n' -o -printf '- %P\n' \)
    fi | LC_ALL=C sort -k 2
}

@test "holds exactly the tracked files, under one folder of its name" {
    tracked_files | cut -c 3- | sed "s|^|$top/|" | diff - <(tarball_files "$tarball")
}

@test "its members are in name order, owned by 0/0, dated the release, with modes 0755 and 0644" {
    mapfile -t executables < <(tracked_files | sed -n "s|^x |$top/|p")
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
