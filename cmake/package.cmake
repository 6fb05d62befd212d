# Read by cpack before each package it makes. The source tarball must hold
# the project's tracked files and nothing else: in a git work tree, whatever
# git does not track (build trees, editors' and users' own files) is left
# out. In an unpacked tarball there is no git, and every file was tracked
# when it was made, so only build trees are left out.

# Only the source package installs directories.
if(NOT CPACK_INSTALLED_DIRECTORIES)
    return()
endif()
list(GET CPACK_INSTALLED_DIRECTORIES 0 source_dir)
get_filename_component(source_dir "${source_dir}" REALPATH)

# Matches the path and, if it is a directory, everything under it.
function(grid_leave_out path)
    string(REGEX REPLACE "/$" "" path "${path}")
    string(REGEX REPLACE "([][.*+?^$()|{}\\\\])" "\\\\\\1" pattern "${path}")
    set(CPACK_IGNORE_FILES ${CPACK_IGNORE_FILES} "^${pattern}(/|$)" PARENT_SCOPE)
endfunction()

set(CPACK_IGNORE_FILES "")
grid_leave_out("${source_dir}/.git")

find_program(GRID_GIT git)
set(toplevel "")
if(GRID_GIT)
    # Outside a work tree this prints nothing, leaving toplevel empty.
    execute_process(COMMAND "${GRID_GIT}" -C "${source_dir}" rev-parse --show-toplevel
        OUTPUT_VARIABLE toplevel OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()

# A tarball unpacked inside some other repository is not that repository's.
if(toplevel STREQUAL source_dir)
    execute_process(
        COMMAND "${GRID_GIT}" -C "${source_dir}" -c core.quotePath=false
            ls-files --others --directory
        OUTPUT_VARIABLE untracked RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "grid: git cannot list the untracked files of ${source_dir}")
    endif()
    string(REGEX REPLACE "\n$" "" untracked "${untracked}")
    string(REPLACE "\n" ";" untracked "${untracked}")
    foreach(path IN LISTS untracked)
        grid_leave_out("${source_dir}/${path}")
    endforeach()
else()
    grid_leave_out("${source_dir}/build")
    foreach(dir IN LISTS CPACK_BUILD_SOURCE_DIRS)
        get_filename_component(dir "${dir}" REALPATH)
        if(NOT dir STREQUAL source_dir)
            grid_leave_out("${dir}")
        endif()
    endforeach()
endif()
