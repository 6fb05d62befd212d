# The machines a release is made for, the build machine first: the name
# that uname -m prints there, the target that Debian's compiler for it
# prints with -dumpmachine (g++-<target> is its cross compiler), qemu's name
# for it, and the class, byte order and e_machine of its ELF binaries.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/programs.cmake)

set(grid_architectures
    # uname -m  compiler target        qemu     ELF
    x86_64      x86_64-linux-gnu       -        64-LSB-62
    i686        i686-linux-gnu         i386     32-LSB-3
    aarch64     aarch64-linux-gnu      aarch64  64-LSB-183
    armv7l      arm-linux-gnueabihf    arm      32-LSB-40
    riscv64     riscv64-linux-gnu      riscv64  64-LSB-243
    ppc64le     powerpc64le-linux-gnu  ppc64le  64-LSB-21
    s390x       s390x-linux-gnu        s390x    64-MSB-22)

# grid_native_architecture, grid_foreign_architectures, and for each
# architecture A grid_A_target, grid_A_qemu and grid_A_elf.
set(grid_foreign_architectures "")
set(rows ${grid_architectures})
while(rows)
    list(POP_FRONT rows arch target qemu elf)
    list(APPEND grid_foreign_architectures ${arch})
    set(grid_${arch}_target ${target})
    set(grid_${arch}_qemu ${qemu})
    set(grid_${arch}_elf ${elf})
endwhile()
unset(rows)
list(POP_FRONT grid_foreign_architectures grid_native_architecture)

# grid_machine(VAR COMPILER): in VAR, the row of the machine that COMPILER
# makes binaries for, or the first part of its target, as uname -m names
# most. A kernel's personality (linux32) changes uname -m, never this.
function(grid_machine var compiler)
    execute_process(COMMAND ${compiler} -dumpmachine RESULT_VARIABLE failed
        OUTPUT_VARIABLE target ERROR_VARIABLE error OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(failed OR NOT target MATCHES "^([A-Za-z0-9_]+)-")
        string(REGEX MATCH "[^\n]*" error "${error}")
        message(FATAL_ERROR "grid: ${compiler} -dumpmachine names no machine: ${target}${error}")
    endif()
    set(machine ${CMAKE_MATCH_1})
    foreach(arch IN ITEMS ${grid_native_architecture} ${grid_foreign_architectures})
        if(target STREQUAL grid_${arch}_target)
            set(machine ${arch})
        endif()
    endforeach()
    set(${var} ${machine} PARENT_SCOPE)
endfunction()

# grid_cross_programs(VAR ARCH): ARCH's compiler, emulator and static
# emulator, as grid_find_programs takes them.
function(grid_cross_programs var arch)
    set(target ${grid_${arch}_target})
    set(qemu ${grid_${arch}_qemu})
    set(${var}
        GRID_${arch}_CXX ${target}-g++ g++-${target}
        GRID_${arch}_EMULATOR qemu-${qemu} qemu-user
        GRID_${arch}_STATIC_EMULATOR qemu-${qemu}-static qemu-user-static
        PARENT_SCOPE)
endfunction()
