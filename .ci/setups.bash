# The README's test command and a host release, run as users run them: from
# folders whose names hold what a shell or a pattern reads, from a git hook,
# under a global git config of their own, in a clone made with autocrlf,
# with DESTDIR or CDPATH exported, or with a -D that would change the
# bytes. Each row is one way in which a user's setup reaches the build.
# The release must publish the bytes of the plain host release (host/, made
# by host_releases), or be refused in one line; and neither may write into
# any repository, or beside the clone.
#
# Each case is a paragraph of setup_cases:
#
#   name     what it is
#   folder   the name of the folder that holds the clone; grid by default
#   clone    options of the git clone, as the user made it
#   env      a variable of both commands' environment, NAME=VALUE, a line
#            each
#   git      a line of the user's global git config
#   release  an option of the release's configure
#   refused  the line that refuses the release, where it is refused
#
# In the values, $case is the case's own folder, which holds the clone, a
# repository other/ that a hook could name, the git config, and hooks/,
# whose hooks all fail.
setup_cases() {
    awk 'BEGIN { RS = ""; ORS = "\0" } { print }' <<'EOF'
name: a folder whose name holds a space, a quote, a $, a &, a pattern and a letter not ASCII, for the source, the build and TMPDIR
folder: it's a $HOME & [1] ü
env: TMPDIR=$case/tmp, it's a $HOME & [1] ü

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

name: an exported DESTDIR
env: DESTDIR=$case/stage

name: an exported CDPATH
env: CDPATH=.:..:/

name: a build type given to the release with -D
release: -DCMAKE_BUILD_TYPE=Debug
refused: grid: a release is built with its preset's settings alone, and these would change its bytes with nothing in BUILDINFO to say why: CMAKE_BUILD_TYPE=Debug; configure again with --fresh and without them
EOF
}

# setup_case CASE: runs the case, a paragraph of setup_cases, in a folder of
# its own.
setup_case() {
    local case=$1 dir source line vars=() options=() clone_options=() refused status=0 log
    dir=$PWD/setup-$RANDOM$RANDOM log=$dir.log
    mkdir "$dir"
    source=$dir/$(field folder)
    [ "$source" != "$dir/" ] || source=$dir/grid
    mapfile -t vars < <(in_case env)
    for line in "${vars[@]}"; do
        [[ $line != TMPDIR=* ]] || mkdir -p "${line#TMPDIR=}"
    done
    mapfile -t options < <(field release)
    mapfile -t clone_options < <(field clone)
    refused=$(field refused)
    in_case git >"$dir/gitconfig"
    # Hooks that fail, where the git config points at them.
    mkdir "$dir/hooks"
    for line in pre-commit commit-msg post-checkout pre-push reference-transaction; do
        printf '#!/bin/sh\necho "the user'"'"'s %s hook ran" >&2\nexit 1\n' "$line" >"$dir/hooks/$line"
        chmod +x "$dir/hooks/$line"
    done

    git init -q "$dir/other"
    git -C "$dir/other" commit -q --allow-empty -m other
    git clone -q "${clone_options[@]}" "$CI_SOURCE" "$source"
    repositories >"$log.repositories"
    ls -A "$dir" >"$log.beside"

    (cd "$source" && env GIT_CONFIG_GLOBAL="$dir/gitconfig" "${vars[@]}" bash -ec "$(readme Test)")
    (cd "$source" && env GIT_CONFIG_GLOBAL="$dir/gitconfig" "${vars[@]}" bash -ec \
        'cmake --preset release "$@" && cmake --build --preset release && ctest --preset release' \
        release "${options[@]}") >"$log" 2>&1 || status=$?
    if [ -n "$refused" ]; then
        cat "$log"
        ((status != 0)) || { echo "the release was not refused"; return 1; }
        tr -s ' \n' ' ' <"$log" | grep -qF -- "$refused" || { echo "it did not say: $refused"; return 1; }
        [ "$(grep -c '^CMake Error' "$log")" = 1 ] || { echo "it said more than that"; return 1; }
    else
        ((status == 0)) || { tail -n 60 "$log"; return 1; }
        diff host/build/release/SHA256SUMS "$source/build/release/SHA256SUMS"
        diff host/build/release/BUILDINFO "$source/build/release/BUILDINFO"
    fi
    repositories | diff "$log.repositories" - || { echo "a repository was written, as above"; return 1; }
    ls -A "$dir" | diff "$log.beside" - || { echo "it wrote beside the clone, as above"; return 1; }
    [ ! -e "$dir/stage" ] || { echo "it wrote in DESTDIR: $(find "$dir/stage")"; return 1; }
}

# in_case NAME: each value of NAME in the case, with $case its folder.
in_case() {
    local line
    field "$1" | while IFS= read -r line; do printf '%s\n' "${line//'$case'/"$dir"}"; done
}

# repositories: where each repository of the case stands, and what its
# work tree holds that differs, for the clone and other/.
repositories() {
    local repo
    for repo in "$source" "$dir/other"; do
        git -C "$repo" for-each-ref --format='%(refname) %(objectname)'
        git -C "$repo" rev-parse HEAD
        git -C "$repo" status --porcelain --untracked-files=no
    done
}
