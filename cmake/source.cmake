# The source that a release packs. In a git work tree it is HEAD's tracked
# files, and the work tree must hold them as committed, or the tarball and
# the binaries built beside it would not be the commit's; the packing adds
# one file, the record of the commit, as GNU's tarballs carry
# .tarball-version. In a tarball unpacked where there is no repository,
# every file was packed, the record among them, and only build trees are
# left out; so a release made from it names the same commit.
#
# git reads the tree as cmake/git.cmake says, and the packing needs every
# file's bytes to be the commit's, whatever the user's core.autocrlf: a
# commit whose attributes would have git change a file on checkout is
# refused, as a fresh clone of it would hold other bytes.
#
# Run as a script, this copies the source of the tree SOURCE_DIR, as a
# release would pack it, into the folder STAGE, and prints the commit that
# the copy records, or nothing where it knows none:
#
#   cmake -DSOURCE_DIR= -DSTAGE= -P source.cmake
cmake_minimum_required(VERSION 3.25)
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/git.cmake)

# The record of the commit, at the top of the source, and what it holds:
# a full hash, SHA-1 or SHA-256.
set(grid_commit_record .tarball-commit)
string(REPEAT "[0-9a-f]" 40 grid_commit_pattern)
string(REPEAT "[0-9a-f]" 24 sha256_rest)
set(grid_commit_pattern "^${grid_commit_pattern}(${sha256_rest})?$")
unset(sha256_rest)

# grid_require_committed(DIR): stops, naming them, when tracked files of the
# work tree DIR differ from HEAD: edited, staged, added or deleted, or
# changed by git on checkout. Untracked files do not matter, as they are
# never packed. git status, with no optional locks, is the one comparison
# that never writes the index, as git diff does where the files' times have
# changed.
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
    # A file is checked out as its bytes only where it is not text (which
    # the user's core.autocrlf would convert) and has no filter, ident or
    # encoding. Names come quoted, a line each, as git quotes them.
    grid_git_command(git)
    execute_process(
        COMMAND ${git} -C ${dir} ls-files
        COMMAND ${git} -C ${dir} check-attr --stdin text filter ident working-tree-encoding
        OUTPUT_VARIABLE attributes COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" attributes "${attributes}")
    set(converted "")
    foreach(line IN LISTS attributes)
        if(NOT line MATCHES "^(.*): ([a-z-]+): (.*)$")
            continue()
        endif()
        set(name "${CMAKE_MATCH_1}")
        set(attribute ${CMAKE_MATCH_2})
        set(value "${CMAKE_MATCH_3}")
        # Unset text is the one way to keep a file from the user's autocrlf.
        if(attribute STREQUAL "text" AND NOT value STREQUAL "unset"
                OR NOT attribute STREQUAL "text" AND NOT value MATCHES "^(unset|unspecified)$")
            list(APPEND converted "${name}")
        endif()
    endforeach()
    if(converted)
        list(REMOVE_DUPLICATES converted)
        list(JOIN converted ", " converted)
        message(FATAL_ERROR "grid: a release packs the files of HEAD as committed, and git's attributes "
            "would change these on checkout: ${converted}; give them -text, and no filter, ident or "
            "working-tree-encoding, in .gitattributes")
    endif()
endfunction()

# grid_require_tag_here(DIR TAG): stops, naming both commits, where the
# tag TAG of the work tree DIR names a commit other than HEAD, as a version
# names one commit.
function(grid_require_tag_here dir tag)
    grid_git(${dir} tag --list ${tag})
    if(GRID_GIT_OUTPUT STREQUAL "")
        return()
    endif()
    grid_git(${dir} rev-parse --verify refs/tags/${tag}^{commit})
    string(STRIP "${GRID_GIT_OUTPUT}" tagged)
    grid_source_commit(${dir} head)
    if(NOT tagged STREQUAL head)
        message(FATAL_ERROR "grid: the tag ${tag} names commit ${tagged}, and this is commit ${head}; "
            "a version names one commit, so give this one a version of its own in project() and NEWS")
    endif()
endfunction()

# grid_source_commit(DIR VAR): the commit that the source tree DIR holds,
# in VAR: HEAD in a git work tree, its record in an unpacked source tarball,
# and nothing in a tree that is neither.
function(grid_source_commit dir var)
    set(commit "")
    if(EXISTS ${dir}/.git)
        grid_git(${dir} rev-parse --verify HEAD)
        string(STRIP "${GRID_GIT_OUTPUT}" commit)
    elseif(EXISTS ${dir}/${grid_commit_record})
        file(STRINGS ${dir}/${grid_commit_record} commit LIMIT_COUNT 1 LIMIT_INPUT 100)
        if(NOT commit MATCHES "${grid_commit_pattern}")
            message(FATAL_ERROR "grid: ${dir}/${grid_commit_record} holds no full commit hash")
        endif()
    endif()
    set(${var} "${commit}" PARENT_SCOPE)
endfunction()

# grid_stage_source(SOURCE_DIR BUILD_DIR STAGE TAR): copies the source into
# the folder STAGE, with the record of its commit. Names go from git to tar
# separated by NULs, so that every name git can track is copied, one that
# holds a newline among them.
function(grid_stage_source source_dir build_dir stage tar)
    file(MAKE_DIRECTORY ${stage})
    # tar takes options from it, which could leave files out.
    unset(ENV{TAR_OPTIONS})
    if(EXISTS ${source_dir}/.git)
        grid_require_committed(${source_dir})
        grid_source_commit(${source_dir} commit)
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
        if(EXISTS ${stage}/${grid_commit_record})
            message(FATAL_ERROR "grid: a tracked file is named ${grid_commit_record}, "
                "the record of the commit that a release adds")
        endif()
        file(WRITE ${stage}/${grid_commit_record} "${commit}\n")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    find_program(tar tar REQUIRED NO_CACHE)
    get_filename_component(source_dir ${SOURCE_DIR} REALPATH)
    grid_stage_source(${source_dir} ${source_dir}/build ${STAGE} ${tar})
    grid_source_commit(${STAGE} commit)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${commit}")
endif()
