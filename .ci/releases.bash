# The release, made again and again, by other users and under other
# conditions, and compared with the first: every one must come out the
# same. The first, the whole release, is in release/ (release_here); the
# host's and one made with SOURCE_DATE_EPOCH, which the check of a download
# re-makes too, are in host/ and epoch/ (host_releases).

# release_in DIR: the README's release command in DIR publishes what
# cmake/manifest.cmake names, and nothing else, the checksums hold, and
# BUILDINFO names the commit.
release_in() {
    run_readme Release "$1"
    diff <(fact release-files release-all | LC_ALL=C sort) <(holds "$1/build/release")
    (cd "$1/build/release" && sha256sum --check --strict SHA256SUMS)
    grep -x "Source-Commit: $CI_COMMIT" "$1/build/release/BUILDINFO"
}

# same_release DIR: the release published in DIR is the first.
same_release() {
    made release release_here
    diff release/build/release/SHA256SUMS "$1/SHA256SUMS"
    diff release/build/release/BUILDINFO "$1/BUILDINFO"
}

# The first, as root, with files git does not track in the tree, which stay
# out of the source tarball.
release_here() {
    clone_head release
    mkdir release/untracked && touch release/untracked/file release/stray.o
    release_in release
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

# Under an environment, a cache and a PATH that hold every setting that has
# reached a release's bytes, or stopped it, elsewhere: make's flags and
# makefiles; another linker first in PATH and in the compiler's own; a gcc
# specs file; the compiler's, CMake's, dpkg's, tar's, gzip's, git's, the
# shells', bats' and qemu-user's variables; a generator; a hook's GIT_DIR
# and a global git config that signs, runs hooks and converts line endings;
# a cmake that is a script, in a folder whose name holds a space; and the
# cache's own settings, given at configure. It publishes the plain bytes.
release_hostile() {
    local dir="$PWD/hostile dir" env
    mkdir -p "$dir/bin" "$dir/lib" "$dir/dpkg"
    clone_head "$dir/grid"
    git init -q "$dir/other"
    ln -s "$(command -v ld.gold)" "$dir/bin/ld"
    printf '#!/bin/sh\nexec %s "$@"\n' "$(command -v cmake)" >"$dir/bin/cmake"
    chmod +x "$dir/bin/cmake"
    printf 'override CXX_FLAGS += -O0\n' >"$dir/evil.mk"
    printf '*link:\n+ --build-id=none\n' >"$dir/lib/specs"
    cp -r /var/lib/dpkg/. "$dir/dpkg" && sed -i 's/^Version: .*/Version: 99/' "$dir/dpkg/status"
    printf '[commit]\n\tgpgSign = true\n[gpg]\n\tprogram = false\n[core]\n\thooksPath = /dev/null/x\n\tautocrlf = true\n[user]\n\tuseConfigOnly = true\n' >"$dir/gitconfig"
    env=("MAKEFLAGS=i CXX_FLAGS=-O0" "MAKEFILES=$dir/evil.mk" "GNUMAKEFLAGS=-e"
        "PATH=$dir/bin:$PATH" "COMPILER_PATH=$dir/bin" "LIBRARY_PATH=$dir/lib"
        "GCC_EXEC_PREFIX=$dir/lib/" "CMAKE_PREFIX_PATH=$dir" "CMAKE_PROGRAM_PATH=$dir/bin"
        CXXFLAGS=-O0 "LDFLAGS=-Wl,--build-id=none" CPATH=/nonexistent CMAKE_TOOLCHAIN_FILE=/nonexistent
        CMAKE_CXX_COMPILER_LAUNCHER=false "CMAKE_GENERATOR=Ninja Multi-Config" CMAKE_BUILD_TYPE=Debug
        CMAKE_INSTALL_MODE=SYMLINK "DESTDIR=$dir/stage" CDPATH=.:..:/ TMOUT=1 BASH_COMPAT=4.2
        "BASH_ENV=$dir/evil.mk" "GIT_DIR=$dir/other/.git" "GIT_WORK_TREE=$dir/other"
        "GIT_CONFIG_GLOBAL=$dir/gitconfig" "DPKG_ADMINDIR=$dir/dpkg" "DPKG_ROOT=$dir"
        TAR_OPTIONS=--exclude=.tarball-commit GZIP=-1 POSIXLY_CORRECT=1 SHELLOPTS=xtrace
        BATS_NUMBER_OF_PARALLEL_JOBS=4 QEMU_STRACE=1 QEMU_CPU=max QEMU_STACK_SIZE=64
        QEMU_RESERVED_VA=0x10000 LC_ALL=de_DE.UTF-8 TZ=Pacific/Kiritimati)
    (cd "$dir/grid" && env "${env[@]}" cmake --preset release-all -DCMAKE_BUILD_TYPE=Debug \
        -DGRID_STATIC=OFF -DCMAKE_CXX_FLAGS=-O0 '-DCMAKE_CXX_COMPILE_OBJECT=<CMAKE_CXX_COMPILER> -O0 -o <OBJECT> -c <SOURCE>' &&
        env "${env[@]}" ctest --preset release-all && env "${env[@]}" cmake --build --preset release-all)
    same_release "$dir/grid/build/release"
    [ ! -e "$dir/stage" ] || { echo "it wrote in DESTDIR"; return 1; }
}

# From the unpacked source tarball, where there is no git; and from a tree
# that is neither that nor a work tree, which knows no commit, as BUILDINFO
# says.
release_from_source_tarball() {
    local version
    made release release_here
    version=$(fact version)
    mkdir unpacked
    tar -xzf "release/build/release/grid-$version.tar.gz" -C unpacked
    release_in "unpacked/grid-$version"
    same_release "unpacked/grid-$version/build/release"
    cd "unpacked/grid-$version" && rm -r .tarball-commit build && cmake --workflow --preset release
    grep -x "Source-Commit: $(fact no-commit)" build/release/BUILDINFO
}

# Where there is no dpkg, the host's release is the published one, and
# BUILDINFO says in one line that it knows no packages.
release_without_dpkg() {
    local buildinfo=no-dpkg/build/release/BUILDINFO
    made release release_here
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
    made host make_host
    made epoch make_epoch
    grep -x "Source-Date-Epoch: 1766361600" epoch/build/release/BUILDINFO
}
make_host() {
    clone_head host
    (cd host && cmake --workflow --preset release)
}
make_epoch() {
    clone_head epoch
    (cd epoch && SOURCE_DATE_EPOCH=1766361600 cmake --workflow --preset release)
}
