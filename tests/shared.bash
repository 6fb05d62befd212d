# What the suite and CI alike read: the documents' commands, the build's
# facts and what a folder holds, in the source GRID_SOURCE_DIR. Plain bash,
# nothing of bats: tests/common.bash and .ci/lib.bash load it.

# readme HEADING [DOCUMENT]: the command that DOCUMENT, the source's README
# by default, gives under HEADING.
readme() {
    awk -v heading="$1" -f "$GRID_SOURCE_DIR/tests/readme.awk" "${2:-$GRID_SOURCE_DIR/README.md}"
}

# fact NAME [PRESET]: what cmake/scripts/facts.cmake says of NAME.
fact() {
    "${CMAKE_COMMAND:-cmake}" -DFACT="$1" -DPRESET="${2:-}" \
        -P "$GRID_SOURCE_DIR/cmake/scripts/facts.cmake"
}

# holds DIR: the names in DIR, a line each, in byte order.
holds() {
    find "$1" -mindepth 1 -maxdepth 1 -printf '%P\n' | LC_ALL=C sort
}

# every_byte DIR [SKIP]: what DIR holds, but its folder SKIP: each entry's
# type and mode, each file's size and time and where each link leads, a
# line each; then each file's checksum, but where it is huge (sparse, say),
# as its size and time already show a change. A folder's time changes with
# what is made in it, and is left out.
every_byte() {
    local skip=()
    [ -z "${2:-}" ] || skip=(-path "./$2" -prune -o)
    (cd "$1" && find . "${skip[@]}" -type d -printf '%p %y %m\n' -o \
        -printf '%p %y %m %s %T@ %l\n' | LC_ALL=C sort &&
        find . "${skip[@]}" -type f -size -65M -print0 | LC_ALL=C sort -z | xargs -0r sha256sum)
}
