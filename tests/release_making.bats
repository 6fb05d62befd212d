# How a release is made: what stops it before it makes anything, the copy
# of the source that it hashes back to the commit, and the packages that
# BUILDINFO names. The preset machinery runs it, for whoever changes that.

setup() {
    # shellcheck source=common.bash
    source "$BATS_TEST_DIRNAME/common.bash"
    # git reads the suite's own configuration, none of the caller's GIT_*
    # variables, which a hook exports, and no repository above the suite.
    unset "${!GIT_@}"
    export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=$BATS_TEST_TMPDIR/gitconfig
    export GIT_CEILING_DIRECTORIES=$BATS_TEST_TMPDIR
    git config --global user.name suite && git config --global user.email suite@grid.invalid
}

# clone_source: a clone of the source in $clone, which shares no file with
# the source's repository and takes none of its tags.
clone_source() {
    [ -e "$GRID_SOURCE_DIR/.git" ] || skip "the source is not a git work tree"
    clone=$BATS_TEST_TMPDIR/clone
    rm -rf "$clone"
    git clone -q --no-hardlinks --no-tags "$GRID_SOURCE_DIR" "$clone"
}

# configure_release SOURCE [SETTING...]: configures a release tree of
# SOURCE in $tree, to publish in a folder whose name a glob would read as a
# pattern; each SETTING is an option, -D..., or a variable of the
# environment; captured.
configure_release() {
    local setting options=() variables=()
    for setting in "${@:2}"; do
        if [[ $setting == -D* ]]; then options+=("$setting"); else variables+=("$setting"); fi
    done
    tree=$BATS_TEST_TMPDIR/tree
    rm -rf "$tree"
    capture env "${variables[@]}" "$CMAKE_COMMAND" --preset release -S "$1" -B "$tree" \
        -DGRID_RELEASE_DIR="$BATS_TEST_TMPDIR/release [1]" "${options[@]}"
}

# assert_stopped MESSAGE: it failed with MESSAGE, in one line, which CMake
# may have wrapped.
assert_stopped() {
    assert_status 1
    [[ "$(tr -s ' \n' ' ' <"$err")" == *"$1"* ]] || fail "no \"$1\" in: $(cat "$err")"
    [ "$(grep -c '^CMake Error' "$err")" = 1 ] || fail "it said more than one thing: $(cat "$err")"
}

# refused CHANGE SETTING SAID: after CHANGE in a clone, its release with
# SETTING stops, saying SAID, or goes on where SAID is empty.
refused() {
    clone_source
    (cd "$clone" && eval "$1")
    configure_release "$clone" ${2:+"$2"}
    if [ -z "$3" ]; then assert_status 0; else assert_stopped "$3"; fi
}

@test "it stops in one line that names the cause, before it makes anything, and leaves all" {
    # Each row: a change in a clone, a setting of the configure, and what
    # stops it, where anything does; $f is a folder of the test's own.
    local f=$BATS_TEST_TMPDIR/folders change setting said before
    mkdir -p "$f/full" "$f/hidden" && echo mine >"$f/full/notes" && echo mine >"$f/hidden/.n"
    echo mine >"$f/file"
    before=$(every_byte "$f")
    while IFS='|' read -r change setting said; do
        change=${change//'$v'/$GRID_VERSION} setting=${setting//'$f'/"$f"} said=${said//'$f'/"$f"}
        row "$change $setting" refused "$change" "$setting" "${said//'$v'/"$GRID_VERSION"}"
    done <<'EOF'
echo >>NEWS||these tracked files differ from it: NEWS; commit or stash them first
echo >>NEWS && git add NEWS||these tracked files differ from it: NEWS;
echo >new && git add new||these tracked files differ from it: new;
rm LICENSE||these tracked files differ from it: LICENSE;
echo >>NEWS && echo >>LICENSE||these tracked files differ from it: LICENSE, NEWS;
echo >untracked||
git tag v$v||
git tag v$v && git commit -q --allow-empty -m after||the tag v$v names commit
true|-DGRID_RELEASE_DIR=$f/full|the release folder $f/full is not an empty folder; a release
true|-DGRID_RELEASE_DIR=$f/hidden|grid: the release folder $f/hidden is not an empty folder
true|-DGRID_RELEASE_DIR=$f/file|grid: the release folder $f/file is not an empty folder
true|-DGRID_RELEASE_DIR=$f/a;b|or holds a ; or a newline, which CMake would split
true|SOURCE_DATE_EPOCH=-1|grid: SOURCE_DATE_EPOCH is '-1', and must be seconds since 1970
true|SOURCE_DATE_EPOCH=253402300800|grid: SOURCE_DATE_EPOCH is '253402300800', and must be
EOF
    row "the folders are left" diff <(echo "$before") <(every_byte "$f")
    rows_passed
}

# forge STORE OBJECT BYTES: the loose object OBJECT of the bare repository
# STORE holds BYTES, of OBJECT's type, in place of its own.
forge() {
    local type forged
    type=$(git --git-dir="$1" cat-file -t "$2")
    forged=$(printf %b "$3" | git --git-dir="$1" hash-object -w -t "$type" --literally --stdin)
    chmod u+w "$1/objects/${2:0:2}/${2:2}"
    cp "$1/objects/${forged:0:2}/${forged:2}" "$1/objects/${2:0:2}/${2:2}"
}

# borrowed CHANGE SAID: after CHANGE to the store of loose objects that a
# clone borrows from, its release stops, saying SAID, or copies the
# commit's main.cpp where SAID is empty.
borrowed() {
    local store=$BATS_TEST_TMPDIR/store.git borrower=$BATS_TEST_TMPDIR/borrower commit blob
    rm -rf "$store" "$borrower"
    git init -q --bare --initial-branch=main "$store"
    git -C "$store" -c fetch.unpackLimit=100000 fetch -q "$GRID_SOURCE_DIR" HEAD:refs/heads/main
    git clone -q --shared "$store" "$borrower"
    # shellcheck disable=SC2034 # the rows' changes use it
    commit=$(git -C "$borrower" rev-parse HEAD) blob=$(git -C "$borrower" rev-parse HEAD:main.cpp)
    eval "$1"
    [ -z "$(git -C "$borrower" status --porcelain)" ] || fail "git status shows the change"
    configure_release "$borrower"
    if [ -n "$2" ]; then
        assert_stopped "grid: the source cannot be copied from $borrower: ${2//'$commit'/"$commit"}"
    else
        assert_status 0
        git -C "$borrower" --no-replace-objects show "$commit:main.cpp" |
            cmp - "$tree/grid-$GRID_VERSION/main.cpp"
    fi
}

@test "the copy is HEAD's tree hashed back to the commit, whatever the store it borrows holds" {
    [ -e "$GRID_SOURCE_DIR/.git" ] || skip "the source is not a git work tree"
    while IFS='|' read -r change said; do
        row "$change" borrowed "$change" "$said"
    done <<'EOF'
forge "$store" "$blob" 'int()\n'|the files copied from commit $commit do not hash back to its tree
forge "$store" "$commit" "$(git -C "$borrower" cat-file commit HEAD)\\nforged"|the objects of commit
git -C "$borrower" replace "$blob" "$(git -C "$borrower" hash-object -w --stdin <<<forged)"|
EOF
    rows_passed
}

@test "the copy of a commit with a link, an executable and a name with a newline is its tree" {
    clone_source
    name=$'odd\nname\'s'
    (cd "$clone" && ln -s NEWS link && echo >"$name" && chmod +x "$name" &&
        git add link "$name" && git commit -qm odd)
    configure_release "$clone"
    assert_status 0
    [ "$(readlink "$tree/grid-$GRID_VERSION/link")" = NEWS ] || fail "the copy holds no link"
    [ -x "$tree/grid-$GRID_VERSION/$name" ] || fail "the copy holds no executable"
}

# run_module MODULE LINES ARG...: the CMake LINES, after cmake/MODULE.cmake,
# run as a script of the test's own, given the -D settings ARGs; captured.
run_module() {
    local script=$BATS_TEST_TMPDIR/$1.cmake
    printf 'cmake_minimum_required(VERSION 3.25)\ninclude("%s/cmake/%s.cmake")\n%s\n' \
        "$GRID_SOURCE_DIR" "$1" "$2" >"$script"
    capture timeout 60 "$CMAKE_COMMAND" "${@:3}" -P "$script" </dev/null
}

# packages FILE...: the lines that BUILDINFO gives the FILEs' packages, as
# grid_packages finds them, in $out.
packages() {
    local IFS=';'
    run_module dpkg 'grid_packages(packages ${FILES})
list(JOIN packages "\n" packages)
execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${packages}")' "-DFILES=$*"
}

# have_dpkg: dpkg-query is here to run; bash finds a file that is not.
have_dpkg() {
    local path
    path=$(command -v dpkg-query) && [ -x "$path" ]
}

# owned FILE PACKAGE: BUILDINFO gives FILE the line of PACKAGE, from dpkg
# itself, or stops, naming FILE by its real path, where PACKAGE is empty.
owned() {
    packages "$1"
    if [ -z "$2" ]; then
        assert_stopped "no Debian package holds these files, so BUILDINFO cannot name them: \
$(realpath "$1")"
    else
        assert_status 0
        diff <(dpkg-query --show --showformat="\${binary:Package} (= \${Version})\n" "$2") "$out"
    fi
}

@test "BUILDINFO names the package that holds each file, and stops on a file that none holds" {
    have_dpkg || skip "there is no dpkg here"
    # Each row: a file and its package, the file of a merged /usr as the
    # package has it under its old name, then each diverted file that is a
    # file of its own, as "diversion of FROM to TO by PACKAGE" lists it, the
    # diverting package's (binutils-multiarch diverts some).
    echo >"$BATS_TEST_TMPDIR/own"
    while IFS=$'\t' read -r file package; do
        row "$file" owned "$file" "$package"
    done < <(printf '%s\t%s\n' "$(realpath "$(command -v tar)")" tar "$BATS_TEST_TMPDIR/own" '' &&
        dpkg-divert --list | while read -r _ _ from _ _ _ package; do
            [ ! -f "$from" ] || [ -L "$from" ] || printf '%s\t%s\n' "$from" "$package"
        done)
    rows_passed
}
