# Prints one of the facts that the build defines, for the shell scripts and
# the suite, so that each is written once:
#
#   cmake -DFACT=NAME [-DPRESET=release|release-all] -P cmake/scripts/facts.cmake
#
# version and version-pattern, commit-pattern (a full hash) and no-commit
# (BUILDINFO's Source-Commit where the source knows none), as CMake, grep -E
# and bash read them; release-files, the files that PRESET publishes, and
# bounds, each file's bound in bytes (a tarball's as grid-*.tar.gz), a line
# each; test-packages, the Debian packages of the suite, and
# cross-programs, each program of the cross builds then its package.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../manifest.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../tests/tools.cmake)

# Those that are a variable of cmake/manifest.cmake, grid_ and their name.
if(FACT MATCHES "^(version|version-pattern|commit-pattern|no-commit)$")
    string(REPLACE "-" "_" variable "grid_${FACT}")
    set(said "${${variable}}")
elseif(FACT STREQUAL "release-files")
    grid_release_files(said "${PRESET}")
    list(JOIN said "\n" said)
elseif(FACT STREQUAL "bounds")
    string(CONCAT said "SHA256SUMS ${grid_max_sums}\nBUILDINFO ${grid_max_buildinfo}\n"
        "grid-*.tar.gz ${grid_max_tarball}")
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
