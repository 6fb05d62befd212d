# Publishes a release whose every test has passed: RELEASE_DIR then holds
# the tarballs of the release trees TREES, SHA256SUMS in the format
# `sha256sum -c` reads, and BUILDINFO, which says what made them so that
# another builder can make them again: nothing that differs between two
# builders with the same toolchain, so no path, user, host or time. Only
# then is RECORD written, with what the release's last lines say: where it
# is published, what that holds, and what the maintainer should know.
#
# BUILDINFO is in the deb822 form of Debian's .buildinfo files: a paragraph
# for the release, then one for each tree's binary (buildinfo.cmake).
#
# RELEASE_DIR may hold an earlier release of grid, which this replaces, and
# nothing else, which stops it (cmake/release_folder.cmake).
#
#   cmake -DRELEASE_DIR= -DTREES=<native>;<cross>... -DVERSION= -DPRESET= \
#         -DSOURCE_DATE_EPOCH= -DGRID_DPKG_QUERY= -DTAR= -DGZIP= -DRECORD= \
#         -P cmake/scripts/publish.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../dpkg.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../release_folder.cmake)

grid_earlier_release(${RELEASE_DIR} earlier)

set(buildinfo "Format: 1.0\nSource: grid\nVersion: ${VERSION}\n")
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
grid_publish(${RELEASE_DIR} "${earlier}" ${files})

# What the release's last lines say.
list(JOIN expected "\n  " shown)
set(record "grid: the release is published in ${RELEASE_DIR}:\n  ${shown}\n")
if(earlier)
    string(APPEND record "grid: in place of the earlier release that the folder held\n")
endif()
string(REGEX MATCHALL "\n [^ \n]+ \\(= [^)\n]+\\)" packages "${buildinfo}")
list(TRANSFORM packages REPLACE "^\n " "")
list(REMOVE_DUPLICATES packages)
grid_outdated(outdated ${packages})
if(outdated)
    list(JOIN outdated ", " outdated)
    string(APPEND record "grid: BUILDINFO names packages older than apt would install, which checkers "
        "will find only in Debian's snapshot archive: ${outdated}; RELEASING.md asks for a release from an "
        "up-to-date root\n")
endif()
file(WRITE ${RECORD} "${record}")
