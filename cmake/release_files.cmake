# What a release publishes, named from the source alone: the source
# tarball, a binary tarball for each architecture of the preset (every row
# of the table for release-all, the build machine for release), SHA256SUMS
# and BUILDINFO. The tarballs come first, in the order SHA256SUMS lists
# them. The release's publish step checks that it made exactly these.
#
# Run as a script, this prints the version, then the files, one a line; or,
# given the folder a release publishes in, says what it holds, as the
# release's last lines:
#
#   cmake -DPRESET=release|release-all -P release_files.cmake
#   cmake -DRELEASE_DIR= -P release_files.cmake
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/architectures.cmake)

# grid_release_files(VAR PRESET): the files, in the list VAR, and the version
# in grid_version.
function(grid_release_files var preset)
    # The version has one source, project() in CMakeLists.txt.
    file(READ ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../CMakeLists.txt top)
    if(NOT top MATCHES "project\\(grid[ \t\n]+VERSION[ \t\n]+([0-9][^ \t\n)]*)")
        message(FATAL_ERROR "grid: CMakeLists.txt's project() names no VERSION")
    endif()
    set(version ${CMAKE_MATCH_1})
    if(preset STREQUAL "release-all")
        set(architectures ${grid_native_architecture} ${grid_foreign_architectures})
    elseif(preset STREQUAL "release")
        cmake_host_system_information(RESULT architectures QUERY OS_PLATFORM)
    else()
        message(FATAL_ERROR "grid: no release preset '${preset}'; there are release and release-all")
    endif()
    set(files grid-${version}.tar.gz)
    foreach(arch IN LISTS architectures)
        list(APPEND files grid-${version}-Linux-${arch}.tar.gz)
    endforeach()
    list(SORT files)
    set(${var} ${files} SHA256SUMS BUILDINFO PARENT_SCOPE)
    set(grid_version ${version} PARENT_SCOPE)
endfunction()

# grid_list_folder(DIR VAR): the entries of the folder DIR, in the list
# VAR, each "TYPE NAME": find's letter for its type (f a file, d a folder,
# l a link, p a FIFO, s a socket, c or b a device) and its name, with %, ;,
# [ and ] written %25, %3B, %5B and %5D, which CMake's lists would read as
# their own. The folder is listed by find, never globbed, so that its name
# may hold what a pattern would read, and nothing in it is opened.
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
    string(REPLACE "%" "%25" listing "${listing}")
    string(REPLACE ";" "%3B" listing "${listing}")
    string(REPLACE "[" "%5B" listing "${listing}")
    string(REPLACE "]" "%5D" listing "${listing}")
    string(REGEX REPLACE "/$" "" listing "${listing}")
    string(REPLACE "/" ";" listing "${listing}")
    set(${var} ${listing} PARENT_SCOPE)
endfunction()

# grid_shown_names(VAR SEPARATOR NAME...): the NAMEs of grid_list_folder in
# byte order, as they are, joined by SEPARATOR, in the string VAR.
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

# grid_earlier_release(DIR VAR): the files of the folder DIR that a release
# of grid published there, in the list VAR: nothing, or a whole release as
# publish.cmake writes it. That is a SHA256SUMS of one version's source
# tarball and binary tarballs, in order, each of them here with the sum it
# gives, and a BUILDINFO of that version whose binaries are those. Anything
# else in DIR is not grid's to remove, so it stops the release, named.
function(grid_earlier_release dir var)
    if(EXISTS ${dir} AND NOT IS_DIRECTORY ${dir})
        message(FATAL_ERROR "grid: the release folder ${dir} is a file, not a folder")
    endif()
    set(entries "")
    if(IS_DIRECTORY ${dir})
        grid_list_folder(${dir} entries)
    endif()
    if(NOT entries)
        set(${var} "" PARENT_SCOPE)
        return()
    endif()

    set(ours "")
    set(sums "")
    set(buildinfo "")
    # Only regular files can be grid's, and these two are read only when
    # they are, within bounds that a release keeps far within.
    if("f SHA256SUMS" IN_LIST entries AND "f BUILDINFO" IN_LIST entries)
        file(SIZE ${dir}/SHA256SUMS size)
        file(SIZE ${dir}/BUILDINFO buildinfo_size)
        if(size LESS_EQUAL 8192 AND buildinfo_size LESS_EQUAL 65536)
            file(READ ${dir}/SHA256SUMS sums)
            file(READ ${dir}/BUILDINFO buildinfo)
        endif()
    endif()
    string(REPEAT "[0-9a-f]" 64 hex)
    set(pattern "${hex}  grid-[0-9][0-9.]*(-Linux-[A-Za-z0-9_]+)?\\.tar\\.gz\n")
    if(sums MATCHES "^(${pattern})+$" AND sums MATCHES "  grid-([0-9][0-9.]*)\\.tar\\.gz\n")
        set(version ${CMAKE_MATCH_1})
        string(REPLACE "." "\\." binary "grid-${version}-Linux-")
        string(REGEX MATCHALL "[^\n]+" lines "${sums}")
        set(listed "")
        set(binaries "")
        set(whole TRUE)
        foreach(line IN LISTS lines)
            string(REGEX MATCH "^([0-9a-f]+)  (.*)$" line "${line}")
            set(sum ${CMAKE_MATCH_1})
            set(name ${CMAKE_MATCH_2})
            list(APPEND listed ${name})
            if(name MATCHES "^${binary}")
                list(APPEND binaries ${name})
            elseif(NOT name STREQUAL "grid-${version}.tar.gz")
                set(whole FALSE)
            endif()
            if(NOT "f ${name}" IN_LIST entries)
                set(whole FALSE)
                continue()
            endif()
            file(SIZE ${dir}/${name} size)
            if(size GREATER 8388608)
                set(whole FALSE)
                continue()
            endif()
            file(SHA256 ${dir}/${name} actual)
            if(NOT actual STREQUAL sum)
                set(whole FALSE)
            endif()
        endforeach()
        # In order, each once.
        set(sorted ${listed})
        list(SORT sorted)
        list(REMOVE_DUPLICATES sorted)
        string(REGEX MATCHALL "\nBinary: [^\n]*" named "${buildinfo}")
        list(TRANSFORM named REPLACE "^\nBinary: " "")
        list(SORT named)
        if(whole AND binaries AND sorted STREQUAL listed AND named STREQUAL binaries
                AND buildinfo MATCHES "^Format: 1\\.0\nSource: grid\nVersion: ${version}\n")
            set(ours SHA256SUMS BUILDINFO ${listed})
        endif()
    endif()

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

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    if(DEFINED RELEASE_DIR)
        set(files "")
        if(IS_DIRECTORY ${RELEASE_DIR})
            grid_list_folder(${RELEASE_DIR} files)
        endif()
        if(files)
            list(TRANSFORM files REPLACE "^. " "")
            grid_shown_names(files "\n  " ${files})
            set(said "grid: the release is published in ${RELEASE_DIR}:\n  ${files}")
        else()
            set(said "grid: nothing is published, as a step of the release failed")
        endif()
    else()
        grid_release_files(files "${PRESET}")
        list(JOIN files "\n" files)
        set(said "${grid_version}\n${files}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${said}")
endif()
