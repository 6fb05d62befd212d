# A tree that a release makes (cmake/scripts/build_tree.cmake). After the
# suite, its tests pack its tarballs in dist/ (package), check them (the
# suite tests/tarballs.bats) and write its paragraph of BUILDINFO
# (buildinfo). The native tree packs the source too: its own, which the
# release copied from the commit.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/architectures.cmake)

if(NOT GRID_LINKED_STATIC)
    message(FATAL_ERROR "grid: a release links grid statically, and ${GRID_STATIC_LINK_FAILURE}")
endif()
# The machine is the one that the compiler makes binaries for, whatever
# the kernel's personality says.
grid_machine(GRID_MACHINE ${CMAKE_CXX_COMPILER})
# Every file of the tarballs is dated this, in UTC.
set(GRID_RELEASE_TIME "${GRID_DATE} ${GRID_TIME}")
set(GRID_DIST_DIR ${PROJECT_BINARY_DIR}/dist)
set(GRID_BINARY_PACKAGE ${PROJECT_NAME}-${PROJECT_VERSION}-Linux-${GRID_MACHINE})
set(GRID_SOURCE_PACKAGE "")
if(NOT CMAKE_CROSSCOMPILING)
    set(GRID_SOURCE_PACKAGE ${PROJECT_NAME}-${PROJECT_VERSION})
endif()
# Each binary is run in an empty root of a user namespace.
find_program(GRID_UNSHARE unshare REQUIRED)
find_program(GRID_CHROOT chroot PATHS /usr/sbin /sbin REQUIRED)

add_test(NAME package COMMAND ${CMAKE_COMMAND}
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DCONFIG=$<CONFIG>
    -DDIST_DIR=${GRID_DIST_DIR} -DBINARY=${GRID_BINARY_PACKAGE} -DSOURCE=${GRID_SOURCE_PACKAGE}
    "-DTIME=${GRID_RELEASE_TIME}" -P ${CMAKE_CURRENT_LIST_DIR}/scripts/tarballs.cmake)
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
