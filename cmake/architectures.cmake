# The machines a release is made for, each named by what `uname -m` prints
# there, with the target prefix of Debian's cross compiler (package
# g++-<prefix>) and qemu's name for the machine (qemu-<name> in qemu-user,
# qemu-<name>-static in qemu-user-static). The first row is the build
# machine itself, which needs neither.
#
# Run as a script, this prints the Debian packages that the other rows need.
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
# GRID_<ARCH>_CXX, GRID_<ARCH>_EMULATOR and GRID_<ARCH>_STATIC_EMULATOR, and
# appends the packages of those not found to grid_missing_packages.
function(grid_find_cross_tools arch static_emulator)
    if(NOT arch IN_LIST grid_foreign_architectures)
        list(JOIN grid_foreign_architectures ", " names)
        message(FATAL_ERROR "grid: no cross build for '${arch}'; there are ${names}")
    endif()
    set(tools CXX ${grid_${arch}_prefix}-g++ g++-${grid_${arch}_prefix}
        EMULATOR qemu-${grid_${arch}_qemu} qemu-user)
    if(static_emulator)
        list(APPEND tools STATIC_EMULATOR qemu-${grid_${arch}_qemu}-static qemu-user-static)
    endif()
    set(missing ${grid_missing_packages})
    while(tools)
        list(POP_FRONT tools tool program package)
        find_program(GRID_${arch}_${tool} ${program})
        mark_as_advanced(GRID_${arch}_${tool})
        if(NOT GRID_${arch}_${tool})
            list(APPEND missing ${package})
        endif()
    endwhile()
    list(REMOVE_DUPLICATES missing)
    set(grid_missing_packages ${missing} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    set(packages qemu-user qemu-user-static)
    foreach(arch IN LISTS grid_foreign_architectures)
        list(APPEND packages g++-${grid_${arch}_prefix})
    endforeach()
    list(JOIN packages " " packages)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${packages}")
endif()
