# Loaded by every suite. grid's output is compared byte for byte, so runs are
# captured into files: bats' own `run` drops trailing newlines and mixes the
# two streams.

: "${GRID:?GRID must name the grid executable under test}"
FIXTURE="$BATS_TEST_DIRNAME/grid.expected"
# What runs grid: in a cross build, the emulator, a dynamically linked host
# program in which what the caller preloads would run and could take a
# descriptor that a case closed; natively, grid by a name that holds no =,
# which env would take for a variable to set.
read -r -a emulator <<<"${GRID_EMULATOR:-}"
# shellcheck disable=SC2034 # the suites that source this file run it
if ((${#emulator[@]})); then
    emulator=(env -u LD_PRELOAD "${emulator[@]}") grid=("${emulator[@]}" "$GRID")
else
    grid=(env -C "${GRID%/*}" "./${GRID##*/}")
fi
out="$BATS_TEST_TMPDIR/stdout"
err="$BATS_TEST_TMPDIR/stderr"

# shellcheck source=shared.bash
source "$BATS_TEST_DIRNAME/shared.bash"

fail() {
    printf '%s\n' "$*" >&2
    return 1
}

# row NAME COMMAND...: COMMAND as the row NAME of a table, in a shell of its
# own, so that a row that fails is named and hides no row after it;
# rows_passed, after the last, fails where one did.
row() {
    ("${@:2}") &
    wait "$!" || { printf 'the row "%s" failed, as above\n' "$1" >&2; failed_rows=1; }
}
rows_passed() { ((!${failed_rows:-0})); }

# Runs the command with both streams captured; redirections given with the
# call (stdin closed, say) reach the command.
capture() {
    status=0
    "$@" >"$out" 2>"$err" || status=$?
}

# As capture, but standard output stays whatever the caller made it.
capture_stderr() {
    status=0
    "$@" 2>"$err" || status=$?
}

# program_headers FILE: readelf's program headers and dynamic section of the
# executable FILE in $output; a static one has no INTERP and no NEEDED.
program_headers() {
    output=$(readelf --program-headers --dynamic --wide "$1" 2>&1) || fail "$output"
    [[ "$output" == *"LOAD"* ]] || fail "readelf showed no program headers"
}

# A command that fails for a reason of the machine says why on its
# standard error, which the failure shows.
assert_status() {
    [ "$status" -eq "$1" ] ||
        fail "exit status $status, expected $1; its standard error: $(head -c 2000 "$err")"
}

assert_no_stderr() {
    [ ! -s "$err" ] || fail "unexpected standard error: $(cat "$err")"
}

# The captured run printed exactly the grid, succeeded and said nothing else.
assert_grid() {
    assert_status 0
    cmp -s "$FIXTURE" "$out" ||
        fail "standard output is not the grid:" "$(diff "$FIXTURE" "$out" | head -n 20)"
    assert_no_stderr
}

# The documents that an install puts in its docdir, as the build names them.
read -r -a DOCUMENTS <<<"${GRID_DOCUMENTS:?GRID_DOCUMENTS must name the documents}"

# as_written HEADING PREFIX: the README's command under HEADING as a user
# who installs into PREFIX runs it: its /usr/local is PREFIX and its
# build/default the build under test, each quoted, and sudo dropped.
as_written() {
    local command prefix build
    command=$(readme "$1") || return
    prefix=$(printf %q "$2") build=$(printf %q "$GRID_BUILD_DIR")
    # Through marks that no path holds, so that neither is read in the other.
    command=${command//\/usr\/local/$'\1'}
    command=${command//build\/default/$'\2'}
    command=${command//sudo /}
    command=${command//$'\1'/"$prefix"}
    printf '%s\n' "${command//$'\2'/"$build"}"
}

# assert_installed PREFIX: under PREFIX are a grid that prints the grid, the
# man page that the build made and every document, in the build's folders.
assert_installed() {
    capture "${emulator[@]}" "$1/$GRID_BINDIR/grid"
    assert_grid
    cmp "$GRID_MANPAGE" "$1/$GRID_MANDIR/man1/grid.1" ||
        fail "the man page under $1 is not the build's"
    for doc in "${DOCUMENTS[@]}"; do
        [ -s "$1/$GRID_DOCDIR/$doc" ] || fail "no $doc under $1/$GRID_DOCDIR"
    done
}

# assert_installs_and_removes HEADING PREFIX [DIR]: the README's install
# under HEADING, run in DIR, installs all under PREFIX, each document's
# links leading to one beside it; and the README's removal leaves PREFIX as
# it was, with the files of others that it held.
assert_installs_and_removes() {
    local heading=$1 prefix=$2 dir=${3:-$PWD} before doc link install remove
    install=$(as_written "$heading" "$prefix") && remove=$(as_written Removing "$prefix") || return
    mkdir -p "$prefix"/{bin,share/man/man1,share/doc/other}
    touch "$prefix"/{bin,share/man/man1,share/doc/other}/other
    before=$(every_byte "$prefix")
    (cd "$dir" && bash -ec "$install") >/dev/null
    assert_installed "$prefix"
    # Markdown links, "](target)", to a file beside the document.
    for doc in "$prefix/$GRID_DOCDIR"/*.md; do
        while IFS= read -r link; do
            [ -e "$prefix/$GRID_DOCDIR/$link" ] ||
                fail "${doc##*/} links to $link, which is not installed beside it"
        done < <(grep -o '\]([^)#:]*)' "$doc" | sed 's/^](//; s/)$//')
    done
    (cd "$dir" && bash -ec "$remove")
    diff <(echo "$before") <(every_byte "$prefix") ||
        fail "removed as the README says, $prefix is not as it was, as above"
}
