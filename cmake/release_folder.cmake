# The folder that a release is published in: absent, or an empty folder
# (a mount point, say). Nothing in it is ever replaced, so nothing of the
# user's is lost.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/manifest.cmake)

# grid_require_release_folder(DIR): stops, in one line, where DIR is not a
# folder that a release can publish in.
function(grid_require_release_folder dir)
    if(NOT IS_ABSOLUTE "${dir}" OR dir MATCHES "[;\n]")
        message(FATAL_ERROR "grid: the release folder '${dir}' is not an absolute path, or holds "
            "a ; or a newline, which CMake would split; give GRID_RELEASE_DIR another")
    endif()
    # find -empty says it of a folder alone, which nothing need be opened for;
    # the system's find, as a release runs no other program.
    if(EXISTS ${dir})
        find_program(find find NO_CACHE NO_DEFAULT_PATH PATHS ${grid_system_path} REQUIRED)
        execute_process(COMMAND ${find} -H ${dir} -maxdepth 0 -type d -empty
            OUTPUT_VARIABLE empty)
        if(empty STREQUAL "")
            message(FATAL_ERROR "grid: the release folder ${dir} is not an empty folder; a "
                "release publishes only into one that is absent or empty, so move what it holds "
                "away or give GRID_RELEASE_DIR another")
        endif()
    endif()
endfunction()

# grid_publish(DIR NAME FILE [NAME FILE]...): each FILE becomes DIR/NAME, all
# or nothing. Each is copied into a folder of this call's own in DIR first;
# where one cannot be (DIR is full, say), that folder is removed, and DIR
# too where this made it. Then each is renamed into place, never over a
# name that another has put there since; where one cannot be, those placed
# are taken out again.
function(grid_publish dir)
    grid_require_release_folder(${dir})
    set(made NO)
    if(NOT EXISTS ${dir})
        set(made YES)
    endif()
    string(RANDOM LENGTH 12 unique)
    set(staging ${dir}/.grid-publishing-${unique})
    execute_process(COMMAND mkdir -p -- ${staging} RESULT_VARIABLE failed ERROR_VARIABLE error)
    if(failed)
        string(STRIP "${error}" error)
        message(FATAL_ERROR "grid: nothing is published, as ${dir} cannot be written: ${error}")
    endif()
    set(pairs ${ARGN})
    set(names "")
    set(failure "")
    while(pairs AND NOT failure)
        list(POP_FRONT pairs name file)
        file(COPY_FILE ${file} ${staging}/${name} RESULT error)
        if(NOT error STREQUAL "0")
            set(failure "${name} could not be copied there: ${error}")
        endif()
        list(APPEND names ${name})
    endwhile()
    set(placed "")
    foreach(name IN LISTS names)
        if(NOT failure)
            file(RENAME ${staging}/${name} ${dir}/${name} NO_REPLACE RESULT error)
            if(error STREQUAL "0")
                list(APPEND placed ${dir}/${name})
            else()
                set(failure "${name} could not be put in place: ${error}")
            endif()
        endif()
    endforeach()
    file(REMOVE_RECURSE ${staging})
    if(failure)
        foreach(file IN LISTS placed)
            file(REMOVE ${file})
        endforeach()
        if(made)
            execute_process(COMMAND rmdir -- ${dir} ERROR_QUIET)
        endif()
        message(FATAL_ERROR "grid: nothing is published, and ${dir} is as it was, as ${failure}")
    endif()
endfunction()
