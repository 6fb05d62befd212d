# The folder a release publishes in: what may be there (an earlier release
# of grid, whole, and nothing else) and how a release takes its place, all
# or nothing. The folder is listed, never globbed, so that its name may
# hold what a pattern would read, and nothing in it but a regular file is
# opened, within the bounds of cmake/manifest.cmake.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/programs.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/manifest.cmake)

# grid_list_folder(DIR VAR): the entries of the folder DIR, in the list
# VAR, each "TYPE NAME", encoded by grid_lines: find's letter for its type
# (f a file, d a folder, l a link, p a FIFO, s a socket, c or b a device)
# and its name.
function(grid_list_folder dir var)
    if(NOT GRID_FIND)
        find_program(GRID_FIND find)
    endif()
    # No name holds a /, so each ends with one.
    execute_process(COMMAND ${GRID_FIND} ${dir}/ -mindepth 1 -maxdepth 1 -printf "%y %P/"
        OUTPUT_VARIABLE listing ERROR_VARIABLE error RESULT_VARIABLE failed)
    if(failed)
        string(REGEX MATCH "[^\n]*" error "${error}")
        message(FATAL_ERROR "grid: cannot list the release folder ${dir}: ${error}")
    endif()
    grid_lines(listing "${listing}" /)
    set(${var} ${listing} PARENT_SCOPE)
endfunction()

# grid_earlier_release(DIR VAR): the files of the folder DIR that a release
# of grid published there, in the list VAR: nothing, or a whole release as
# cmake/scripts/publish.cmake writes it. That is a SHA256SUMS of one
# version's source tarball and binary tarballs, in order, each of them here
# with the sum it gives, and a BUILDINFO of that version whose binaries are
# those. Anything else in DIR is not grid's to remove, so it stops the
# release, named.
function(grid_earlier_release dir var)
    if(EXISTS ${dir} AND NOT IS_DIRECTORY ${dir})
        message(FATAL_ERROR "grid: the release folder ${dir} is a file, not a folder")
    endif()
    set(entries "")
    if(IS_DIRECTORY ${dir})
        grid_list_folder(${dir} entries)
    endif()
    grid_whole_release(${dir} "${entries}" ours)
    set(others ${entries})
    foreach(name IN LISTS ours)
        list(REMOVE_ITEM others "f ${name}")
    endforeach()
    if(others)
        list(TRANSFORM others REPLACE "^. " "")
        grid_shown_names(others ", " ${others})
        message(FATAL_ERROR "grid: the release folder ${dir} holds what is not an earlier release of "
            "grid, whole: ${others}; a release publishes only into a folder that holds nothing else, "
            "so move them away or give another GRID_RELEASE_DIR")
    endif()
    set(${var} ${ours} PARENT_SCOPE)
endfunction()

# grid_whole_release(DIR ENTRIES VAR): the names of the whole release that
# the folder DIR holds, whose entries grid_list_folder gave as ENTRIES, in
# VAR; nothing where it holds none.
function(grid_whole_release dir entries var)
    set(${var} "" PARENT_SCOPE)
    # Only regular files can be grid's, and these two are read only when
    # they are, within their bounds.
    if(NOT "f SHA256SUMS" IN_LIST entries OR NOT "f BUILDINFO" IN_LIST entries)
        return()
    endif()
    file(SIZE ${dir}/SHA256SUMS size)
    file(SIZE ${dir}/BUILDINFO buildinfo_size)
    if(size GREATER grid_max_sums OR buildinfo_size GREATER grid_max_buildinfo)
        return()
    endif()
    file(READ ${dir}/SHA256SUMS sums)
    file(READ ${dir}/BUILDINFO buildinfo)
    string(REPEAT "[0-9a-f]" 64 hex)
    set(pattern "${hex}  grid-${grid_version_pattern}(-Linux-[A-Za-z0-9_]+)?\\.tar\\.gz\n")
    if(NOT sums MATCHES "^(${pattern})+$"
            OR NOT sums MATCHES "  grid-(${grid_version_pattern})\\.tar\\.gz\n")
        return()
    endif()
    set(version ${CMAKE_MATCH_1})
    if(NOT buildinfo MATCHES "^Format: 1\\.0\nSource: grid\nVersion: ${version}\n")
        return()
    endif()
    # Each file that it lists is here, within its bound, with its sum.
    string(REGEX MATCHALL "[^\n]+" lines "${sums}")
    set(listed "")
    foreach(line IN LISTS lines)
        string(REGEX MATCH "^([0-9a-f]+)  (.*)$" line "${line}")
        set(sum ${CMAKE_MATCH_1})
        set(name ${CMAKE_MATCH_2})
        list(APPEND listed ${name})
        if(NOT "f ${name}" IN_LIST entries)
            return()
        endif()
        file(SIZE ${dir}/${name} size)
        if(size GREATER grid_max_tarball)
            return()
        endif()
        file(SHA256 ${dir}/${name} actual)
        if(NOT actual STREQUAL sum)
            return()
        endif()
    endforeach()
    # And those are, each once and in order, the source tarball and the
    # binaries of that version that BUILDINFO names.
    string(REGEX MATCHALL "\nBinary: [^\n]*" binaries "${buildinfo}")
    list(TRANSFORM binaries REPLACE "^\nBinary: " "")
    string(REPLACE "." "\\." prefix "grid-${version}-Linux-")
    set(others ${binaries})
    list(FILTER others EXCLUDE REGEX "^${prefix}")
    set(expected grid-${version}.tar.gz ${binaries})
    list(SORT expected)
    list(REMOVE_DUPLICATES expected)
    if(binaries AND NOT others AND listed STREQUAL expected)
        set(${var} SHA256SUMS BUILDINFO ${listed} PARENT_SCOPE)
    endif()
endfunction()

# grid_publish(DIR EARLIER NAME FILE [NAME FILE]...): each FILE becomes
# DIR/NAME, in place of the earlier release whose names are the list
# EARLIER, all or nothing. Every file is first copied into a folder of its
# own in DIR; where one cannot be, that folder is removed and DIR is left
# as it was. Only then is the earlier release moved aside and each file
# renamed into place, never over a name that is there, so that what
# another has put there since the check, a link among them, is neither
# replaced nor written through; where a rename fails, all are moved back.
function(grid_publish dir earlier)
    set(pairs ${ARGN})
    string(RANDOM LENGTH 16 unique)
    set(staging ${dir}/.grid-publishing.${unique})
    set(made_dir FALSE)
    if(NOT IS_DIRECTORY ${dir})
        set(made_dir TRUE)
    endif()
    file(MAKE_DIRECTORY ${staging}/earlier)
    set(names "")
    while(pairs)
        list(POP_FRONT pairs name file)
        list(APPEND names ${name})
        file(COPY_FILE ${file} ${staging}/${name} RESULT error)
        if(NOT error STREQUAL "0")
            grid_unstage(${staging} ${made_dir})
            message(FATAL_ERROR "grid: nothing is published, and ${dir} is as it was, as ${name} "
                "could not be copied there: ${error}")
        endif()
    endwhile()

    set(moved "")
    set(placed "")
    set(failure "")
    foreach(name IN LISTS earlier)
        grid_move(${dir}/${name} ${staging}/earlier/${name} error)
        if(error)
            set(failure "the earlier ${name} could not be moved aside: ${error}")
            break()
        endif()
        list(APPEND moved ${name})
    endforeach()
    if(NOT failure)
        foreach(name IN LISTS names)
            grid_move(${staging}/${name} ${dir}/${name} error)
            if(error)
                set(failure "${name} could not be put in place: ${error}")
                break()
            endif()
            list(APPEND placed ${name})
        endforeach()
    endif()
    if(failure)
        # Said to be as it was only where every file is back; where one
        # could not be, as another put a file by its name, the folder that
        # holds it is left, and named.
        set(lost "")
        foreach(name IN LISTS placed)
            file(RENAME ${dir}/${name} ${staging}/${name} RESULT error)
        endforeach()
        foreach(name IN LISTS moved)
            grid_move(${staging}/earlier/${name} ${dir}/${name} error)
            if(error)
                list(APPEND lost ${name})
            endif()
        endforeach()
        if(lost)
            grid_shown_names(lost ", " ${lost})
            message(FATAL_ERROR "grid: nothing is published, as ${failure}; and ${dir} is not as it "
                "was, as the earlier ${lost} could not be put back, and are in ${staging}/earlier")
        endif()
        grid_unstage(${staging} ${made_dir})
        message(FATAL_ERROR "grid: nothing is published, and ${dir} is as it was, as ${failure}")
    endif()
    file(REMOVE_RECURSE ${staging})
endfunction()

# grid_move(FROM TO VAR): the file FROM renamed TO, never over a name that
# is there, which link(2) refuses; in VAR, nothing, or why it failed.
function(grid_move from to var)
    execute_process(COMMAND ln -- ${from} ${to} RESULT_VARIABLE failed ERROR_VARIABLE error)
    if(failed)
        string(REGEX MATCH "[^\n]*" error "${error}")
        set(${var} "${error}" PARENT_SCOPE)
        return()
    endif()
    file(REMOVE ${from})
    set(${var} "" PARENT_SCOPE)
endfunction()

# grid_unstage(STAGING MADE_DIR): removes the folder STAGING, and the
# release folder that holds it where this made it, if it is then empty:
# rmdir removes none that is not.
function(grid_unstage staging made_dir)
    file(REMOVE_RECURSE ${staging})
    if(made_dir)
        get_filename_component(dir ${staging} DIRECTORY)
        execute_process(COMMAND rmdir -- ${dir} OUTPUT_QUIET ERROR_QUIET)
    endif()
endfunction()
