# The README's two commands and a host release, run as users run them: from
# folders whose names hold what a shell, a pattern or env reads, or that
# are reached through links, or deeper than gzip can name; in checkouts of
# their own making; under linux32 or fakeroot; into a release folder that
# fills; in a clone that another user owns. Each row is one way in which a
# user's setup reaches the build. The release must publish the bytes of the
# plain host release (host/, made by host_releases), or stop in one line
# that says why; and none may write into a repository, the origin that the
# clone hard-links among them, or beside the clone.
#
# Each case is a paragraph of setups:
#
#   name      what it is
#   folder    the path of the clone in the case's folder; grid by default
#   link      yes: the case's folder is reached through a symbolic link
#   clone     an option of the git clone of the origin, a line each
#   prepare   a shell command run in the clone, as the user did
#   env       a variable of the commands' environment, NAME=VALUE, a line each
#   wrap      a command that the commands run under, a word a line
#   as        the user that runs the commands, where not root
#   release   an option of the release's configure
#   unbuilt   the line that stops the README's build command, which is all
#   refused   the line that stops the release, which publishes nothing
#   retry     a shell command in the case's folder, after which the release,
#             run again, publishes
#
# In the values, $case is the case's own folder, which holds the clone and
# its origin; $v is the version, and $long a path of over 1,024 characters.
setups() {
    cat <<'EOF'
name: a folder whose name holds a space, a quote, a $, a &, a =, a pattern and a letter not ASCII, for the source, the build and TMPDIR, with DESTDIR and CDPATH exported
folder: it's a $HOME & a=b [1] ü
env: TMPDIR=$case/tmp, it's a $HOME & a=b [1] ü
env: DESTDIR=$case/stage
env: CDPATH=.:..:/

name: a folder reached through a symbolic link, whose build/ and release folder are links too
link: yes
prepare: mkdir "$case/builds" "$case/published" && ln -s "$case/builds" build
prepare: ln -s "$case/published" "$case/linked"
release: -DGRID_RELEASE_DIR=$case/linked

name: a folder whose path is over 1,024 characters, more than gzip takes
folder: $long

name: a folder whose name holds a :, which make cannot build in: refused in one line
folder: a:b
unbuilt: grid: $case/a:b holds ':', which make or CMake would read as their own; build grid in a folder whose path holds no ;, :, # or tab

name: a sparse checkout made with core.autocrlf=true, a file marked skip-worktree and removed, one assume-unchanged, execute bits lost under core.filemode=false, and attributes that convert
clone: -c
clone: core.autocrlf=true
prepare: git sparse-checkout set --no-cone '/*' '!/.ci/builds.bash'
prepare: git update-index --skip-worktree .ci/setups.bash && rm .ci/setups.bash
prepare: git update-index --assume-unchanged NEWS
prepare: git config core.filemode false && chmod a-x .ci/run bench/startup.sh cmake/remake.sh
prepare: echo '* text=auto eol=crlf' >.git/info/attributes

name: linux32, whose kernel personality names the machine i686
wrap: linux32

name: fakeroot, as a user who is not root
as: nobody
wrap: fakeroot

name: a release folder that fills as it publishes, left as it was, and a release once there is room
prepare: mkdir "$case/small" && mount -t tmpfs -o size=740k grid-small "$case/small"
release: -DGRID_RELEASE_DIR=$case/small
refused: grid: nothing is published, and $case/small is as it was, as grid-$v.tar.gz could not be copied there: No space left on device
retry: mount -o remount,size=8m "$case/small"

name: a clone that another user owns: refused, saying how to mark it safe, and released once it is
prepare: chown -R nobody "$case/grid" && touch "$case/gitconfig"
env: GIT_CONFIG_GLOBAL=$case/gitconfig
refused: grid: git refuses to read $case/grid, as another user owns it; if you trust it, mark it safe with git config --global --add safe.directory '$case/grid', then try again
retry: git config --global --add safe.directory "$case/grid"
EOF
}

# setup_case CASE: runs the case, a paragraph of setups, in a folder of its
# own.
setup_case() {
    local case=$1 dir v long root where source release line status=0 log
    local vars=() options=() clone_options=() wrap=() run=()
    made host make_host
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
    clone_head "$dir/origin"
    mkdir -p "$(dirname "$source")"
    git clone -q "${clone_options[@]}" "$dir/origin" "$source"
    while IFS= read -r line; do
        (cd "$source" && eval "$line")
    done < <(in_case prepare)
    repositories >"$log.repositories"
    holds "$dir" >"$log.beside"

    run=(env "${vars[@]}" "${wrap[@]}")
    if [ -n "$(case_field "$case" as)" ]; then
        chown -R "$(case_field "$case" as)" "$dir"
        run=(runuser -u "$(case_field "$case" as)" -- env HOME="$dir" "${run[@]:1}")
    fi
    (cd "$where" && "${run[@]}" bash -ec "$(readme 'Build and run')") >"$log.run" 2>&1 || status=$?
    if [ -n "$(in_case unbuilt)" ]; then
        cat "$log.run"
        ((status != 0)) || { echo "it built"; return 1; }
        tr -s ' \n' ' ' <"$log.run" | grep -qF -- "$(in_case unbuilt)" || { echo "it did not say: $(in_case unbuilt)"; return 1; }
        [ "$(grep -c '^CMake Error' "$log.run")" = 1 ] || { echo "it said more than that"; return 1; }
        return
    fi
    ((status == 0)) || { tail -n 30 "$log.run"; return 1; }
    ends_with_grid "$log.run"
    (cd "$where" && "${run[@]}" bash -ec "$(readme Test)")
    release_case
    if [ -n "$(in_case refused)" ]; then
        cat "$log"
        ((status != 0)) || { echo "the release was not refused"; return 1; }
        # Whose lines ctest numbers where a test said it.
        sed 's/^[0-9]*: //' "$log" | tr -s ' \n' ' ' | grep -qF -- "$(in_case refused)" ||
            { echo "it did not say: $(in_case refused)"; return 1; }
        [ -z "$(holds "$release" 2>/dev/null)" ] || { echo "it left in $release: $(holds "$release")"; return 1; }
        (cd "$dir" && "${run[@]}" bash -ec "$(in_case retry)")
        release_case
    fi
    ((status == 0)) || { tail -n 60 "$log"; return 1; }
    diff host/build/release/SHA256SUMS "$release/SHA256SUMS"
    diff host/build/release/BUILDINFO "$release/BUILDINFO"
    repositories | diff "$log.repositories" - || { echo "a repository was written, as above"; return 1; }
    holds "$dir" | diff "$log.beside" - || { echo "it wrote beside the clone, as above"; return 1; }
}

# release_case: the host's release of the case, step by step, in $log,
# its exit status in status.
release_case() {
    status=0
    (cd "$where" && "${run[@]}" bash -ec 'rm -rf build/release-host
        cmake --preset release "$@" && cmake --build --preset release && ctest --preset release' \
        release "${options[@]}") >"$log" 2>&1 || status=$?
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

# repositories: where the clone stands, and what its work tree holds that
# differs; and every file of the origin, with its time.
repositories() {
    # Read as root, whoever owns it.
    git -c safe.directory='*' -C "$source" for-each-ref --format='%(refname) %(objectname)'
    git -c safe.directory='*' -C "$source" rev-parse HEAD
    git -c safe.directory='*' -C "$source" status --porcelain --untracked-files=no
    (cd "$dir/origin" && find . -printf '%p %s %T@\n' | LC_ALL=C sort)
}
