# The source that a release packs. In a git work tree it is HEAD's tracked
# files, and the work tree must hold them as committed, or the tarball and
# the binaries built beside it would not be the commit's. In a tarball
# unpacked where there is no repository, every file was tracked when it was
# made, and only build trees are left out.
#
# A work tree that git refuses to read (one owned by another user) is still
# a work tree: each call here alone is told that it is safe.
#
# Run as a script, this copies the source of the tree SOURCE_DIR, as a
# release would pack it, into the folder STAGE:
#
#   cmake -DSOURCE_DIR= -DSTAGE= -P source.cmake
cmake_minimum_required(VERSION 3.25)
include_guard(GLOBAL)

# grid_git(DIR [OUTPUT_FILE FILE] ARG...): runs git on the work tree DIR,
# its output in GRID_GIT_OUTPUT or FILE, and stops with git's first line of
# error where it fails.
function(grid_git dir)
    cmake_parse_arguments(PARSE_ARGV 1 "" "" OUTPUT_FILE "")
    find_program(GRID_GIT git)
    mark_as_advanced(GRID_GIT)
    if(NOT GRID_GIT)
        message(FATAL_ERROR "grid: ${dir} is a git work tree, and git is not installed to list its tracked files")
    endif()
    set(destination OUTPUT_VARIABLE output)
    if(_OUTPUT_FILE)
        set(destination OUTPUT_FILE ${_OUTPUT_FILE})
    endif()
    execute_process(
        COMMAND ${GRID_GIT} -c safe.directory=${dir} -C ${dir} --no-optional-locks ${_UNPARSED_ARGUMENTS}
        ${destination} ERROR_VARIABLE error RESULT_VARIABLE failed)
    if(failed)
        string(REGEX MATCH "[^\n]*" error "${error}")
        message(FATAL_ERROR "grid: git cannot read the work tree ${dir}: ${error}")
    endif()
    set(GRID_GIT_OUTPUT "${output}" PARENT_SCOPE)
endfunction()

# grid_require_committed(DIR): stops, naming them, when tracked files of the
# work tree DIR differ from HEAD: edited, staged, added or deleted.
# Untracked files do not matter, as they are never packed. git status, with
# no optional locks, is the one comparison that never writes the index, as
# git diff does where the files' times have changed.
function(grid_require_committed dir)
    grid_git(${dir} status --porcelain --untracked-files=no --no-renames --ignore-submodules)
    if(NOT GRID_GIT_OUTPUT STREQUAL "")
        # "XY NAME" lines, where XY says how NAME differs.
        string(REGEX REPLACE "\n$" "" files "${GRID_GIT_OUTPUT}")
        string(REGEX REPLACE "(^|\n).. " "\\1" files "${files}")
        string(REPLACE "\n" ", " files "${files}")
        message(FATAL_ERROR "grid: a release packs the files of HEAD, and these differ from it: "
            "${files}; commit or stash them first")
    endif()
endfunction()

# grid_stage_source(SOURCE_DIR BUILD_DIR STAGE TAR): copies the source into
# the folder STAGE. Names go from git to tar separated by NULs, so that every
# name git can track is copied, one that holds a newline among them.
function(grid_stage_source source_dir build_dir stage tar)
    file(MAKE_DIRECTORY ${stage})
    if(EXISTS ${source_dir}/.git)
        grid_require_committed(${source_dir})
        # Through a file, as CMake's strings cannot hold a NUL.
        set(list ${stage}.files)
        grid_git(${source_dir} OUTPUT_FILE ${list} ls-files -z)
        set(create --null --verbatim-files-from --no-recursion --files-from=${list})
    else()
        file(RELATIVE_PATH build_dir ${source_dir} ${build_dir})
        set(create --anchored --no-wildcards --exclude=./build --exclude=./${build_dir} .)
    endif()
    execute_process(
        COMMAND ${tar} --create --file=- --directory=${source_dir} ${create}
        COMMAND ${tar} --extract --file=- --directory=${stage}
        COMMAND_ERROR_IS_FATAL ANY)
    if(list)
        file(REMOVE ${list})
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    find_program(tar tar REQUIRED NO_CACHE)
    get_filename_component(source_dir ${SOURCE_DIR} REALPATH)
    grid_stage_source(${source_dir} ${source_dir}/build ${STAGE} ${tar})
endif()
