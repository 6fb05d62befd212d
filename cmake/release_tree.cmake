# A release tree. After the suite, CTest makes this tree's tarballs (the
# test `package`), checks them (the suites source_tarball and binary_tarball
# in tests/) and, only when every test has passed, publishes them with
# SHA256SUMS and BUILDINFO in GRID_RELEASE_DIR (the test `publish`). With
# GRID_RELEASE=ALL this native tree also makes, tests and checks a cross
# release tree inside its own for every other architecture, and
# publishes them all together. A cross tree publishes nothing itself.
#
# A build of the tree writes only into the tree. The release folder is
# only checked at configure; the publish step alone writes there.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/architectures.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/release_folder.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/source.cmake)

set(GRID_RELEASE_DIR ${PROJECT_SOURCE_DIR}/${grid_release_folder} CACHE PATH
    "Where the release is published; it may hold an earlier release and nothing else")
# CMake would split a name that holds a ; or a newline, and publish where
# no check has looked.
if(GRID_RELEASE_DIR MATCHES "[;\n]" OR NOT IS_ABSOLUTE "${GRID_RELEASE_DIR}")
    message(FATAL_ERROR "grid: the release folder '${GRID_RELEASE_DIR}' is not an absolute path, or "
        "holds a ; or a newline, which CMake would split; give GRID_RELEASE_DIR another")
endif()

# CMake hands these from the environment to the compiler, the linker or the
# install. Each would change the published bytes with nothing in BUILDINFO
# to say why, so a release takes none of them. (What the compiler's own
# variables, CPATH or LIBRARY_PATH, make it read, BUILDINFO lists.)
set(flags "")
foreach(variable IN ITEMS CXXFLAGS LDFLAGS CMAKE_TOOLCHAIN_FILE CMAKE_CXX_COMPILER_LAUNCHER
        CMAKE_CXX_LINKER_LAUNCHER CMAKE_INSTALL_MODE)
    if(NOT "$ENV{${variable}}" STREQUAL "")
        list(APPEND flags ${variable})
    endif()
endforeach()
if(flags)
    list(JOIN flags " " flags)
    message(FATAL_ERROR "grid: a release takes nothing from the environment that would change "
        "its bytes unrecorded, and these are set: ${flags}; unset them and configure again")
endif()

# Nor from make, whatever the user hands it as the release builds.
add_custom_target(grid_makeflags COMMAND ${CMAKE_COMMAND} -P
    ${CMAKE_CURRENT_LIST_DIR}/scripts/makeflags.cmake VERBATIM)
add_dependencies(grid grid_makeflags)

# Nor from the cache: a release is built with what its preset gives, which
# BUILDINFO's command names, and these settings would change its bytes. A
# value given once with -D stays in the cache, so they are named with what
# they hold, and the way out is a fresh configure without them.
set(settings "")
if(NOT CMAKE_BUILD_TYPE STREQUAL "Release")
    list(APPEND settings "CMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}")
endif()
if(NOT GRID_STATIC OR GRID_SANITIZE)
    list(APPEND settings "GRID_STATIC=${GRID_STATIC}" "GRID_SANITIZE=${GRID_SANITIZE}")
endif()
# The flags must be those that CMake derives from the compiler's defaults:
# a flag given with -D, or a default changed through a *_INIT variable,
# would change the bytes.
get_cmake_property(cached CACHE_VARIABLES)
foreach(variable IN LISTS cached)
    if(variable MATCHES "^CMAKE_.*_INIT$")
        list(APPEND settings "${variable}=${${variable}}")
    elseif(variable MATCHES "^CMAKE_[A-Z_]*FLAGS(_[A-Z]+)?$")
        string(STRIP "${${variable}}" value)
        string(STRIP "${${variable}_INIT}" default)
        string(REGEX REPLACE " +" " " default "${default}")
        if(NOT value STREQUAL default)
            list(APPEND settings "${variable}=${${variable}}")
        endif()
    endif()
endforeach()
# What the build and its install would otherwise take as given.
foreach(variable IN ITEMS CMAKE_CXX_STANDARD CMAKE_CXX_EXTENSIONS CMAKE_CXX_COMPILER_LAUNCHER
        CMAKE_CXX_LINKER_LAUNCHER CMAKE_CXX_COMPILER_TARGET CMAKE_CXX_COMPILER_EXTERNAL_TOOLCHAIN
        CMAKE_SYSROOT CMAKE_INTERPROCEDURAL_OPTIMIZATION CMAKE_POSITION_INDEPENDENT_CODE
        CMAKE_PROJECT_INCLUDE CMAKE_PROJECT_INCLUDE_BEFORE CMAKE_PROJECT_TOP_LEVEL_INCLUDES
        CMAKE_PROJECT_grid_INCLUDE CMAKE_PROJECT_grid_INCLUDE_BEFORE CMAKE_USER_MAKE_RULES_OVERRIDE
        CMAKE_USER_MAKE_RULES_OVERRIDE_CXX CMAKE_INSTALL_MODE)
    if(NOT "${${variable}}" STREQUAL "")
        list(APPEND settings "${variable}=${${variable}}")
    endif()
endforeach()
if(NOT CMAKE_CROSSCOMPILING)
    # The preset's g++, by whatever name leads to it.
    find_program(preset_compiler g++ NO_CACHE)
    file(REAL_PATH "${preset_compiler}" preset_compiler)
    file(REAL_PATH "${CMAKE_CXX_COMPILER}" compiler)
    if(NOT compiler STREQUAL preset_compiler)
        list(APPEND settings "CMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}")
    endif()
    if(NOT "${CMAKE_TOOLCHAIN_FILE}" STREQUAL "")
        list(APPEND settings "CMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}")
    endif()
endif()
set(defaults BINDIR bin MANDIR share/man DOCDIR share/doc/grid)
while(defaults)
    list(POP_FRONT defaults dir default)
    if(NOT CMAKE_INSTALL_${dir} STREQUAL default)
        list(APPEND settings "CMAKE_INSTALL_${dir}=${CMAKE_INSTALL_${dir}}")
    endif()
endwhile()
if(settings)
    list(JOIN settings ", " settings)
    message(FATAL_ERROR "grid: a release is built with its preset's settings alone, and these would "
        "change its bytes with nothing in BUILDINFO to say why: ${settings}; configure again with "
        "--fresh and without them")
endif()
if(NOT GRID_LINKED_STATIC)
    message(FATAL_ERROR "grid: a release links grid statically, and ${GRID_STATIC_LINK_FAILURE}")
endif()

# The machine is the one that the compiler makes binaries for, whatever
# the kernel's personality says.
grid_machine(GRID_MACHINE ${CMAKE_CXX_COMPILER})

# Everything the release needs is found now, so that a missing part stops
# it before anything is built.
set(grid_missing_programs "")
set(grid_missing_packages "")
grid_find_programs(
    GRID_TAR tar tar
    GRID_GZIP gzip gzip
    GRID_FIND find findutils
    GRID_UNSHARE unshare util-linux
    GRID_CHROOT chroot coreutils)
if(GRID_TAR)
    # Only GNU tar can sort the members and set their owners.
    execute_process(COMMAND ${GRID_TAR} --version OUTPUT_VARIABLE version)
    if(NOT version MATCHES "GNU tar")
        list(APPEND grid_missing_packages tar)
    endif()
endif()
if(GRID_RELEASE STREQUAL ALL)
    if(CMAKE_CROSSCOMPILING OR NOT GRID_MACHINE STREQUAL grid_native_architecture)
        message(FATAL_ERROR "grid: the whole release is made on ${grid_native_architecture}, "
            "and this build is for ${GRID_MACHINE}; GRID_RELEASE=ON releases it alone")
    endif()
    foreach(arch IN LISTS grid_foreign_architectures)
        grid_find_cross_tools(${arch} ON)
    endforeach()
endif()
if(grid_missing_packages)
    list(REMOVE_DUPLICATES grid_missing_packages)
    list(JOIN grid_missing_packages " " packages)
    message(FATAL_ERROR "grid: the release needs the Debian packages ${packages}")
endif()

# The source tarball is HEAD's, and so must be what is built beside it;
# and the version is this commit's alone.
if(NOT CMAKE_CROSSCOMPILING AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
    get_filename_component(source_dir ${PROJECT_SOURCE_DIR} REALPATH)
    grid_require_unedited(${source_dir})
    set(archive ${PROJECT_BINARY_DIR}/head.tar)
    grid_head_archive(${source_dir} ${archive} commit)
    grid_require_head_bytes(${source_dir} ${archive} ${GRID_TAR})
    file(REMOVE ${archive})
    grid_require_tag_here(${source_dir} v${PROJECT_VERSION})
endif()

# Every file of both tarballs is dated this, in UTC.
set(GRID_RELEASE_TIME "${GRID_DATE} ${GRID_TIME}")

# The tarballs; the source tarball comes from the native tree alone.
set(GRID_DIST_DIR ${PROJECT_BINARY_DIR}/dist)
set(GRID_BINARY_PACKAGE ${PROJECT_NAME}-${PROJECT_VERSION}-Linux-${GRID_MACHINE})
set(GRID_SOURCE_PACKAGE "")
if(NOT CMAKE_CROSSCOMPILING)
    set(GRID_SOURCE_PACKAGE ${PROJECT_NAME}-${PROJECT_VERSION})
endif()
add_test(NAME package COMMAND ${CMAKE_COMMAND}
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DCONFIG=$<CONFIG>
    -DDIST_DIR=${GRID_DIST_DIR} -DBINARY=${GRID_BINARY_PACKAGE} -DSOURCE=${GRID_SOURCE_PACKAGE}
    "-DTIME=${GRID_RELEASE_TIME}" -DTAR=${GRID_TAR} -DGZIP=${GRID_GZIP}
    -P ${CMAKE_CURRENT_LIST_DIR}/scripts/tarballs.cmake)
# The install suite installs from this tree too.
set_tests_properties(package PROPERTIES FIXTURES_SETUP grid_packaged RESOURCE_LOCK grid_install)

# What made this tree's binary, for BUILDINFO (scripts/buildinfo.cmake): the
# compiler lists the headers it read beside the object, and the linker is
# asked for the same, where dpkg can then say whose they are.
find_program(GRID_DPKG_QUERY dpkg-query)
mark_as_advanced(GRID_DPKG_QUERY)
set(depfiles "")
if(GRID_DPKG_QUERY)
    # The linker runs in this tree, and the file is named from there: an
    # absolute path would pass through make's quoting, which a $ in it
    # would not survive.
    target_link_options(grid PRIVATE LINKER:--dependency-file=grid.link.d)
    # grid has one object, and CMake writes its dependencies beside it.
    set(depfiles "$<TARGET_OBJECTS:grid>.d" ${PROJECT_BINARY_DIR}/grid.link.d)
endif()
add_test(NAME buildinfo COMMAND ${CMAKE_COMMAND}
    -DARCH=${GRID_MACHINE} -DBINARY=${GRID_BINARY_PACKAGE}.tar.gz
    -DCXX=${CMAKE_CXX_COMPILER} -DSTRIP=${CMAKE_STRIP} "-DDEPFILES=${depfiles}"
    -DGRID_DPKG_QUERY=${GRID_DPKG_QUERY}
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DBUILD_DIR=${PROJECT_BINARY_DIR}
    -DOUTPUT=${PROJECT_BINARY_DIR}/buildinfo
    -P ${CMAKE_CURRENT_LIST_DIR}/scripts/buildinfo.cmake)
set_tests_properties(buildinfo PROPERTIES FIXTURES_SETUP grid_checked)

if(CMAKE_CROSSCOMPILING)
    return()
endif()

# The release folder may hold an earlier release of grid and nothing else,
# which stops the release now, before anything is built; the publish step
# replaces it, and only once every test has passed.
grid_earlier_release(${GRID_RELEASE_DIR} earlier)
# And it must be a folder that this user can write, or make.
set(folder ${GRID_RELEASE_DIR})
while(NOT EXISTS ${folder})
    get_filename_component(folder ${folder} DIRECTORY)
endwhile()
execute_process(COMMAND ${GRID_FIND} -H ${folder} -maxdepth 0 -type d -writable
    OUTPUT_VARIABLE writable ERROR_QUIET)
if(writable STREQUAL "")
    message(FATAL_ERROR "grid: the release folder ${GRID_RELEASE_DIR} cannot be written "
        "where ${folder} is; give GRID_RELEASE_DIR a folder that you can write")
endif()

set(source_date_epoch unset:)
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    set(source_date_epoch set:$ENV{SOURCE_DATE_EPOCH})
endif()
set(trees ${PROJECT_BINARY_DIR})
set(preset release)
if(GRID_RELEASE STREQUAL ALL)
    set(preset release-all)
    foreach(arch IN LISTS grid_foreign_architectures)
        set(tree ${PROJECT_BINARY_DIR}/release-${arch})
        # Configured afresh, so nothing of an earlier release carries over.
        add_test(NAME release_${arch} COMMAND ${CMAKE_CTEST_COMMAND}
            --build-and-test ${PROJECT_SOURCE_DIR} ${tree}
            --build-generator ${CMAKE_GENERATOR}
            --build-options --fresh -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
                -DCMAKE_TOOLCHAIN_FILE=${CMAKE_CURRENT_LIST_DIR}/cross.cmake
                -DGRID_ARCH=${arch} -DGRID_RELEASE=ON
            --test-command ${CMAKE_CTEST_COMMAND} --output-on-failure --no-tests=error)
        # Dated as this tree is, whatever the environment of the test run.
        set_tests_properties(release_${arch} PROPERTIES FIXTURES_SETUP grid_checked
            ENVIRONMENT_MODIFICATION "SOURCE_DATE_EPOCH=${source_date_epoch}")
        list(APPEND trees ${tree})
    endforeach()
endif()

# What the publish step did, for the release's last lines; none is there
# until it has passed.
set(record ${PROJECT_BINARY_DIR}/published)
add_test(NAME publish COMMAND ${CMAKE_COMMAND}
    -DRELEASE_DIR=${GRID_RELEASE_DIR} "-DTREES=${trees}" -DVERSION=${PROJECT_VERSION}
    -DPRESET=${preset} "-DSOURCE_DATE_EPOCH=$ENV{SOURCE_DATE_EPOCH}"
    -DGRID_DPKG_QUERY=${GRID_DPKG_QUERY} -DGRID_FIND=${GRID_FIND}
    -DTAR=${GRID_TAR} -DGZIP=${GRID_GZIP} -DRECORD=${record}
    -P ${CMAKE_CURRENT_LIST_DIR}/scripts/publish.cmake)
set_tests_properties(publish PROPERTIES FIXTURES_REQUIRED "grid_tested;grid_checked")
# CTest's last lines say where the release is, and what it holds.
set(summary ${CMAKE_CURRENT_LIST_DIR}/scripts/summary.cmake)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/CTestCustom.cmake @ONLY CONTENT [[
set(CTEST_CUSTOM_PRE_TEST [=["@CMAKE_COMMAND@" -E rm -f "@record@"]=])
set(CTEST_CUSTOM_POST_TEST [=["@CMAKE_COMMAND@" "-DRECORD=@record@" -P "@summary@"]=])
]])
