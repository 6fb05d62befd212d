# The programs that the suites need, each with its cache variable and the
# Debian package that brings it. grid itself needs none of them.
#
# Run as a script, this prints the packages, in one line; with -DPROGRAMS=ON,
# each program and then its package, in one line.
set(grid_test_tools
    BATS_EXECUTABLE bats bats
    STRACE_EXECUTABLE strace strace
    SCRIPT_EXECUTABLE script bsdutils
    READELF_EXECUTABLE readelf binutils
    CMP_EXECUTABLE cmp diffutils
    DIFF_EXECUTABLE diff diffutils)

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    set(packages "")
    while(grid_test_tools)
        list(POP_FRONT grid_test_tools var program package)
        if(PROGRAMS)
            list(APPEND packages ${program})
        endif()
        list(APPEND packages ${package})
    endwhile()
    if(NOT PROGRAMS)
        list(REMOVE_DUPLICATES packages)
    endif()
    list(JOIN packages " " packages)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${packages}")
endif()
