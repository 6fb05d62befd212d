# The machines a release is made for, each named by what `uname -m` prints
# there, with the target prefix of Debian's cross compiler (package
# g++-<prefix>) and qemu's name for the machine (qemu-<name> in qemu-user,
# qemu-<name>-static in qemu-user-static). The first row is the build
# machine itself, which needs neither.
#
# Run as a script, this prints the Debian packages that the other rows need,
# in one line; with -DPROGRAMS=ON, each program and then its package.
include(${CMAKE_CURRENT_LIST_DIR}/programs.cmake)

set(grid_architectures
    # uname -m  compiler prefix        qemu
    x86_64      -                      -
    i686        i686-linux-gnu         i386
    aarch64     aarch64-linux-gnu      aarch64
    armv7l      arm-linux-gnueabihf    arm
    riscv64     riscv64-linux-gnu      riscv64
    ppc64le     powerpc64le-linux-gnu  ppc64le
    s390x       s390x-linux-gnu        s390x)

# grid_native_architecture, grid_foreign_architectures, and for each
# architecture A grid_A_prefix and grid_A_qemu.
set(grid_foreign_architectures "")
set(rows ${grid_architectures})
list(POP_FRONT rows grid_native_architecture)
list(POP_FRONT rows)
list(POP_FRONT rows)
while(rows)
    list(POP_FRONT rows arch prefix qemu)
    list(APPEND grid_foreign_architectures ${arch})
    set(grid_${arch}_prefix ${prefix})
    set(grid_${arch}_qemu ${qemu})
endwhile()
unset(rows)
unset(arch)
unset(prefix)
unset(qemu)

# grid_find_cross_tools(ARCH STATIC_EMULATOR): finds ARCH's compiler and
# emulator, and where STATIC_EMULATOR is true its static emulator, in
# GRID_<ARCH>_CXX, GRID_<ARCH>_EMULATOR and GRID_<ARCH>_STATIC_EMULATOR, as
# grid_find_programs does.
function(grid_find_cross_tools arch static_emulator)
    if(NOT arch IN_LIST grid_foreign_architectures)
        list(JOIN grid_foreign_architectures ", " names)
        message(FATAL_ERROR "grid: no cross build for '${arch}'; there are ${names}")
    endif()
    set(programs
        GRID_${arch}_CXX ${grid_${arch}_prefix}-g++ g++-${grid_${arch}_prefix}
        GRID_${arch}_EMULATOR qemu-${grid_${arch}_qemu} qemu-user)
    if(static_emulator)
        list(APPEND programs
            GRID_${arch}_STATIC_EMULATOR qemu-${grid_${arch}_qemu}-static qemu-user-static)
    endif()
    grid_find_programs(${programs})
    set(grid_missing_programs ${grid_missing_programs} PARENT_SCOPE)
    set(grid_missing_packages ${grid_missing_packages} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    set(packages "")
    foreach(arch IN LISTS grid_foreign_architectures)
        if(PROGRAMS)
            list(APPEND packages ${grid_${arch}_prefix}-g++ g++-${grid_${arch}_prefix}
                qemu-${grid_${arch}_qemu} qemu-user qemu-${grid_${arch}_qemu}-static qemu-user-static)
        else()
            list(APPEND packages g++-${grid_${arch}_prefix})
        endif()
    endforeach()
    if(NOT PROGRAMS)
        list(PREPEND packages qemu-user qemu-user-static)
    endif()
    list(JOIN packages " " packages)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${packages}")
endif()
