# Nothing the caller hands grid may change what it prints.

setup() {
    # shellcheck source=common.bash
    source "$BATS_TEST_DIRNAME/common.bash"
}

# under ENV...: grid, run by env ENV..., prints the grid alone.
under() { capture env "$@" "${grid[@]}"; assert_grid; }

@test "arguments" { capture "${grid[@]}" --help -v 1 '' -; assert_grid; }
@test "standard input closed" { capture "${grid[@]}" <&-; assert_grid; }
@test "standard input at end of file" { capture "${grid[@]}" </dev/null; assert_grid; }
@test "an installed locale" { under LC_ALL=C.UTF-8 LANG=C.UTF-8; }
@test "a locale that is not installed" { under LC_ALL=xx_XX.UTF-8 LANG=xx_XX.UTF-8; }
@test "LC_NUMERIC and LANG, no LC_ALL" { under -u LC_ALL LC_NUMERIC=de_DE.UTF-8 LANG=en_US.UTF-8; }
@test "an empty environment" { under -i; }

# grid reads no input, so all that waits on its standard input is still
# there for a reader that runs after it, whether it comes as a file, whose
# offset the two share, or as a pipe.
left_unread() {
    input="$BATS_TEST_TMPDIR/input" rest="$BATS_TEST_TMPDIR/rest"
    seq 1 1000 >"$input"
    case $1 in
    file) { capture "${grid[@]}"; cat >"$rest"; } <"$input" ;;
    pipe) { capture "${grid[@]}"; cat >"$rest"; } < <(cat "$input") ;;
    esac
    assert_grid
    cmp -s "$input" "$rest" ||
        fail "grid consumed $(($(wc -c <"$input") - $(wc -c <"$rest"))) bytes of its standard input"
}

@test "standard input, a file holding data, is left unread" { left_unread file; }
@test "standard input, a pipe holding data, is left unread" { left_unread pipe; }
