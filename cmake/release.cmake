# The release, made from the commit alone. A tree configured with
# GRID_RELEASE builds nothing itself: its configure checks what the release
# needs and copies the commit's source into the tree, hashed back to the
# commit (cmake/stage.sh); its tests make each architecture from that copy
# in a tree of its own (release_<arch>, cmake/scripts/build_tree.cmake),
# then, once every one has passed, publish in GRID_RELEASE_DIR (publish).
#
# All that follows the copy runs in an empty environment: the system's
# PATH, a HOME and a TMPDIR of its own, and SOURCE_DATE_EPOCH as it was at
# configure. Nothing of the caller's shell, make, compiler or CMake cache
# reaches what is made, but GRID_RELEASE_DIR.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/programs.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/release_folder.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/source.cmake)
include(${PROJECT_SOURCE_DIR}/tests/tools.cmake)

# What an earlier configure made goes first, so that no test runs on it:
# the copy, and the record of what its tests did.
set(GRID_STAGE ${PROJECT_BINARY_DIR}/grid-${PROJECT_VERSION})
set(record ${PROJECT_BINARY_DIR}/published)
set(began ${PROJECT_BINARY_DIR}/began)
file(REMOVE_RECURSE ${GRID_STAGE} ${GRID_STAGE}.git ${GRID_STAGE}.trees ${record} ${began})

# Every program that it runs, where it will run them: in the system's PATH.
set(grid_program_paths NO_CACHE NO_DEFAULT_PATH PATHS ${grid_system_path})
set(grid_missing_programs "")
set(grid_missing_packages "")
grid_find_programs(env env coreutils bash bash bash cmake cmake cmake make make make
    cxx g++ g++ tar tar tar gzip gzip gzip find find findutils
    unshare unshare util-linux chroot chroot coreutils ${grid_test_tools})
if(EXISTS ${PROJECT_SOURCE_DIR}/.git)
    grid_find_programs(GRID_GIT git git)
endif()
set(architectures "")
if(cxx)
    grid_machine(architectures ${cxx})
endif()
if(GRID_RELEASE STREQUAL "ALL")
    if(cxx AND NOT architectures STREQUAL grid_native_architecture)
        message(FATAL_ERROR "grid: the whole release is made on ${grid_native_architecture}, and "
            "this g++ makes binaries for ${architectures}; GRID_RELEASE=ON releases that alone")
    endif()
    foreach(arch IN LISTS grid_foreign_architectures)
        grid_cross_programs(programs ${arch})
        grid_find_programs(${programs})
    endforeach()
    list(APPEND architectures ${grid_foreign_architectures})
endif()
list(JOIN grid_system_path : path)
if(grid_missing_packages)
    list(JOIN grid_missing_programs ", " programs)
    list(JOIN grid_missing_packages " " packages)
    message(FATAL_ERROR "grid: a release runs its programs from the system's PATH alone, ${path}, "
        "where it finds no ${programs}: install the Debian packages ${packages}")
endif()

# Each binary runs in an empty root of a user namespace, tried now.
set(clean ${env} -i PATH=${path})
execute_process(COMMAND ${clean} ${unshare} --map-root-user true RESULT_VARIABLE refused
    ERROR_VARIABLE error)
if(refused)
    string(REGEX MATCH "[^\n]*" error "${error}")
    message(FATAL_ERROR "grid: a release runs each binary in an empty root of a user namespace, "
        "and this machine gives none (${error}); make it where they are given, in a container "
        "or a virtual machine, not in a chroot")
endif()

set(GRID_RELEASE_DIR ${PROJECT_SOURCE_DIR}/${grid_release_folder} CACHE PATH
    "Where the release is published: a folder that is absent or empty")
grid_require_release_folder("${GRID_RELEASE_DIR}")

# The copy of the source, and the record of its commit.
if(EXISTS ${PROJECT_SOURCE_DIR}/.git)
    grid_checkout(${PROJECT_SOURCE_DIR} ${PROJECT_VERSION})
    set(from ${GRID_COMMIT} ${GRID_OBJECTS})
else()
    set(from - ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
endif()
execute_process(COMMAND ${clean} ${bash} ${CMAKE_CURRENT_LIST_DIR}/stage.sh ${GRID_STAGE} ${from}
    ERROR_VARIABLE error RESULT_VARIABLE failed)
if(failed)
    string(STRIP "${error}" error)
    message(FATAL_ERROR "grid: the source cannot be copied from ${PROJECT_SOURCE_DIR}: ${error}")
endif()
if(GRID_COMMIT)
    file(WRITE ${GRID_STAGE}/${grid_commit_record} "${GRID_COMMIT}\n")
endif()

enable_testing()
set(epoch "")
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    set(epoch SOURCE_DATE_EPOCH=$ENV{SOURCE_DATE_EPOCH})
endif()
set(trees "")
foreach(arch IN LISTS architectures)
    set(tree ${PROJECT_BINARY_DIR}/${arch})
    set(cross ON)
    if(NOT trees)
        set(cross OFF)
    endif()
    add_test(NAME release_${arch} COMMAND ${clean} HOME=${tree}/home TMPDIR=${tree}/tmp ${epoch}
        ${cmake} -DSOURCE_DIR=${GRID_STAGE} -DTREE=${tree} -DARCH=${arch} -DCROSS=${cross}
        -P ${GRID_STAGE}/cmake/scripts/build_tree.cmake)
    set_tests_properties(release_${arch} PROPERTIES FIXTURES_SETUP grid_made)
    list(APPEND trees ${tree}/build)
endforeach()

set(preset release)
if(GRID_RELEASE STREQUAL "ALL")
    set(preset release-all)
endif()
add_test(NAME publish COMMAND ${clean} HOME=${PROJECT_BINARY_DIR}/home ${epoch}
    ${cmake} -DRELEASE_DIR=${GRID_RELEASE_DIR} "-DTREES=${trees}" -DPRESET=${preset}
    -DRECORD=${record} -P ${GRID_STAGE}/cmake/scripts/publish.cmake)
set_tests_properties(publish PROPERTIES FIXTURES_REQUIRED grid_made)
# The release's last lines, and the build's verdict once the tests began.
set(summary ${CMAKE_CURRENT_LIST_DIR}/scripts/summary.cmake)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/CTestCustom.cmake @ONLY CONTENT [[
set(CTEST_CUSTOM_PRE_TEST [=["@CMAKE_COMMAND@" -E rm -f "@record@"]=]
    [=["@CMAKE_COMMAND@" -E touch "@began@"]=])
set(CTEST_CUSTOM_POST_TEST [=["@CMAKE_COMMAND@" "-DRECORD=@record@" -P "@summary@"]=])
]])
add_custom_target(published ALL COMMAND ${CMAKE_COMMAND} -DRECORD=${record} -DBEGAN=${began}
    -P ${summary} VERBATIM)
