# Prints one of the facts that the build defines, for the shell scripts and
# the tests that need it, so that each is written once:
#
#   cmake -DFACT=NAME [-DPRESET=release|release-all] -P cmake/scripts/facts.cmake
#
#   version          the version
#   version-pattern  what a version is, as grep -E and bash read it
#   release-files    the files that PRESET publishes, a line each
#   bounds           each of a release's files and its bound in bytes
#                    (tarballs as grid-*.tar.gz), a line each
#   commit-pattern   a full commit hash, as grep -E and bash read it
#   no-commit        BUILDINFO's Source-Commit where the source knew none
#   test-packages    the Debian packages that the suite needs, in a line
#   cross-programs   each program of the cross builds, then its package
#   architectures    each architecture's name, compiler target and qemu's
#                    name (- for none), a line each
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../manifest.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../tests/tools.cmake)

if(FACT STREQUAL "version")
    set(said ${grid_version})
elseif(FACT STREQUAL "version-pattern")
    set(said "${grid_version_pattern}")
elseif(FACT STREQUAL "release-files")
    grid_release_files(said "${PRESET}")
    list(JOIN said "\n" said)
elseif(FACT STREQUAL "bounds")
    string(CONCAT said "SHA256SUMS ${grid_max_sums}\nBUILDINFO ${grid_max_buildinfo}\n"
        "grid-*.tar.gz ${grid_max_tarball}")
elseif(FACT STREQUAL "commit-pattern")
    set(said "${grid_commit_pattern}")
elseif(FACT STREQUAL "architectures")
    set(said "")
    foreach(arch IN ITEMS ${grid_native_architecture} ${grid_foreign_architectures})
        list(APPEND said "${arch} ${grid_${arch}_target} ${grid_${arch}_qemu}")
    endforeach()
    list(JOIN said "\n" said)
elseif(FACT STREQUAL "no-commit")
    set(said "${grid_no_commit}")
elseif(FACT MATCHES "^(test-packages|cross-programs)$")
    # Rows of "variable program package", of the suite's or the cross builds'.
    set(rows ${grid_test_tools})
    if(FACT STREQUAL "cross-programs")
        set(rows "")
        foreach(arch IN LISTS grid_foreign_architectures)
            grid_cross_programs(row ${arch})
            list(APPEND rows ${row})
        endforeach()
    endif()
    set(said "")
    while(rows)
        list(POP_FRONT rows variable program package)
        if(FACT STREQUAL "cross-programs")
            list(APPEND said ${program})
        endif()
        list(APPEND said ${package})
    endwhile()
    if(FACT STREQUAL "test-packages")
        list(REMOVE_DUPLICATES said)
    endif()
    list(JOIN said " " said)
else()
    message(FATAL_ERROR "grid: no fact '${FACT}'; the header of this script lists them")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${said}")
