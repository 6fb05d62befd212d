# The release, made again and again, by other users and under other
# conditions, and compared with the first: every one must come out the same.
# The first is in release/, and the others compare with it.

# release_in DIR: the README's release command in DIR publishes what
# cmake/manifest.cmake names, and nothing else, the checksums hold, and
# BUILDINFO names the commit.
release_in() {
    run_readme Release "$1"
    diff <(fact release-files release-all | LC_ALL=C sort) \
        <(find "$1/build/release" -mindepth 1 -printf '%P\n' | LC_ALL=C sort)
    (cd "$1/build/release" && sha256sum --check --strict SHA256SUMS)
    grep -x "Source-Commit: $CI_COMMIT" "$1/build/release/BUILDINFO"
}

# same_release DIR: the release published in DIR is the first.
same_release() {
    diff release/build/release/SHA256SUMS "$1/SHA256SUMS"
    diff release/build/release/BUILDINFO "$1/BUILDINFO"
}

# The first, as root, with files git does not track in the tree, which the
# release's own check keeps out of the source tarball.
release_here() {
    clone_head release
    mkdir release/untracked && touch release/untracked/file release/stray.o
    release_in release
}

# With ninja as the generator that the user's environment names, which the
# release's presets override, and the variables that qemu-user reads, which
# would trace, slow or crash the foreign suites were they to reach them.
release_under_ninja() {
    clone_head ninja
    CMAKE_GENERATOR=Ninja QEMU_STRACE=1 QEMU_CPU=max QEMU_STACK_SIZE=64 QEMU_RESERVED_VA=0x10000 \
        release_in ninja
    same_release ninja/build/release
}

# reprotest makes the release from two copies of a clean clone and compares
# them, varying between the two all that it can: the environment, the build
# path, the kernel's version, ASLR, the CPUs, the time (faketime), the order
# of files in folders (disorderfs), the host and domain names, HOME, the
# locale, PATH, the time zone and the umask. Its user_group variation needs
# sudo rules for users named in advance; the release as another user, below,
# stands for it.
reprotest_release() {
    local command
    command=$(readme Release)
    clone_head reprotest
    cd reprotest || return
    reprotest --variations=+all,-user_group -c "$command" . 'build/release/*' 2>&1 |
        tee ../reprotest.log
    grep -qx "Reproduction successful" ../reprotest.log
}

# Another user, in a clone of its own.
release_as_another_user() {
    mkdir nobody
    clone_head nobody/grid
    chown -R nobody nobody
    runuser -u nobody -- bash -euo pipefail -c '. "$CI_DIR/lib.bash"; run_readme Release nobody/grid'
    same_release nobody/grid/build/release
}

# From the unpacked source tarball, where there is no git.
release_from_source_tarball() {
    local version
    version=$(fact version)
    mkdir unpacked
    tar -xzf "release/build/release/grid-$version.tar.gz" -C unpacked
    release_in "unpacked/grid-$version"
    same_release "unpacked/grid-$version/build/release"
}

# From a tree that is neither a work tree nor an unpacked source tarball,
# the host's release works, and BUILDINFO says that it knows no commit.
release_without_commit() {
    mkdir no-commit
    git -C "$CI_SOURCE" archive HEAD | tar -x -C no-commit
    (cd no-commit && cmake --workflow --preset release)
    grep -x "Source-Commit: $(fact no-commit)" no-commit/build/release/BUILDINFO
}

# git refuses the repository that the other user owns, and so does the
# release, in one line that says how to mark it safe, whatever the locale
# that git would otherwise speak in. Marked safe in the
# user's own git config, it is packed by root, with a stray file planted in
# it, as the published one, and the release's own checks read it too.
foreign_repository() {
    local repo=nobody/grid version
    version=$(fact version)
    touch "$repo/stray.o"
    if git -C "$repo" status >/dev/null 2>&1; then
        echo "git does not refuse $repo"; return 1
    fi
    localedef -i de_DE -f UTF-8 de_DE.UTF-8
    if LC_ALL=de_DE.UTF-8 git -C "$repo" status 2>&1 | grep -F "dubious ownership"; then
        echo "git speaks English under LC_ALL=de_DE.UTF-8, so this proves nothing"; return 1
    fi
    if LC_ALL=de_DE.UTF-8 cmake --preset release -S "$repo" -B foreign >foreign.log 2>&1; then
        echo "the release read a repository that git refuses"; return 1
    fi
    cat foreign.log
    tr -s ' \n' ' ' <foreign.log | grep -F "grid: git refuses to read $PWD/$repo, as another user owns it; if you trust it, mark it safe with git config --global --add safe.directory '$PWD/$repo', then try again"
    printf '[safe]\n\tdirectory = %s\n' "$PWD/$repo" >safe.gitconfig
    export GIT_CONFIG_GLOBAL=$PWD/safe.gitconfig
    cmake --preset release -S "$repo" -B foreign
    cmake --build foreign
    ctest --test-dir foreign --output-on-failure -R '^(source_tarball|release_making)$'
    cmp "foreign/dist/grid-$version.tar.gz" "release/build/release/grid-$version.tar.gz"
}

# Where there is no dpkg, the host's release is the published one, and
# BUILDINFO says in one line that it knows no packages.
release_without_dpkg() {
    local buildinfo=no-dpkg/build/release/BUILDINFO
    clone_head no-dpkg
    (cd no-dpkg && cmake --workflow --preset release)
    grep -x "Packages: unknown, as the machine that made this release had no dpkg" "$buildinfo"
    if grep -E "^(Build-Tools|Toolchain):" "$buildinfo"; then
        echo "BUILDINFO names packages without dpkg"; return 1
    fi
    grep -F -f <(fact release-files release | sed 's/^/  /') release/build/release/SHA256SUMS |
        diff - no-dpkg/build/release/SHA256SUMS
}

# The host's release, in host/, and one made with SOURCE_DATE_EPOCH, in
# epoch/, which BUILDINFO records: downloads to re-make (remake.bash).
host_releases() {
    clone_head host
    (cd host && cmake --workflow --preset release)
    # A build of the tree after the release writes only in the tree.
    cmake --build host/build/release-host
    (cd host/build/release && sha256sum --check --strict --quiet SHA256SUMS)
    clone_head epoch
    local epoch=1766361600
    (cd epoch && SOURCE_DATE_EPOCH=$epoch cmake --workflow --preset release)
    grep -x "Source-Date-Epoch: $epoch" epoch/build/release/BUILDINFO
}
