# Publishes a release whose every test has passed: RELEASE_DIR then holds
# the tarballs of the release trees TREES, SHA256SUMS in the format
# `sha256sum -c` reads, and BUILDINFO, which says what made them so that
# another builder can make them again: nothing that differs between two
# builders with the same toolchain, so no path, user, host or time.
#
# BUILDINFO is in the deb822 form of Debian's .buildinfo files: a paragraph
# for the release, then one for each tree's binary (cmake/buildinfo.cmake).
#
# RELEASE_DIR may hold an earlier release of grid, which this replaces, and
# nothing else, which stops it. Given no TREES, it only takes the earlier
# release away, as a release tree does when it builds, so that a release
# that fails leaves none to be taken for its own.
#
#   cmake -DRELEASE_DIR= -DTREES=<native>;<cross>... -DVERSION= -DPRESET= \
#         -DSOURCE_DATE_EPOCH= -DGRID_DPKG_QUERY= -DTAR= -DGZIP= -P publish.cmake
#   cmake -DRELEASE_DIR= -P publish.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/dpkg.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/release_files.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/source.cmake)

grid_earlier_release(${RELEASE_DIR} earlier)
if(earlier)
    message(STATUS "grid: taking away the earlier release in ${RELEASE_DIR}")
    list(TRANSFORM earlier PREPEND ${RELEASE_DIR}/)
    file(REMOVE ${earlier})
endif()
if(NOT TREES)
    return()
endif()

# publish(NAME FILE): FILE becomes RELEASE_DIR/NAME by a rename from a name
# that nobody can know in advance, so that a link planted at NAME since the
# folder was checked is replaced, never written through.
string(RANDOM LENGTH 16 unique)
file(MAKE_DIRECTORY ${RELEASE_DIR})
function(publish name file)
    set(staged ${RELEASE_DIR}/.${name}.${unique})
    file(COPY_FILE ${file} ${staged})
    file(RENAME ${staged} ${RELEASE_DIR}/${name})
endfunction()

set(buildinfo "Format: 1.0\nSource: grid\nVersion: ${VERSION}\n")
# The commit, as the source tarball of the native tree records it.
list(GET TREES 0 native)
execute_process(
    COMMAND ${GZIP} -dc ${native}/dist/grid-${VERSION}.tar.gz
    COMMAND ${TAR} --extract --to-stdout --file=- grid-${VERSION}/${grid_commit_record}
    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT commit MATCHES "${grid_commit_pattern}")
    set(commit "unknown, as the source was neither a git work tree nor a release's source tarball")
endif()
string(APPEND buildinfo "Source-Commit: ${commit}\n")
string(APPEND buildinfo "Build-Command: cmake --workflow --preset ${PRESET}\n")
# An input of the release, and a re-make must be given it again.
if(NOT SOURCE_DATE_EPOCH STREQUAL "")
    string(APPEND buildinfo "Source-Date-Epoch: ${SOURCE_DATE_EPOCH}\n")
endif()
if(EXISTS /etc/os-release)
    file(STRINGS /etc/os-release system REGEX "^PRETTY_NAME=")
    string(REGEX REPLACE "^PRETTY_NAME=\"?([^\"]*)\"?$" "\\1" system "${system}")
    string(APPEND buildinfo "Build-System: ${system}\n")
endif()
grid_packages_field(tools Build-Tools ${TAR} ${GZIP} ${CMAKE_COMMAND})
if(tools STREQUAL "")
    set(tools "Packages: unknown, as the machine that made this release had no dpkg\n")
endif()
string(APPEND buildinfo "${tools}")

# Each tree's tarballs, listed rather than globbed, as a tree's path may
# hold what a pattern would read.
set(names "")
foreach(tree IN LISTS TREES)
    grid_list_folder(${tree}/dist entries)
    foreach(entry IN LISTS entries)
        if(entry MATCHES "^f (.*\\.tar\\.gz)$")
            list(APPEND names ${CMAKE_MATCH_1})
            set(tarball_${CMAKE_MATCH_1} ${tree}/dist/${CMAKE_MATCH_1})
        endif()
    endforeach()
    file(READ ${tree}/buildinfo paragraph)
    string(APPEND buildinfo "\n${paragraph}")
endforeach()
list(SORT names)
# A re-make expects what cmake/release_files.cmake names, from the source alone.
grid_release_files(expected ${PRESET})
if(NOT "${names};SHA256SUMS;BUILDINFO" STREQUAL "${expected}")
    message(FATAL_ERROR "grid: the release made ${names}, where cmake/release_files.cmake names ${expected}")
endif()

# The sums are of the trees' own tarballs, in order of their names.
set(sums "")
foreach(name IN LISTS names)
    file(SHA256 ${tarball_${name}} sum)
    string(APPEND sums "${sum}  ${name}\n")
    publish(${name} ${tarball_${name}})
endforeach()
file(WRITE ${native}/SHA256SUMS "${sums}")
file(WRITE ${native}/BUILDINFO "${buildinfo}")
publish(SHA256SUMS ${native}/SHA256SUMS)
publish(BUILDINFO ${native}/BUILDINFO)
