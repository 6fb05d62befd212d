# Writes OUTPUT, the paragraph of BUILDINFO for one release tree's binary:
# its architecture, its tarball, its compiler and the Debian packages whose
# files went into it. Those are the programs that made it and every file
# that the compiler included and the linker read, as they list them
# themselves in the make-style dependency files DEPFILES; the files of the
# source and build trees are the project's own.
#
#   cmake -DARCH= -DBINARY= -DCXX= -DSTRIP= -DDEPFILES=<file>;... \
#         -DGRID_DPKG_QUERY= -DSOURCE_DIR= -DBUILD_DIR= -DOUTPUT= -P cmake/scripts/buildinfo.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../dpkg.cmake)

execute_process(COMMAND ${CXX} --version OUTPUT_VARIABLE compiler COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "^[^\n]*" compiler "${compiler}")
set(paragraph "Architecture: ${ARCH}\nBinary: ${BINARY}\nCompiler: ${compiler}\n")

# The programs: the driver, those it runs, as it finds them, and the strip
# that the install runs. A name it does not find in its own folders it runs
# from PATH; one found in neither is not a program of this compiler.
set(files ${CXX} ${STRIP})
foreach(name IN ITEMS cc1plus collect2 as ld)
    execute_process(COMMAND ${CXX} -print-prog-name=${name}
        OUTPUT_VARIABLE program OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    if(NOT program MATCHES "/")
        unset(found)
        find_program(found ${program} NO_CACHE)
        set(program ${found})
    endif()
    if(program)
        list(APPEND files ${program})
    endif()
endforeach()

# What they read. The first rule of a dependency file is the target, then
# what it was made from, with escaped spaces and continued lines.
file(REAL_PATH ${SOURCE_DIR} source_dir)
file(REAL_PATH ${BUILD_DIR} build_dir)
foreach(depfile IN LISTS DEPFILES)
    file(READ ${depfile} rule)
    string(REPLACE "\\\n" " " rule "${rule}")
    string(REGEX MATCH "^[^\n]*" rule "${rule}")
    string(REPLACE "\\ " "\n" rule "${rule}")
    # And make's own escapes, of a $ and a #.
    string(REPLACE "$$" "$" rule "${rule}")
    string(REPLACE "\\#" "#" rule "${rule}")
    string(REGEX REPLACE " +" ";" rule "${rule}")
    list(POP_FRONT rule)
    list(REMOVE_ITEM rule "")
    foreach(file IN LISTS rule)
        string(REPLACE "\n" " " file "${file}")
        file(REAL_PATH ${file} file BASE_DIRECTORY ${build_dir})
        string(FIND "${file}" "${source_dir}/" in_source)
        string(FIND "${file}" "${build_dir}/" in_build)
        if(NOT in_source EQUAL 0 AND NOT in_build EQUAL 0)
            list(APPEND files ${file})
        endif()
    endforeach()
endforeach()

grid_packages_field(toolchain Toolchain ${files})
file(WRITE ${OUTPUT} "${paragraph}${toolchain}")
