# Nothing the caller hands grid may change what it prints.

setup() {
    load common
}

@test "arguments"                       { capture "$GRID" --help -v 1 '' -; assert_grid; }
@test "standard input closed"           { capture "$GRID" <&-; assert_grid; }
@test "standard input at end of file"   { capture "$GRID" </dev/null; assert_grid; }
@test "an installed locale"             { capture env LC_ALL=C.UTF-8 LANG=C.UTF-8 "$GRID"; assert_grid; }
@test "a locale that is not installed"  { capture env LC_ALL=xx_XX.UTF-8 LANG=xx_XX.UTF-8 "$GRID"; assert_grid; }
@test "LC_NUMERIC and LANG, no LC_ALL"  { capture env -u LC_ALL LC_NUMERIC=de_DE.UTF-8 LANG=en_US.UTF-8 "$GRID"; assert_grid; }
@test "an empty environment"            { capture env -i "$GRID"; assert_grid; }
