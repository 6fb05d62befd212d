# How a release is made: what stops it before it builds anything, the
# source it packs, and the packages that BUILDINFO names.

setup() {
    load common
    load tarball
}

# clone: a clone of the source work tree in $clone.
clone() {
    [ -e "$GRID_SOURCE_DIR/.git" ] || skip "the source is not a git work tree"
    clone=$BATS_TEST_TMPDIR/clone
    git -c safe.directory="$(realpath "$GRID_SOURCE_DIR")" clone -q "$GRID_SOURCE_DIR" "$clone"
}

# configure_release SOURCE: configures a release tree of SOURCE, publishing
# (were it to get so far) in a folder of the test's own.
configure_release() {
    capture "$CMAKE_COMMAND" --preset release -S "$1" -B "$BATS_TEST_TMPDIR/tree" \
        -DGRID_RELEASE_DIR="$BATS_TEST_TMPDIR/release"
}

# assert_stopped MESSAGE: configure failed with MESSAGE, which CMake may
# have wrapped over lines.
assert_stopped() {
    assert_status 1
    [[ "$(tr -s ' \n' ' ' <"$err")" == *"$1"* ]] || fail "no \"$1\" in: $(cat "$err")"
}

# assert_change_stops CHANGE FILE: the shell command CHANGE, made in a clone,
# stops the release, which names FILE and says what to do.
assert_change_stops() {
    clone
    (cd "$clone" && eval "$1")
    configure_release "$clone"
    assert_stopped "these differ from it: $2; commit or stash them"
}

@test "an edited tracked file stops it"  { assert_change_stops 'echo >>NEWS' NEWS; }
@test "a staged change stops it"         { assert_change_stops 'echo >>NEWS && git add NEWS' NEWS; }
@test "an added file stops it"           { assert_change_stops 'echo >new && git add new' new; }
@test "a deleted tracked file stops it"  { assert_change_stops 'rm LICENSE' LICENSE; }

@test "a tag of its version on another commit stops it, naming both; one on its own does not" {
    clone
    git() { command git -C "$clone" -c user.name=grid -c user.email=grid@invalid "$@"; }
    tagged=$(git rev-parse HEAD)
    git tag "v$GRID_VERSION"
    configure_release "$clone"
    assert_status 0
    git commit -q --allow-empty -m "after the tag"
    configure_release "$clone"
    assert_stopped "the tag v$GRID_VERSION names commit $tagged, and this is commit $(git rev-parse HEAD); a version names one commit"
}

@test "an untracked file does not stop it" {
    clone
    echo >"$clone/untracked"
    configure_release "$clone"
    assert_status 0
}

# earlier_release DIR: DIR holds what a release of grid publishes.
earlier_release() {
    mkdir -p "$1"
    (cd "$1" && echo source >grid-0.9.tar.gz && echo binary >grid-0.9-Linux-x86_64.tar.gz &&
        sha256sum grid-0.9.tar.gz grid-0.9-Linux-x86_64.tar.gz >SHA256SUMS &&
        printf 'Format: 1.0\nSource: grid\nVersion: 0.9\n' >BUILDINFO)
}

@test "an earlier release is taken away, and anything else stops it, named and left as it was" {
    dir=$BATS_TEST_TMPDIR/release
    # Each row: what is changed in the earlier release, then what it names
    # where it stops; where it does not, the folder is left, empty.
    while IFS='|' read -r change stopped; do
        rm -rf "$dir" && earlier_release "$dir"
        (cd "$dir" && eval "$change")
        before=$(cd "$dir" && ls -A | sort | xargs)
        capture "$CMAKE_COMMAND" -DRELEASE_DIR="$dir" -P "$GRID_SOURCE_DIR/cmake/publish.cmake"
        if [ -z "$stopped" ]; then
            assert_status 0
            [ -d "$dir" ] && [ -z "$(ls -A "$dir")" ] || fail "after \"$change\": $(ls -A "$dir")"
        else
            assert_stopped "made there: $stopped; a release publishes only into a folder"
            [ "$(cd "$dir" && ls -A | sort | xargs)" = "$before" ] || fail "after \"$change\", it removed files"
        fi
    done <<'EOF2'
true|
rm ./*|
echo mine >notes|notes
mkdir .mine|.mine
echo other >grid-0.9-Linux-x86_64.tar.gz|grid-0.9-Linux-x86_64.tar.gz
echo other >grid-1.0.tar.gz|grid-1.0.tar.gz
echo "# my sums" >>SHA256SUMS|SHA256SUMS, grid-0.9-Linux-x86_64.tar.gz, grid-0.9.tar.gz
echo Format: 1.0 >BUILDINFO|BUILDINFO
EOF2
}

@test "configured to publish into a folder of the user's, it stops before it builds, and the folder is left" {
    mkdir "$BATS_TEST_TMPDIR/release"
    echo mine >"$BATS_TEST_TMPDIR/release/notes"
    configure_release "$GRID_SOURCE_DIR"
    assert_stopped "made there: notes;"
    [ "$(cat "$BATS_TEST_TMPDIR/release/notes")" = mine ] || fail "notes was changed"
}

@test "a generator other than the Makefiles stops it, named, in one line" {
    capture "$CMAKE_COMMAND" --preset release -S "$GRID_SOURCE_DIR" -B "$BATS_TEST_TMPDIR/tree" -G Ninja
    assert_stopped "a release is made with the generator \"Unix Makefiles\", as its presets give it, not \"Ninja\""
}

@test "flags from the environment stop it, named" {
    CXXFLAGS=-O1 LDFLAGS=-Wl,--build-id=none CMAKE_INSTALL_MODE=SYMLINK \
        configure_release "$GRID_SOURCE_DIR"
    assert_stopped "these are set: CXXFLAGS LDFLAGS CMAKE_INSTALL_MODE; unset them"
}

@test "a tracked name with a newline is packed and checked" {
    clone
    name=$'odd\nname'
    echo >"$clone/$name"
    git -C "$clone" add "$name"
    git -C "$clone" -c user.name=grid -c user.email=grid@invalid commit -qm "$name"
    dist=$BATS_TEST_TMPDIR/dist
    "$CMAKE_COMMAND" -DSOURCE_DIR="$clone" -DBUILD_DIR="$GRID_BUILD_DIR" -DDIST_DIR="$dist" \
        -DSOURCE=top "-DTIME=$GRID_RELEASE_TIME" -DTAR="$GRID_TAR" -DGZIP="$GRID_GZIP" \
        -P "$GRID_SOURCE_DIR/cmake/tarballs.cmake"
    read_tracked "$clone" top
    [[ " ${tracked[*]} " == *" top/$name "* ]] || fail "git did not list $name"
    assert_files "$dist/top.tar.gz" "${tracked[@]}"
    assert_members_reproducible "$dist/top.tar.gz" "${executables[@]}"
}

# packages FILE...: the lines that BUILDINFO gives the FILEs' packages, in $out.
packages() {
    local IFS=';'
    capture "$CMAKE_COMMAND" "-DFILES=$*" -P "$GRID_SOURCE_DIR/cmake/dpkg.cmake" </dev/null
}

# have_dpkg: dpkg-query is here to run; bash finds a file that is not.
have_dpkg() {
    local path
    path=$(command -v dpkg-query) && [ -x "$path" ]
}

# version PACKAGE: its line in BUILDINFO, from dpkg itself.
version() {
    dpkg-query --show --showformat="\${binary:Package} (= \${Version})\n" "$1"
}

@test "a file of the merged /usr is the package's that has it under its old name" {
    have_dpkg || skip "there is no dpkg here"
    file=$(realpath "$(command -v tar)")
    packages "$file"
    assert_status 0
    diff <(version tar) "$out"
}

@test "a diverted file is the diverting package's, whatever the locale" {
    have_dpkg || skip "there is no dpkg here"
    # "diversion of FROM to TO by PACKAGE", for the diverted files that are
    # files of their own, not links to another.
    found=0
    while read -r _ _ from _ _ _ package; do
        [ -f "$from" ] && [ ! -L "$from" ] || continue
        found=1
        LANGUAGE=fr LC_ALL=C.UTF-8 packages "$from"
        assert_status 0
        diff <(version "$package") "$out" || fail "$from is $package's"
    done < <(LC_ALL=C dpkg-divert --list | grep '^diversion of ')
    ((found)) || skip "no package diverts a file here (binutils-multiarch does)"
}

@test "a file that no package holds stops it, named" {
    have_dpkg || skip "there is no dpkg here"
    echo >"$BATS_TEST_TMPDIR/own"
    packages "$(command -v tar)" "$BATS_TEST_TMPDIR/own"
    assert_stopped "no Debian package holds these files, so BUILDINFO cannot name them: $BATS_TEST_TMPDIR/own"
}
