# Loaded by .ci/run and by the shell of every check: what the checks share,
# and the scenarios, each in a file beside this one named for what it
# checks. .ci/run puts three variables in the environment of every check,
# and all else is derived from them here:
#
#   CI_DIR      this folder
#   CI_SCRATCH  the scratch folder, which every check works in
#   CI_SOURCE   a clone of HEAD in it, which every other clone is made from

fixture=$CI_SOURCE/tests/grid.expected
# chroot and runuser live in sbin, which not every caller's PATH holds.
PATH=$PATH:/usr/sbin:/sbin

# clone DIR: a clone of HEAD in DIR.
clone() {
    git clone -q "$CI_SOURCE" "$1"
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

# release_files PRESET: the version, then the files that PRESET publishes,
# in $version and $published.
release_files() {
    mapfile -t published < <(cmake -DPRESET="$1" -P "$CI_SOURCE/cmake/published.cmake")
    version=${published[0]}
    published=("${published[@]:1}")
}

for scenario in "$CI_DIR"/*.bash; do
    [ "$scenario" = "$CI_DIR/lib.bash" ] || . "$scenario"
done
unset scenario
