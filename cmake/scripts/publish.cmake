# Publishes a release whose every tree has passed its tests: RELEASE_DIR
# then holds the tarballs of the release trees TREES (the native one
# first), SHA256SUMS in the format `sha256sum -c` reads, and BUILDINFO,
# which says what made them so that another builder can make them again:
# nothing that differs between two builders with the same toolchain, so no
# path, user, host or time. Only then is RECORD written, with what the
# release's last lines say.
#
# BUILDINFO is in the deb822 form of Debian's .buildinfo files: a paragraph
# for the release, then one for each tree's binary (buildinfo.cmake).
#
#   cmake -DRELEASE_DIR= -DTREES=<native>;<cross>... -DPRESET= -DRECORD= \
#         -P cmake/scripts/publish.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../dpkg.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../manifest.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../release_folder.cmake)

set(buildinfo "Format: 1.0\nSource: grid\nVersion: ${grid_version}\n")
# The commit that the source tarball of the native tree records, which its
# packing wrote beside it.
list(GET TREES 0 native)
file(READ ${native}/dist/commit commit)
if(commit STREQUAL "")
    set(commit "${grid_no_commit}")
endif()
string(APPEND buildinfo "Source-Commit: ${commit}\n")
string(APPEND buildinfo "Build-Command: cmake --workflow --preset ${PRESET}\n")
# An input of the release, and a re-make must be given it again.
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    string(APPEND buildinfo "Source-Date-Epoch: $ENV{SOURCE_DATE_EPOCH}\n")
endif()
if(EXISTS /etc/os-release)
    file(STRINGS /etc/os-release system REGEX "^PRETTY_NAME=")
    string(REGEX REPLACE "^PRETTY_NAME=\"?([^\"]*)\"?$" "\\1" system "${system}")
    string(APPEND buildinfo "Build-System: ${system}\n")
endif()
# The tar and the gzip that the trees packed with, found as they found them.
find_program(tar tar NO_CACHE REQUIRED)
find_program(gzip gzip NO_CACHE REQUIRED)
grid_packages_field(tools Build-Tools ${tar} ${gzip} ${CMAKE_COMMAND})
if(tools STREQUAL "")
    set(tools "Packages: unknown, as the machine that made this release had no dpkg\n")
endif()
string(APPEND buildinfo "${tools}")

# The tarballs that cmake/manifest.cmake names, from the source alone, as
# a re-make expects them, each from the first tree that made it; their
# sums in order of their names.
grid_release_files(expected ${PRESET})
set(tarballs ${expected})
list(FILTER tarballs INCLUDE REGEX "\\.tar\\.gz$")
set(sums "")
set(files "")
foreach(name IN LISTS tarballs)
    set(tarball "")
    foreach(tree IN LISTS TREES)
        if(NOT tarball AND EXISTS ${tree}/dist/${name})
            set(tarball ${tree}/dist/${name})
        endif()
    endforeach()
    if(NOT tarball)
        message(FATAL_ERROR "grid: no release tree made ${name}, which cmake/manifest.cmake names")
    endif()
    file(SHA256 ${tarball} sum)
    string(APPEND sums "${sum}  ${name}\n")
    list(APPEND files ${name} ${tarball})
endforeach()
foreach(tree IN LISTS TREES)
    file(READ ${tree}/buildinfo paragraph)
    string(APPEND buildinfo "\n${paragraph}")
endforeach()
file(WRITE ${native}/SHA256SUMS "${sums}")
file(WRITE ${native}/BUILDINFO "${buildinfo}")
list(APPEND files SHA256SUMS ${native}/SHA256SUMS BUILDINFO ${native}/BUILDINFO)
grid_publish(${RELEASE_DIR} ${files})

list(JOIN expected "\n  " shown)
file(WRITE ${RECORD} "grid: the release is published in ${RELEASE_DIR}:\n  ${shown}\n")
