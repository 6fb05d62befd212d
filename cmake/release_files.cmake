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

# grid_earlier_release(DIR VAR): the files of the folder DIR that a release
# of grid published there, in the list VAR: its SHA256SUMS, each tarball
# that it lists with the sum it gives, and its BUILDINFO. Anything else in
# DIR is not grid's to remove, so it stops the release, named.
function(grid_earlier_release dir var)
    if(EXISTS ${dir} AND NOT IS_DIRECTORY ${dir})
        message(FATAL_ERROR "grid: the release folder ${dir} is a file, not a folder")
    endif()
    set(entries "")
    if(IS_DIRECTORY ${dir})
        file(GLOB entries LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/*)
    endif()
    # Only files can be grid's: no folder, and no link.
    set(files "")
    foreach(entry IN LISTS entries)
        if(NOT IS_SYMLINK ${dir}/${entry} AND NOT IS_DIRECTORY ${dir}/${entry})
            list(APPEND files ${entry})
        endif()
    endforeach()

    set(sums "")
    set(ours "")
    if(SHA256SUMS IN_LIST files)
        file(STRINGS ${dir}/SHA256SUMS sums LIMIT_INPUT 65536)
        set(ours SHA256SUMS)
    endif()
    foreach(line IN LISTS sums)
        if(NOT line MATCHES "^([0-9a-f]+)  (grid-[^/]+\\.tar\\.gz)$")
            # Not a SHA256SUMS of grid's, so nothing it lists is known.
            set(ours "")
            break()
        endif()
        set(name ${CMAKE_MATCH_2})
        set(sum ${CMAKE_MATCH_1})
        if(name IN_LIST files)
            file(SHA256 ${dir}/${name} actual)
            if(actual STREQUAL sum)
                list(APPEND ours ${name})
            endif()
        endif()
    endforeach()
    if(BUILDINFO IN_LIST files)
        file(STRINGS ${dir}/BUILDINFO head LIMIT_COUNT 2 LIMIT_INPUT 4096)
        if(head STREQUAL "Format: 1.0;Source: grid")
            list(APPEND ours BUILDINFO)
        endif()
    endif()

    set(others ${entries})
    list(REMOVE_ITEM others ${ours})
    if(others)
        list(JOIN others ", " others)
        message(FATAL_ERROR "grid: the release folder ${dir} holds what no release of grid made "
            "there: ${others}; a release publishes only into a folder that holds nothing else, so "
            "move them away or give another GRID_RELEASE_DIR")
    endif()
    set(${var} ${ours} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    if(DEFINED RELEASE_DIR)
        file(GLOB files RELATIVE ${RELEASE_DIR} ${RELEASE_DIR}/*)
        if(files)
            list(SORT files)
            list(JOIN files "\n  " files)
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
