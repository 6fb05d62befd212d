# Toolchain file for a cross build to one of the release's architectures,
# with Debian's cross compiler; the suite runs grid through qemu-user:
#
#   cmake -S . -B build/s390x --toolchain cmake/cross.cmake -DGRID_ARCH=s390x
include(${CMAKE_CURRENT_LIST_DIR}/architectures.cmake)

# try_compile reads this file again in a project of its own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GRID_ARCH)

if(NOT GRID_ARCH IN_LIST grid_foreign_architectures)
    list(JOIN grid_foreign_architectures ", " names)
    message(FATAL_ERROR "grid: no cross build for '${GRID_ARCH}'; there are ${names}")
endif()
set(grid_missing_programs "")
set(grid_missing_packages "")
grid_cross_programs(programs ${GRID_ARCH})
# The static emulator, the last three, only a release tree runs.
if(NOT GRID_RELEASE_TREE)
    list(REMOVE_AT programs 6 7 8)
endif()
grid_find_programs(${programs})
if(grid_missing_packages)
    list(JOIN grid_missing_packages " " packages)
    message(FATAL_ERROR "grid: the ${GRID_ARCH} build needs the Debian packages ${packages}")
endif()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${GRID_ARCH})
set(CMAKE_CXX_COMPILER ${GRID_${GRID_ARCH}_CXX})
# No binfmt handler can be counted on to run the foreign binary.
set(CMAKE_CROSSCOMPILING_EMULATOR ${GRID_${GRID_ARCH}_EMULATOR})
