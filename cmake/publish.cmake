# Publishes a release whose every test has passed: RELEASE_DIR, made anew,
# holds the tarballs of the release trees TREES, SHA256SUMS in the format
# `sha256sum -c` reads, and BUILDINFO, which names what made them so that
# another builder can use the same, and nothing that differs between two
# such builders.
#
#   cmake -DRELEASE_DIR= -DTREES=<native>;<cross>... -DVERSION= -DTAR= -DGZIP= -P publish.cmake
file(REMOVE_RECURSE ${RELEASE_DIR})
file(MAKE_DIRECTORY ${RELEASE_DIR})

# first_line(VAR COMMAND...): the first line COMMAND prints.
function(first_line var)
    execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCH "^[^\n]*" out "${out}")
    set(${var} "${out}" PARENT_SCOPE)
endfunction()

set(system "unknown")
if(EXISTS /etc/os-release)
    file(STRINGS /etc/os-release system REGEX "^PRETTY_NAME=")
    string(REGEX REPLACE "^PRETTY_NAME=\"?([^\"]*)\"?$" "\\1" system "${system}")
endif()
if(EXISTS /etc/debian_version)
    file(STRINGS /etc/debian_version debian LIMIT_COUNT 1)
    string(APPEND system ", Debian ${debian}")
endif()
first_line(tar ${TAR} --version)
first_line(gzip ${GZIP} --version)
set(buildinfo "grid ${VERSION}\nsystem: ${system}\ncmake: ${CMAKE_VERSION}\ntar: ${tar}\ngzip: ${gzip}\n")

set(names "")
foreach(tree IN LISTS TREES)
    file(GLOB tarballs ${tree}/dist/*.tar.gz)
    foreach(tarball IN LISTS tarballs)
        file(COPY ${tarball} DESTINATION ${RELEASE_DIR})
        get_filename_component(name ${tarball} NAME)
        list(APPEND names ${name})
    endforeach()
    file(READ ${tree}/buildinfo compiler)
    string(APPEND buildinfo "${compiler}")
endforeach()

list(SORT names)
set(sums "")
foreach(name IN LISTS names)
    file(SHA256 ${RELEASE_DIR}/${name} sum)
    string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE ${RELEASE_DIR}/SHA256SUMS "${sums}")
file(WRITE ${RELEASE_DIR}/BUILDINFO "${buildinfo}")
