# The release, made again and again, by other users, in other folders and
# setups, and compared with the first: every one must come out the same, or
# stop in one line that says why. The whole release is in release/
# (release_here); the host's, and one made with SOURCE_DATE_EPOCH, which
# the check of a download re-makes too, in host/ and epoch/.

# release_in DIR: the README's release command in DIR publishes what
# cmake/manifest.cmake names, and nothing else, the checksums hold, and
# BUILDINFO names the commit.
release_in() {
    run_readme Release "$1"
    diff <(fact release-files release-all | LC_ALL=C sort) <(holds "$1/build/release")
    (cd "$1/build/release" && sha256sum --check --strict SHA256SUMS)
    grep -x "Source-Commit: $CI_COMMIT" "$1/build/release/BUILDINFO"
}

# same_release DIR [FIRST]: the release published in DIR is the first, or
# FIRST's.
same_release() {
    local first=${2:-release}
    made "$first" "$([ "$first" = host ] && echo make_host || echo release_here)"
    diff "$first/build/release/SHA256SUMS" "$1/SHA256SUMS"
    diff "$first/build/release/BUILDINFO" "$1/BUILDINFO"
}

# The first, as root, with files git does not track in the tree, which stay
# out of the source tarball.
release_here() {
    clone_head release
    mkdir release/untracked && touch release/untracked/file release/stray.o
    release_in release
}

# reprotest makes the release from two copies of a clean clone, varying
# between them all that it can but the user, which needs sudo rules for
# users named in advance: the release as another user stands for it.
reprotest_release() {
    clone_head reprotest && cd reprotest || return
    reprotest --variations=+all,-user_group -c "$(readme Release)" . 'build/release/*' 2>&1 |
        tee ../reprotest.log
    grep -qx "Reproduction successful" ../reprotest.log
}

release_as_another_user() {
    mkdir nobody
    clone_head nobody/grid
    chown -R nobody nobody
    runuser -u nobody -- bash -euo pipefail -c \
        '. "$CI_DIR/lib.bash"; run_readme Release nobody/grid'
    same_release nobody/grid/build/release
}

# Under an environment, a cache and a PATH that hold every setting that has
# reached a release's bytes, or stopped it: make's flags and makefiles,
# another linker and find first in PATH and the compiler's own linker, a gcc specs file,
# the variables of the compiler, CMake, dpkg, tar, gzip, git, the shells,
# bats and qemu-user, a generator, a hook's GIT_DIR, a git config that signs
# and converts line endings, a cmake script, a folder whose name holds a
# space, and settings of the cache; under linux32 and fakeroot; in a sparse
# checkout with a file removed under skip-worktree, one assume-unchanged,
# lost execute bits and attributes that convert; reached through a link,
# with build/ and the release folder links too. It publishes the plain
# bytes, and writes nothing in the origin that the clone hard-links.
release_hostile() {
    local dir="$PWD/hostile dir" env origin
    mkdir -p "$dir/bin" "$dir/lib" "$dir/dpkg" "$dir/builds" "$dir/published"
    clone_head "$dir/origin" && git clone -q "$dir/origin" "$dir/real"
    ln -s real "$dir/grid" && ln -s "$dir/builds" "$dir/real/build"
    ln -s "$dir/published" "$dir/linked"
    (cd "$dir/grid" && git sparse-checkout set --no-cone '/*' '!/.ci/builds.bash' &&
        git update-index --skip-worktree .ci/run && rm .ci/run &&
        git update-index --assume-unchanged NEWS && git config core.filemode false &&
        chmod a-x bench/startup.sh cmake/remake.sh &&
        echo '* text=auto eol=crlf' >.git/info/attributes)
    origin=$(cd "$dir/origin" && find . -printf '%p %s %T@\n' | LC_ALL=C sort)
    git init -q "$dir/other"
    ln -s "$(command -v ld.gold)" "$dir/bin/ld"
    printf '#!/bin/sh\nexec %s "$@"\n' "$(command -v cmake)" >"$dir/bin/cmake"
    # A find that finds nothing would call every release folder full.
    printf '#!/bin/sh\n' >"$dir/bin/find"
    chmod +x "$dir/bin/cmake" "$dir/bin/find"
    printf 'override CXX_FLAGS += -O0\n' >"$dir/evil.mk"
    printf '*link:\n+ --build-id=none\n' >"$dir/lib/specs"
    cp -r /var/lib/dpkg/. "$dir/dpkg" && sed -i 's/^Version: .*/Version: 99/' "$dir/dpkg/status"
    printf '%s\n' '[commit]' 'gpgSign = true' '[gpg]' 'program = false' '[core]' \
        'hooksPath = /dev/null/x' 'autocrlf = true' '[user]' 'useConfigOnly = true' \
        >"$dir/gitconfig"
    env=("MAKEFLAGS=i CXX_FLAGS=-O0" "MAKEFILES=$dir/evil.mk" "GNUMAKEFLAGS=-e"
        "PATH=$dir/bin:$PATH" "COMPILER_PATH=$dir/bin" "LIBRARY_PATH=$dir/lib"
        "GCC_EXEC_PREFIX=$dir/lib/" "CMAKE_PREFIX_PATH=$dir" "CMAKE_PROGRAM_PATH=$dir/bin"
        CXXFLAGS=-O0 "LDFLAGS=-Wl,--build-id=none" CPATH=/nonexistent CMAKE_TOOLCHAIN_FILE=/no
        CMAKE_CXX_COMPILER_LAUNCHER=false "CMAKE_GENERATOR=Ninja Multi-Config"
        CMAKE_BUILD_TYPE=Debug
        CMAKE_INSTALL_MODE=SYMLINK "DESTDIR=$dir/stage" CDPATH=.:..:/ TMOUT=1 BASH_COMPAT=4.2
        "BASH_ENV=$dir/evil.mk" "GIT_DIR=$dir/other/.git" "GIT_WORK_TREE=$dir/other"
        "GIT_CONFIG_GLOBAL=$dir/gitconfig" "DPKG_ADMINDIR=$dir/dpkg" "DPKG_ROOT=$dir"
        TAR_OPTIONS=--exclude=.tarball-commit GZIP=-1 POSIXLY_CORRECT=1 SHELLOPTS=xtrace
        BATS_NUMBER_OF_PARALLEL_JOBS=4 QEMU_STRACE=1 QEMU_CPU=max QEMU_STACK_SIZE=64
        QEMU_RESERVED_VA=0x10000 LC_ALL=de_DE.UTF-8 TZ=Pacific/Kiritimati)
    (cd "$dir/grid" && linux32 fakeroot env "${env[@]}" bash -c 'cmake --preset release-all \
        -DGRID_RELEASE_DIR="$1" -DCMAKE_BUILD_TYPE=Debug -DGRID_STATIC=OFF -DCMAKE_CXX_FLAGS=-O0 \
        "-DCMAKE_CXX_COMPILE_OBJECT=<CMAKE_CXX_COMPILER> -O0 -o <OBJECT> -c <SOURCE>" &&
        ctest --preset release-all && cmake --build --preset release-all' hostile "$dir/linked")
    same_release "$dir/published"
    [ ! -e "$dir/stage" ] || { echo "it wrote in DESTDIR"; return 1; }
    diff <(echo "$origin") <(cd "$dir/origin" && find . -printf '%p %s %T@\n' | LC_ALL=C sort) ||
        { echo "it wrote in the origin, as above"; return 1; }
}

# The README's commands in a folder whose name holds a space, a quote, a $,
# a &, a =, a pattern and a letter not ASCII, for the source, the build and
# TMPDIR, with DESTDIR and CDPATH exported: they build, run and test grid,
# and its host release publishes the plain bytes; and in a folder whose
# path holds a :, configure stops in one line.
release_in_odd_folders() {
    local dir="$PWD/it's a \$HOME & a=b [1] ü" line
    mkdir -p "$dir/tmp" a:b
    clone_head "$dir/grid" && clone_head a:b/grid
    (cd "$dir/grid" && export TMPDIR=$dir/tmp DESTDIR=$dir/stage CDPATH=.:..:/ &&
        bash -ec "$(readme 'Build and run')" >../run.log && bash -ec "$(readme Test)" &&
        cmake --workflow --preset release)
    ends_with_grid "$dir/run.log"
    same_release "$dir/grid/build/release" host
    [ ! -e "$dir/stage" ] || { echo "it wrote in DESTDIR"; return 1; }
    ! line=$(cd a:b/grid && bash -ec "$(readme 'Build and run')" 2>&1) ||
        { echo "it built in a:b"; return 1; }
    tr -s ' \n' ' ' <<<"$line" | grep -F "grid: $PWD/a:b/grid holds ':', which make or CMake \
would read as their own; build grid in a folder whose path holds no ;, :, # or tab"
}

# refused_then DIR LINE COMMAND: the host's release in the clone DIR stops,
# saying LINE, and publishes nothing; after COMMAND, it publishes the plain
# bytes in build/release/, or the folder that RELEASE names.
refused_then() {
    local log=$1.log folder=${RELEASE:-$1/build/release}
    ! (cd "$1" && cmake --preset release -DGRID_RELEASE_DIR="$folder" && ctest --preset release) \
        >"$log" 2>&1 || { cat "$log"; echo "it was not refused"; return 1; }
    # Whose lines ctest numbers, where a test said it.
    sed 's/^[0-9]*: //' "$log" | tr -s ' \n' ' ' | grep -F -- "$2" || { cat "$log"; return 1; }
    [ -z "$(holds "$folder" 2>/dev/null)" ] ||
        { echo "it left in $folder: $(holds "$folder")"; return 1; }
    eval "$3"
    (cd "$1" && cmake --preset release -DGRID_RELEASE_DIR="$folder" && ctest --preset release)
    same_release "$folder" host
}

# A release folder that fills as it publishes is left as it was, and the
# release publishes once there is room.
release_into_a_full_folder() {
    local v
    v=$(fact version)
    clone_head full/grid && mkdir full/small && mount -t tmpfs -o size=740k grid-small full/small
    RELEASE=$PWD/full/small refused_then full/grid "grid: nothing is published, and \
$PWD/full/small is as it was, as grid-$v.tar.gz could not be copied there: No space left" \
        'mount -o remount,size=8m full/small'
}

# A clone that another user owns is refused, saying how to mark it safe,
# and released once it is.
release_of_another_users_clone() {
    local clone=$PWD/foreign/grid
    clone_head "$clone" && chown -R nobody "$clone"
    export GIT_CONFIG_GLOBAL=$PWD/foreign/gitconfig
    refused_then "$clone" "grid: git refuses to read $clone, as another user owns it; if you \
trust it, mark it safe with git config --global --add safe.directory '$clone', then try again" \
        "git config --global --add safe.directory '$clone'"
}

# From the unpacked source tarball, where there is no git, hidden once the
# whole release is made; and from a tree that is neither that nor a work
# tree, which knows no commit, as BUILDINFO says.
release_from_source_tarball() {
    local version
    made release release_here
    mount --bind /dev/null "$(realpath "$(command -v git)")"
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
    made host make_host
    clone_head no-dpkg
    (cd no-dpkg && cmake --workflow --preset release)
    grep -x "Packages: unknown, as the machine that made this release had no dpkg" \
        no-dpkg/build/release/BUILDINFO
    ! grep -E "^(Build-Tools|Toolchain):" no-dpkg/build/release/BUILDINFO ||
        { echo "BUILDINFO names packages without dpkg"; return 1; }
    diff host/build/release/SHA256SUMS no-dpkg/build/release/SHA256SUMS
}

host_releases() {
    made host make_host && made epoch make_epoch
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
