# The programs that the suites need, each with its cache variable and the
# Debian package that brings it. grid itself needs none of them.
# cmake/scripts/facts.cmake prints them for the shell.
include_guard(GLOBAL)

set(grid_test_tools
    BATS_EXECUTABLE bats bats
    STRACE_EXECUTABLE strace strace
    SCRIPT_EXECUTABLE script bsdutils
    READELF_EXECUTABLE readelf binutils
    CMP_EXECUTABLE cmp diffutils
    DIFF_EXECUTABLE diff diffutils)
