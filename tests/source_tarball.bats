# The release's checks of the source tarball.

setup() {
    # shellcheck source=common.bash
    source "$BATS_TEST_DIRNAME/common.bash"
    # shellcheck source=tarball.bash
    source "$BATS_TEST_DIRNAME/tarball.bash"
    top=$GRID_SOURCE_PACKAGE
    tarball="$GRID_DIST_DIR/$top.tar.gz"
}

@test "holds exactly the tracked files and the record of their commit, under one folder of its name" {
    read_tracked "$GRID_SOURCE_DIR" "$top"
    assert_files "$tarball" "${tracked[@]}"
}

@test "records the commit that it was made from, in full, where its source knows one" {
    if [ -e "$GRID_SOURCE_DIR/.git" ]; then
        commit=$(git -C "$GRID_SOURCE_DIR" rev-parse HEAD)
    elif [ -e "$GRID_SOURCE_DIR/$COMMIT_RECORD" ]; then
        commit=$(cat "$GRID_SOURCE_DIR/$COMMIT_RECORD")
    else
        ! tar -tzf "$tarball" "$top/$COMMIT_RECORD" >/dev/null 2>&1 || fail "it records a commit its source knows not"
        return
    fi
    pattern=$("$CMAKE_COMMAND" -DFACT=commit-pattern -P "$GRID_SOURCE_DIR/cmake/scripts/facts.cmake")
    [[ $commit =~ $pattern ]] || fail "the source's commit is not a full hash: $commit"
    recorded=$(tar -xzOf "$tarball" "$top/$COMMIT_RECORD")
    [ "$recorded" = "$commit" ] || fail "the tarball records $recorded, not $commit"
}

@test "its members are in name order, owned by 0/0, dated the release, with modes 0755 and 0644" {
    read_tracked "$GRID_SOURCE_DIR" "$top"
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
    # As a user's shell runs them: without bats' own folder, which bats puts
    # first in PATH and whose bats a configure would otherwise find.
    PATH=${PATH//"$BATS_LIBEXEC:"/}
    build=$(awk -v heading="Build and run" -f "$BATS_TEST_DIRNAME/readme.awk" README.md)
    test=$(awk -v heading=Test -f "$BATS_TEST_DIRNAME/readme.awk" README.md)
    bash -ec "$build" >"$out"
    tail -c 410 "$out" | cmp - "$FIXTURE"
    bash -ec "$test"
}
