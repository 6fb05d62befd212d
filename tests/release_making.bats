# How a release is made: what stops it before it builds anything, the
# source it packs, and the packages that BUILDINFO names.

setup() {
    # shellcheck source=common.bash
    source "$BATS_TEST_DIRNAME/common.bash"
    # shellcheck source=tarball.bash
    source "$BATS_TEST_DIRNAME/tarball.bash"
}

# clone_source: a clone of the source work tree in $clone, the suite's
# own: it shares no file with the source's repository, which a commit in
# it would otherwise touch, and takes none of its tags.
clone_source() {
    [ -e "$GRID_SOURCE_DIR/.git" ] || skip "the source is not a git work tree"
    clone=$BATS_TEST_TMPDIR/clone
    rm -rf "$clone"
    git clone -q --no-hardlinks --no-tags "$GRID_SOURCE_DIR" "$clone"
}

# configure_release SOURCE [OPTION...]: configures a release tree of
# SOURCE, publishing (were it to get so far) in a folder of the test's own,
# whose name a glob would read as a pattern.
configure_release() {
    release="$BATS_TEST_TMPDIR/release [1]"
    capture "$CMAKE_COMMAND" --preset release -S "$1" -B "$BATS_TEST_TMPDIR/tree" \
        -DGRID_RELEASE_DIR="$release" "${@:2}"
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
    clone_source
    (cd "$clone" && eval "$1")
    configure_release "$clone"
    assert_stopped "these differ from it: $2; commit or stash them"
}

@test "an edited tracked file stops it"  { assert_change_stops 'echo >>NEWS' NEWS; }
@test "a staged change stops it"         { assert_change_stops 'echo >>NEWS && git add NEWS' NEWS; }
@test "an added file stops it"           { assert_change_stops 'echo >new && git add new' new; }
@test "a deleted tracked file stops it"  { assert_change_stops 'rm LICENSE' LICENSE; }

@test "a work tree that is not HEAD's bytes, which git status does not show, stops it, named" {
    # Each row: the preset, how the checkout is changed, what stops it. An
    # edit of LICENSE that keeps its size and its times, older than the
    # index's, where git compares no more; and line endings converted on
    # checkout, which the README's commands refuse too.
    while IFS='|' read -r preset change said; do
        clone_source
        (cd "$clone" && eval "$change")
        [ -z "$(git -C "$clone" status --porcelain)" ] || fail "git status shows the change"
        capture "$CMAKE_COMMAND" --preset "$preset" -S "$clone" -B "$BATS_TEST_TMPDIR/tree" \
            -DGRID_RELEASE_DIR="$BATS_TEST_TMPDIR/release"
        assert_stopped "$said"
        rm -rf "$BATS_TEST_TMPDIR/tree"
    done <<'EOF2'
release|git config core.trustctime false && git config core.checkStat minimal && touch -d @946684800 LICENSE && git update-index -q --refresh && cp -p LICENSE ../old && sed -i "1s/^./X/" LICENSE && touch -r ../old LICENSE|these files are not HEAD's bytes, though git status shows no change: LICENSE; an edit kept its old times
release|echo 'NEWS text eol=crlf' >.git/info/attributes && rm NEWS && git checkout -- NEWS|not HEAD's bytes, though git status shows no change: NEWS;
default|echo '* text eol=crlf' >.git/info/attributes && rm NEWS main.cpp && git checkout -- NEWS main.cpp|git converted the line endings of these files on checkout, so they are not their commit's bytes, which the suite runs: NEWS, main.cpp; git check-attr -a shows what converts them
EOF2
}

@test "a setting of the cache that would change its bytes stops it, named, in one line" {
    # Another compiler, which the build finds working.
    printf '#!/bin/sh\nexec g++ "$@"\n' >"$BATS_TEST_TMPDIR/wrapped-g++"
    chmod +x "$BATS_TEST_TMPDIR/wrapped-g++"
    while IFS='|' read -r option named; do
        option=${option//'$tmp'/"$BATS_TEST_TMPDIR"} named=${named//'$tmp'/"$BATS_TEST_TMPDIR"}
        configure_release "$GRID_SOURCE_DIR" "$option"
        assert_stopped "these would change its bytes with nothing in BUILDINFO to say why: $named"
        assert_stopped "; configure again with --fresh and without them"
        [ "$(grep -c 'grid: ' "$err")" = 1 ] || fail "it said more than one thing: $(cat "$err")"
        rm -rf "$BATS_TEST_TMPDIR/tree"
    done <<'EOF2'
-DCMAKE_BUILD_TYPE=Debug|CMAKE_BUILD_TYPE=Debug
-DCMAKE_CXX_FLAGS_RELEASE=-O1|CMAKE_CXX_FLAGS_RELEASE=-O1
-DCMAKE_EXE_LINKER_FLAGS_RELEASE=-Wl,-z,now|CMAKE_EXE_LINKER_FLAGS_RELEASE=-Wl,-z,now
-DCMAKE_CXX_FLAGS_RELEASE_INIT=-O1|CMAKE_CXX_FLAGS_RELEASE_INIT=-O1
-DCMAKE_CXX_STANDARD=17|CMAKE_CXX_STANDARD=17
-DGRID_STATIC=OFF|GRID_STATIC=OFF, GRID_SANITIZE=OFF
-DCMAKE_INSTALL_BINDIR=sbin|CMAKE_INSTALL_BINDIR=sbin
-DCMAKE_CXX_COMPILER=$tmp/wrapped-g++|CMAKE_CXX_COMPILER=$tmp/wrapped-g++
EOF2
}

@test "a tag of its version on another commit stops it, naming both; one on its own does not" {
    clone_source
    git() { command git -C "$clone" "$@"; }
    tagged=$(git rev-parse HEAD)
    git tag "v$GRID_VERSION"
    configure_release "$clone"
    assert_status 0
    git commit -q --allow-empty -m "after the tag"
    configure_release "$clone"
    assert_stopped "the tag v$GRID_VERSION names commit $tagged, and this is commit $(git rev-parse HEAD); a version names one commit"
}

@test "an untracked file does not stop it" {
    clone_source
    echo >"$clone/untracked"
    configure_release "$clone"
    assert_status 0
}

# earlier_release DIR: DIR holds a whole release of grid, as the publish
# step writes it.
earlier_release() {
    mkdir -p "$1"
    (cd "$1" && echo source >grid-0.9.tar.gz && echo binary >grid-0.9-Linux-x86_64.tar.gz &&
        sha256sum grid-0.9-Linux-x86_64.tar.gz grid-0.9.tar.gz >SHA256SUMS &&
        printf 'Format: 1.0\nSource: grid\nVersion: 0.9\n\nBinary: grid-0.9-Linux-x86_64.tar.gz\n' >BUILDINFO)
}

# run_module MODULE LINES ARG...: the CMake LINES, after cmake/MODULE.cmake,
# run as a script of the test's own, given the checkout as SOURCE and the
# -D settings ARGs; captured.
run_module() {
    local script=$BATS_TEST_TMPDIR/$1.cmake
    printf 'cmake_minimum_required(VERSION 3.25)\ninclude("${SOURCE}/cmake/%s.cmake")\n%s\n' \
        "$1" "$2" >"$script"
    capture timeout 60 "$CMAKE_COMMAND" -DSOURCE="$GRID_SOURCE_DIR" "${@:3}" -P "$script" </dev/null
}

# earlier DIR: the earlier release that the release folder DIR holds, as
# the release takes it, in $out.
earlier() {
    run_module release_folder 'grid_earlier_release("${DIR}" earlier)
grid_shown_names(shown " " ${earlier})
execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "an earlier release: ${shown}")' -DDIR="$1"
}

# names DIR: the names in DIR, in byte order, in a line.
names() {
    holds "$1" | paste -sd ' '
}

@test "an earlier release is known only whole, and anything else stops it, named and left as it was" {
    dir=$BATS_TEST_TMPDIR/release
    # Each row: what is changed in the earlier release, then what it names
    # where it stops; where it does not, it names what a release would
    # replace, all that the folder holds. All is what was left of the
    # release. Nothing in the folder is opened but files, so a FIFO cannot
    # hang it, and nothing is changed.
    all="BUILDINFO, SHA256SUMS, grid-0.9-Linux-x86_64.tar.gz, grid-0.9.tar.gz"
    while IFS='|' read -r change stopped; do
        rm -rf "$dir" && earlier_release "$dir"
        (cd "$dir" && eval "$change")
        before=$(names "$dir")
        earlier "$dir"
        if [ -z "$stopped" ]; then
            assert_status 0
            [ "$(cat "$out")" = "an earlier release: $before" ] || fail "after \"$change\", it said: $(cat "$out")"
        else
            assert_stopped "holds what is not an earlier release of grid, whole: ${stopped//'$all'/"$all"}; a release publishes only into a folder"
        fi
        [ "$(names "$dir")" = "$before" ] || fail "after \"$change\", it changed the folder"
    done <<'EOF2'
true|
rm ./*|
echo mine >notes|notes
mkdir .mine|.mine
ln -s grid-0.9.tar.gz link|link
echo mine >'a;b [1]%5B'|a;b [1]%5B
echo other >grid-0.9-Linux-x86_64.tar.gz|$all
echo other >grid-1.0.tar.gz|grid-1.0.tar.gz
echo "# my sums" >>SHA256SUMS|$all
: >SHA256SUMS|$all
rm BUILDINFO|SHA256SUMS, grid-0.9-Linux-x86_64.tar.gz, grid-0.9.tar.gz
rm grid-0.9.tar.gz|BUILDINFO, SHA256SUMS, grid-0.9-Linux-x86_64.tar.gz
echo Format: 1.0 >BUILDINFO|$all
printf 'Format: 1.0\nSource: grid\n' >BUILDINFO|$all
sed -i 's/x86_64/aarch64/' BUILDINFO|$all
mv grid-0.9.tar.gz grid-my-backup.tar.gz && sha256sum grid-* >SHA256SUMS|BUILDINFO, SHA256SUMS, grid-0.9-Linux-x86_64.tar.gz, grid-my-backup.tar.gz
rm SHA256SUMS && mkfifo SHA256SUMS|$all
rm BUILDINFO && ln -s /dev/zero BUILDINFO|$all
EOF2
}

# publish DIR EARLIER NAME FILE...: grid_publish puts each FILE in DIR as
# NAME, in place of EARLIER, the names of the earlier release there, given
# as a list.
publish() {
    local IFS=';'
    run_module release_folder 'grid_publish("${DIR}" "${EARLIER}" ${PAIRS})' \
        -DDIR="$1" "-DEARLIER=$2" "-DPAIRS=${*:3}"
}


@test "publishing is all or nothing: where a file cannot be copied in or put in place, the folder is as it was" {
    dir=$BATS_TEST_TMPDIR/release
    earlier="BUILDINFO;SHA256SUMS;grid-0.9-Linux-x86_64.tar.gz;grid-0.9.tar.gz"
    echo new >"$BATS_TEST_TMPDIR/new"
    # Each row: what is planted in the folder after it was checked, the
    # name and file of each pair, and what stops it, if anything does.
    while IFS='|' read -r planted pairs stopped; do
        rm -rf "$dir" && earlier_release "$dir"
        (cd "$dir" && eval "$planted")
        before=$(every_byte "$dir")
        read -r -a pairs <<<"$pairs"
        pairs=("${pairs[@]//'$tmp'/"$BATS_TEST_TMPDIR"}")
        publish "$dir" "$earlier" "${pairs[@]}"
        if [ -z "$stopped" ]; then
            assert_status 0
            [ "$(names "$dir")" = "a b" ] ||
                fail "the folder holds $(names "$dir"), not a and b alone"
        else
            assert_stopped "grid: nothing is published, and $dir is as it was, as $stopped"
            [ "$(every_byte "$dir")" = "$before" ] || fail "after \"$planted\", the folder changed"
        fi
    done <<'EOF2'
true|a $tmp/new b $tmp/new|
true|a $tmp/new b $tmp|b could not be copied there
ln -s ../elsewhere b|a $tmp/new b $tmp/new|b could not be put in place
EOF2
}

@test "a tarball that the release names and no tree made stops the publish step, named" {
    tree=$BATS_TEST_TMPDIR/tree dir=$BATS_TEST_TMPDIR/release
    mkdir -p "$tree/dist"
    : >"$tree/dist/commit"
    : >"$tree/buildinfo"
    echo source >"$tree/dist/grid-$GRID_VERSION.tar.gz"
    capture "$CMAKE_COMMAND" -DRELEASE_DIR="$dir" -DTREES="$tree" -DVERSION="$GRID_VERSION" \
        -DPRESET=release -DTAR="$GRID_TAR" -DGZIP="$GRID_GZIP" -DRECORD="$tree/published" \
        -P "$GRID_SOURCE_DIR/cmake/scripts/publish.cmake"
    missing=$GRID_BINARY_PACKAGE.tar.gz
    assert_stopped "grid: no release tree made $missing, which cmake/manifest.cmake names"
    [ ! -e "$dir" ] && [ ! -e "$tree/published" ] || fail "it published"
}

@test "where another puts files by its names as it publishes, it says which earlier ones are where" {
    dir=$BATS_TEST_TMPDIR/release
    earlier_release "$dir"
    echo new >"$BATS_TEST_TMPDIR/new"
    # As b is put in place, another puts a b and a SHA256SUMS of their own.
    mkdir "$BATS_TEST_TMPDIR/bin"
    printf '#!/bin/sh\ncase $3 in */b) touch "${3%%/b}/b" "${3%%/b}/SHA256SUMS" ;; esac\nexec %s "$@"\n' \
        "$(command -v ln)" >"$BATS_TEST_TMPDIR/bin/ln"
    chmod +x "$BATS_TEST_TMPDIR/bin/ln"
    PATH=$BATS_TEST_TMPDIR/bin:$PATH publish "$dir" "BUILDINFO;SHA256SUMS;grid-0.9-Linux-x86_64.tar.gz;grid-0.9.tar.gz" \
        a "$BATS_TEST_TMPDIR/new" b "$BATS_TEST_TMPDIR/new"
    assert_stopped "grid: nothing is published, as b could not be put in place: "
    assert_stopped "; and $dir is not as it was, as the earlier SHA256SUMS could not be put back, and are in $dir/.grid-publishing."
    cmp "$dir"/.grid-publishing.*/earlier/SHA256SUMS <(cd "$dir" && sha256sum grid-0.9-Linux-x86_64.tar.gz grid-0.9.tar.gz) ||
        fail "the earlier SHA256SUMS is not where it says"
}

@test "a release that failed names a limit on files or processes that may have stopped it" {
    summary=$GRID_SOURCE_DIR/cmake/scripts/summary.cmake
    capture "$CMAKE_COMMAND" -DRECORD="$BATS_TEST_TMPDIR/none" -P "$summary"
    [ "$(cat "$out")" = "grid: nothing is published, as a step of the release failed" ] ||
        fail "with no low limit, it said: $(cat "$out")"
    (ulimit -f 2000 && ulimit -u 300 && "$CMAKE_COMMAND" -DRECORD="$BATS_TEST_TMPDIR/none" -P "$summary") >"$out"
    grep -qxF "grid: nothing is published, as a step of the release failed; this shell limits files to 2048000 bytes (ulimit -f), and processes to 300 (ulimit -u), which may have stopped it" "$out" ||
        fail "under low limits, it said: $(cat "$out")"
}

@test "configured to publish into a folder of the user's, it stops before it builds, and the folder is left" {
    mkdir "$BATS_TEST_TMPDIR/release [1]"
    echo mine >"$BATS_TEST_TMPDIR/release [1]/notes"
    configure_release "$GRID_SOURCE_DIR"
    assert_stopped "whole: notes;"
    [ "$(cat "$BATS_TEST_TMPDIR/release [1]/notes")" = mine ] || fail "notes was changed"
}

@test "a release folder that CMake would split, or that cannot be written, stops it before it builds" {
    for name in 'a;b' $'a\nb'; do
        capture "$CMAKE_COMMAND" --preset release -S "$GRID_SOURCE_DIR" -B "$BATS_TEST_TMPDIR/tree" \
            -DGRID_RELEASE_DIR="$BATS_TEST_TMPDIR/$name"
        assert_stopped "or holds a ; or a newline, which CMake would split; give GRID_RELEASE_DIR another"
        [ ! -e "$BATS_TEST_TMPDIR/a" ] || fail "it made $BATS_TEST_TMPDIR/a"
    done
    [ "$(id -u)" != 0 ] || skip "root may write any folder"
    mkdir "$BATS_TEST_TMPDIR/read-only"
    chmod a-w "$BATS_TEST_TMPDIR/read-only"
    capture "$CMAKE_COMMAND" --preset release -S "$GRID_SOURCE_DIR" -B "$BATS_TEST_TMPDIR/tree" \
        -DGRID_RELEASE_DIR="$BATS_TEST_TMPDIR/read-only/release"
    assert_stopped "cannot be written where $BATS_TEST_TMPDIR/read-only is; give GRID_RELEASE_DIR a folder that you can write"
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

@test "a SOURCE_DATE_EPOCH that is no time from 1970 to 9999 stops it, named" {
    for epoch in -1 253402300800 1e9; do
        SOURCE_DATE_EPOCH=$epoch configure_release "$GRID_SOURCE_DIR"
        assert_stopped "grid: SOURCE_DATE_EPOCH is '$epoch', and must be seconds since 1970"
    done
}

@test "make handed variables, --eval or -e stops its build, named; -j does not" {
    configure_release "$GRID_SOURCE_DIR"
    assert_status 0
    for flags in 'CXX_FLAGS=-O0' '--eval=CXX_FLAGS=-O0' '-e' '-j2 -k'; do
        MAKEFLAGS=$flags capture "$CMAKE_COMMAND" --build "$BATS_TEST_TMPDIR/tree" --target grid_makeflags
        if [ "$flags" = '-j2 -k' ]; then
            assert_status 0
        else
            ((status != 0)) || fail "MAKEFLAGS='$flags' did not stop it"
            cat "$out" "$err" | tr -s ' \n' ' ' |
                grep -qF "grid: a release is built with what its preset gives, and make was handed" ||
                fail "MAKEFLAGS='$flags' stopped it without saying why: $(cat "$out" "$err")"
        fi
    done
}

@test "a tracked name with a newline is packed and checked" {
    clone_source
    name=$'odd\nname'
    echo >"$clone/$name"
    git -C "$clone" add "$name"
    git -C "$clone" commit -qm "$name"
    dist=$BATS_TEST_TMPDIR/dist
    "$CMAKE_COMMAND" -DSOURCE_DIR="$clone" -DBUILD_DIR="$GRID_BUILD_DIR" -DDIST_DIR="$dist" \
        -DSOURCE=top "-DTIME=$GRID_RELEASE_TIME" -DTAR="$GRID_TAR" -DGZIP="$GRID_GZIP" \
        -P "$GRID_SOURCE_DIR/cmake/scripts/tarballs.cmake"
    read_tracked "$clone" top
    [[ " ${tracked[*]} " == *" top/$name "* ]] || fail "git did not list $name"
    assert_files "$dist/top.tar.gz" "${tracked[@]}"
    assert_members_reproducible "$dist/top.tar.gz" "${executables[@]}"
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
    # By its real path, which a folder reached through a link does not show.
    assert_stopped "no Debian package holds these files, so BUILDINFO cannot name them: $(realpath "$BATS_TEST_TMPDIR/own")"
}

@test "a package older than apt's candidate is named with both versions, and no other" {
    have_dpkg || skip "there is no dpkg here"
    # An apt-cache that answers as apt does, a paragraph a package.
    mkdir "$BATS_TEST_TMPDIR/bin"
    cat >"$BATS_TEST_TMPDIR/bin/apt-cache" <<'EOF'
#!/bin/sh
printf 'old:\n  Installed: 1.0\n  Candidate: 1.0+deb1\n'
printf 'same:\n  Installed: 2.0\n  Candidate: 2.0\n'
printf 'newer:\n  Installed: 3.1\n  Candidate: 3.0\n'
EOF
    chmod +x "$BATS_TEST_TMPDIR/bin/apt-cache"
    PATH=$BATS_TEST_TMPDIR/bin:$PATH run_module dpkg \
        'grid_outdated(outdated "old (= 1.0)" "same (= 2.0)" "newer (= 3.1)")
execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${outdated}")'
    assert_status 0
    [ "$(cat "$out")" = "old 1.0 (apt has 1.0+deb1)" ] || fail "it named: $(cat "$out")"
}
