# The README's two commands and a host release, run as users run them: from
# folders whose names hold what a shell or a pattern reads, or reached
# through a link, or deeper than gzip can name; from a git hook; under a
# global git config of their own; in clones made with autocrlf, sparse,
# tagged, with attributes, modes or index flags of their own; with a
# generator, DESTDIR or CDPATH exported; under linux32 or fakeroot; into a
# release folder that fills. Each row is one way in
# which a user's setup reaches the build. The release must publish the
# bytes of the plain host release (host/, made by host_releases), or be
# refused in one line; and none may write into any repository (the
# origin that the clone hard-links among them, to the times of its
# files), or beside the clone.
#
# Each case is a paragraph of setup_cases:
#
#   name      what it is
#   folder    the path of the clone in the case's folder; grid by default
#   link      yes: the case's folder is reached through a symbolic link
#   clone     an option of the git clone of the origin, as the user made it
#   prepare   a shell command run in the clone, as the user did
#   env       a variable of the commands' environment, NAME=VALUE, a line
#             each
#   wrap      a command that the commands run under, a word a line
#   as        the user that runs the commands, where not root
#   git       a line of the user's global git config
#   release   an option of the release's configure
#   refused   the line that refuses the release at configure
#   fails     the line that ends a release that fails as it publishes, which
#             leaves its folder as it was
#   retry     a shell command in the case's folder, after which the failed
#             release, run again, publishes
#
# In the values, $case is the case's own folder, which holds the clone, its
# origin, a repository other/ that a hook could name, the git config, and
# hooks/, whose hooks all fail; $v is the version, and $long a path of
# over 1,024 characters.
setup_cases() {
    awk 'BEGIN { RS = ""; ORS = "\0" } { print }' <<'EOF'
name: a clone that hard-links the files of its origin, as a local git clone does
clone: --local

name: a folder whose name holds a space, a quote, a $, a &, a pattern and a letter not ASCII, for the source, the build and TMPDIR
folder: it's a $HOME & [1] ü
env: TMPDIR=$case/tmp, it's a $HOME & [1] ü

name: a folder reached through a symbolic link
link: yes

name: a folder whose path is over 1,024 characters, more than gzip takes
folder: $long

name: GIT_DIR, GIT_WORK_TREE and GIT_INDEX_FILE exported by a hook, naming another repository
env: GIT_DIR=$case/other/.git
env: GIT_WORK_TREE=$case/other
env: GIT_INDEX_FILE=$case/other/.git/index

name: a global git config that signs, starts an editor, runs hooks and converts line endings
git: [commit]
git:     gpgSign = true
git: [tag]
git:     gpgSign = true
git: [gpg]
git:     program = false
git: [core]
git:     editor = false
git:     hooksPath = $case/hooks
git:     autocrlf = true
git: [init]
git:     defaultBranch = trunk
git: [user]
git:     useConfigOnly = true

name: a clone made with core.autocrlf=true
clone: -c
clone: core.autocrlf=true

name: a checkout of the release's own tag
prepare: git tag -a "v$v" -m "grid $v"
prepare: git checkout -q "v$v"

name: a sparse checkout, whose files left out are packed as committed
prepare: git sparse-checkout set --no-cone '/*' '!/.ci/builds.bash'

name: a file marked skip-worktree and removed, and one assume-unchanged
prepare: git update-index --skip-worktree .ci/lint.bash && rm .ci/lint.bash
prepare: git update-index --assume-unchanged NEWS

name: core.filemode=false, with the execute bits lost in the work tree
prepare: git config core.filemode false && chmod a-x .ci/run bench/startup.sh cmake/remake.sh

name: a local attributes file that converts line endings, added after the checkout
prepare: echo '* text=auto eol=crlf' >.git/info/attributes

name: Ninja Multi-Config as the user's generator
env: CMAKE_GENERATOR=Ninja Multi-Config

name: linux32, whose kernel personality names the machine i686
wrap: linux32

name: fakeroot, as a user who is not root
as: nobody
wrap: fakeroot

name: an exported DESTDIR
env: DESTDIR=$case/stage

name: an exported CDPATH
env: CDPATH=.:..:/

name: MAKEFLAGS with -j and -k, which make is welcome to
env: MAKEFLAGS=-j3 -k

name: MAKEFLAGS that hands make a variable, which the release refuses as it builds
env: MAKEFLAGS=CXX_FLAGS=-O0
refused: grid: a release is built with what its preset gives, and make was handed variables, --eval or -e

name: DPKG_ADMINDIR and DPKG_ROOT naming a copy of dpkg's database that says every package is at version 99
prepare: cp -r /var/lib/dpkg "$case/dpkg" && mkdir "$case/root"
prepare: sed -i 's/^Version: .*/Version: 99/' "$case/dpkg/status"
env: DPKG_ADMINDIR=$case/dpkg
env: DPKG_ROOT=$case/root

name: TAR_OPTIONS that would leave the record of the commit out
env: TAR_OPTIONS=--exclude=.tarball-commit

name: POSIXLY_CORRECT, an exported SHELLOPTS with xtrace, and bats told to run jobs in parallel
env: POSIXLY_CORRECT=1
env: SHELLOPTS=xtrace
env: BATS_NUMBER_OF_PARALLEL_JOBS=4

name: a #!/bin/sh wrapper named cmake first in PATH
prepare: mkdir "$case/wrap" && printf '#!/bin/sh\nexec %s "$@"\n' "$(command -v cmake)" >"$case/wrap/cmake"
prepare: chmod +x "$case/wrap/cmake"
env: PATH=$case/wrap:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin

name: build/ a symbolic link to a folder elsewhere, and the release folder one too
prepare: mkdir "$case/builds" "$case/published" && ln -s "$case/builds" build
prepare: ln -s "$case/published" "$case/linked"
release: -DGRID_RELEASE_DIR=$case/linked

name: a release folder that fills as it publishes, left as it was, and a release once there is room
prepare: mkdir "$case/small" && mount -t tmpfs -o size=740k grid-small "$case/small"
release: -DGRID_RELEASE_DIR=$case/small
fails: grid: nothing is published, and $case/small is as it was, as grid-$v.tar.gz could not be copied there: No space left on device
retry: mount -o remount,size=8m "$case/small"
EOF
}

# setup_case CASE: runs the case, a paragraph of setup_cases, in a folder of
# its own.
setup_case() {
    local case=$1 dir v long root where source release line status=0 log
    local vars=() options=() clone_options=() wrap=() run=()
    dir=$PWD/setup-$RANDOM$RANDOM log=$dir.log v=$(fact version)
    long=$(printf 'a-folder-whose-name-is-long-%0200d/' 1 2 3 4 5)
    long=${long%/}
    mkdir "$dir"
    root=$dir where=$dir
    if [ "$(case_field "$case" link)" = yes ]; then
        mkdir "$dir/real" && ln -s real "$dir/link"
        root=$dir/real where=$dir/link
    fi
    line=$(in_case folder)
    source=$root/${line:-grid} where=$where/${line:-grid}
    release=$source/build/release
    mapfile -t vars < <(in_case env)
    for line in "${vars[@]}"; do
        [[ $line != TMPDIR=* ]] || mkdir -p "${line#TMPDIR=}"
    done
    mapfile -t options < <(in_case release)
    for line in "${options[@]}"; do
        [[ $line != -DGRID_RELEASE_DIR=* ]] || release=${line#-DGRID_RELEASE_DIR=}
    done
    mapfile -t clone_options < <(case_field "$case" clone)
    mapfile -t wrap < <(case_field "$case" wrap)
    in_case git >"$dir/gitconfig"
    # Hooks that fail, where the git config points at them.
    mkdir "$dir/hooks" "$dir/home"
    for line in pre-commit commit-msg post-checkout pre-push reference-transaction; do
        printf '#!/bin/sh\necho "the user'"'"'s %s hook ran" >&2\nexit 1\n' "$line" >"$dir/hooks/$line"
        chmod +x "$dir/hooks/$line"
    done

    git init -q "$dir/other"
    git -C "$dir/other" commit -q --allow-empty -m other
    clone_head "$dir/origin"
    mkdir -p "$(dirname "$source")"
    git clone -q "${clone_options[@]}" "$dir/origin" "$source"
    while IFS= read -r line; do
        (cd "$source" && eval "$line")
    done < <(in_case prepare)
    repositories >"$log.repositories"
    holds "$dir" >"$log.beside"

    run=(env GIT_CONFIG_GLOBAL="$dir/gitconfig" "${vars[@]}" "${wrap[@]}")
    if [ -n "$(case_field "$case" as)" ]; then
        chown -R "$(case_field "$case" as)" "$dir"
        run=(runuser -u "$(case_field "$case" as)" -- "${run[0]}" HOME="$dir/home" "${run[@]:1}")
    fi
    (cd "$where" && "${run[@]}" bash -ec "$(readme 'Build and run')") >"$log.run"
    ends_with_grid "$log.run"
    (cd "$where" && "${run[@]}" bash -ec "$(readme Test)")
    (cd "$where" && "${run[@]}" bash -ec \
        'cmake --preset release "$@" && cmake --build --preset release && ctest --preset release' \
        release "${options[@]}") >"$log" 2>&1 || status=$?
    if [ -n "$(in_case refused)" ]; then
        cat "$log"
        ((status != 0)) || { echo "the release was not refused"; return 1; }
        tr -s ' \n' ' ' <"$log" | grep -qF -- "$(in_case refused)" || { echo "it did not say: $(in_case refused)"; return 1; }
        [ "$(grep -c '^CMake Error' "$log")" = 1 ] || { echo "it said more than that"; return 1; }
    elif [ -n "$(in_case fails)" ]; then
        tail -n 30 "$log"
        ((status != 0)) || { echo "the release did not fail"; return 1; }
        tr -s ' \n' ' ' <"$log" | grep -qF -- "$(in_case fails)" || { echo "it did not say: $(in_case fails)"; return 1; }
        grep -qxF "grid: nothing is published, as a step of the release failed" "$log" ||
            { echo "its last lines did not say that nothing is published"; return 1; }
        [ -z "$(holds "$release")" ] || { echo "it left in $release: $(holds "$release")"; return 1; }
        (cd "$dir" && eval "$(in_case retry)")
        (cd "$where" && "${run[@]}" ctest --preset release) >"$log" 2>&1 || { tail -n 60 "$log"; return 1; }
        diff host/build/release/SHA256SUMS "$release/SHA256SUMS"
    else
        ((status == 0)) || { tail -n 60 "$log"; return 1; }
        diff host/build/release/SHA256SUMS "$release/SHA256SUMS"
        diff host/build/release/BUILDINFO "$release/BUILDINFO"
    fi
    repositories | diff "$log.repositories" - || { echo "a repository was written, as above"; return 1; }
    holds "$dir" | diff "$log.beside" - || { echo "it wrote beside the clone, as above"; return 1; }
    [ ! -e "$dir/stage" ] || { echo "it wrote in DESTDIR: $(find "$dir/stage")"; return 1; }
}

# in_case NAME: each value of NAME in the case, with $case its folder, $v
# the version and $long the long path.
in_case() {
    local line
    case_field "$case" "$1" | while IFS= read -r line; do
        line=${line//'$case'/"$dir"} line=${line//'$long'/"$long"}
        printf '%s\n' "${line//'$v'/"$v"}"
    done
}

# repositories: where each repository of the case stands, and what its
# work tree holds that differs, for the clone and other/; and every file of
# the origin, with its time.
repositories() {
    local repo
    for repo in "$source" "$dir/other"; do
        # Read as root, whoever owns it.
        git -c safe.directory='*' -C "$repo" for-each-ref --format='%(refname) %(objectname)'
        git -c safe.directory='*' -C "$repo" rev-parse HEAD
        git -c safe.directory='*' -C "$repo" status --porcelain --untracked-files=no
    done
    (cd "$dir/origin" && find . -printf '%p %s %T@\n' | LC_ALL=C sort)
}
