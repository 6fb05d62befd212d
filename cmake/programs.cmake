# grid_find_programs(VAR PROGRAM PACKAGE ...): finds each PROGRAM, in sbin
# too, as the cache variable VAR, and appends each one not found to
# grid_missing_programs and the Debian PACKAGE that brings it to
# grid_missing_packages, so that a caller can name them all at once.
include_guard(GLOBAL)

function(grid_find_programs)
    set(args ${ARGN})
    set(programs ${grid_missing_programs})
    set(packages ${grid_missing_packages})
    while(args)
        list(POP_FRONT args var program package)
        find_program(${var} ${program} PATHS /usr/sbin /sbin)
        mark_as_advanced(${var})
        if(NOT ${var})
            list(APPEND programs ${program})
            list(APPEND packages ${package})
        endif()
    endwhile()
    list(REMOVE_DUPLICATES packages)
    set(grid_missing_programs ${programs} PARENT_SCOPE)
    set(grid_missing_packages ${packages} PARENT_SCOPE)
endfunction()

# grid_lines(VAR TEXT [SEPARATOR]): the lines of TEXT (or its parts between
# SEPARATORs), in the list VAR, with %, ;, [ and ] written %25, %3B, %5B and
# %5D, which CMake's lists would read as their own. Every list of names
# that a program prints goes through it, and grid_shown_names shows them.
function(grid_lines var text)
    set(separator "\n")
    if(ARGN)
        set(separator "${ARGN}")
    endif()
    string(REPLACE "%" "%25" text "${text}")
    string(REPLACE ";" "%3B" text "${text}")
    string(REPLACE "[" "%5B" text "${text}")
    string(REPLACE "]" "%5D" text "${text}")
    string(REGEX REPLACE "${separator}$" "" text "${text}")
    string(REPLACE "${separator}" ";" text "${text}")
    set(${var} "${text}" PARENT_SCOPE)
endfunction()

# grid_shown_names(VAR SEPARATOR NAME...): the NAMEs of grid_lines in byte
# order, as they are, joined by SEPARATOR, in the string VAR.
function(grid_shown_names var separator)
    set(names ${ARGN})
    list(SORT names)
    list(JOIN names "${separator}" shown)
    string(REPLACE "%3B" ";" shown "${shown}")
    string(REPLACE "%5B" "[" shown "${shown}")
    string(REPLACE "%5D" "]" shown "${shown}")
    string(REPLACE "%25" "%" shown "${shown}")
    set(${var} "${shown}" PARENT_SCOPE)
endfunction()
