# grid_find_programs(VAR PROGRAM PACKAGE ...): finds each PROGRAM as VAR,
# with the options grid_program_paths (the PATH and sbin where unset), and
# appends each one missing to grid_missing_programs and its Debian PACKAGE
# to grid_missing_packages, for the caller to name them all at once.
include_guard(GLOBAL)

function(grid_find_programs)
    set(args ${ARGN})
    set(programs ${grid_missing_programs})
    set(packages ${grid_missing_packages})
    if(NOT DEFINED grid_program_paths)
        set(grid_program_paths PATHS /usr/sbin /sbin)
    endif()
    while(args)
        list(POP_FRONT args var program package)
        find_program(${var} ${program} ${grid_program_paths})
        mark_as_advanced(${var})
        set(${var} ${${var}} PARENT_SCOPE)
        if(NOT ${var})
            list(APPEND programs ${program})
            list(APPEND packages ${package})
        endif()
    endwhile()
    list(REMOVE_DUPLICATES packages)
    set(grid_missing_programs ${programs} PARENT_SCOPE)
    set(grid_missing_packages ${packages} PARENT_SCOPE)
endfunction()
