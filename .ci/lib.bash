# Loaded by .ci/run and by the shell of every check: the helpers that the
# checks share, then the runner and the checks, each in a file beside this
# one named for what it holds. .ci/run puts four variables in the
# environment of every check, and all else is derived from them here:
#
#   CI_DIR      this folder
#   CI_SCRATCH  the scratch folder, which every check works in
#   CI_SOURCE   a clone of HEAD in it, which every other clone is made from
#   CI_COMMIT   HEAD's full hash, for the checks where git is hidden

CI_FIXTURE=$CI_SOURCE/tests/grid.expected
# chroot and runuser live in sbin, which not every caller's PATH holds.
PATH=$PATH:/usr/sbin:/sbin

# ends_with_grid FILE: FILE ends with the grid, the fixture's bytes.
ends_with_grid() {
    tail -c "$(wc -c <"$CI_FIXTURE")" "$1" | cmp - "$CI_FIXTURE"
}

# clone_head DIR: a clone of HEAD in DIR, which shares no file with another.
clone_head() {
    git clone -q --no-hardlinks "$CI_SOURCE" "$1"
}

# readme HEADING: the command that the README gives under HEADING.
readme() {
    awk -v heading="$1" -f "$CI_SOURCE/tests/readme.awk" "$CI_SOURCE/README.md"
}

# run_readme HEADING DIR: runs that command in DIR, as it stands.
run_readme() {
    local command
    command=$(readme "$1") && (cd "$2" && bash -ec "$command")
}

# fact NAME [PRESET]: what cmake/scripts/facts.cmake says of NAME.
fact() {
    cmake -DFACT="$1" -DPRESET="${2:-}" -P "$CI_SOURCE/cmake/scripts/facts.cmake"
}

# case_field CASE NAME: each value of NAME in CASE, a paragraph of
# "NAME: value" lines, a line each.
case_field() {
    sed -n "s/^$2: //p" <<<"$1"
}

# What a folder holds, as the suite reads it too.
# shellcheck source=../tests/folders.bash
. "$CI_SOURCE/tests/folders.bash"

# The checks, a file for each kind.
# shellcheck source=runner.bash
. "$CI_DIR/runner.bash"
# shellcheck source=lint.bash
. "$CI_DIR/lint.bash"
# shellcheck source=builds.bash
. "$CI_DIR/builds.bash"
# shellcheck source=reproduced.bash
. "$CI_DIR/reproduced.bash"
# shellcheck source=setups.bash
. "$CI_DIR/setups.bash"
# shellcheck source=remake.bash
. "$CI_DIR/remake.bash"
