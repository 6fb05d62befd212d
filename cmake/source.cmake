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
# refused, naming the file that sets them, as a fresh clone of it would
# hold other bytes.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/git.cmake)

# The record of the commit, at the top of the source, and what it holds:
# a full hash, of SHA-1 or SHA-256, in lower case. A release made from a
# tree that knows no commit says so in BUILDINFO in grid_no_commit.
set(grid_commit_record .tarball-commit)
set(grid_commit_lengths 40 64)
string(REPEAT "[0-9a-f]" 40 grid_commit_pattern)
string(REPEAT "[0-9a-f]" 24 sha256_rest)
set(grid_commit_pattern "^${grid_commit_pattern}(${sha256_rest})?$")
unset(sha256_rest)
set(grid_no_commit "unknown, as the source was neither a git work tree nor a release's source tarball")

# grid_require_committed(DIR): stops, naming them, when tracked files of the
# work tree DIR differ from HEAD (grid_require_checked_out), or would be
# changed by git on checkout. Untracked files do not matter, as they are
# never packed. git status, with no optional locks, is the one comparison
# that never writes the index, as git diff does where the files' times
# have changed.
function(grid_require_committed dir)
    grid_require_checked_out(${dir} ON)
    grid_converted(${dir} converted)
    if(converted)
        grid_attribute_source(${dir} "${converted}" source)
        grid_first_names(converted ${converted})
        message(FATAL_ERROR "grid: a release packs the files of HEAD as committed, and git's attributes "
            "would change these on checkout: ${converted}; ${source} sets them, and must give them "
            "-text and no filter, ident or working-tree-encoding")
    endif()
endfunction()

# grid_require_checked_out(DIR RELEASE): stops where the work tree DIR does
# not hold its commit's bytes, as git converted their line endings on
# checkout; and, where RELEASE is true, where tracked files are edited,
# staged, added or deleted, or missing, or git is told to overlook them (a
# sparse checkout, skip-worktree or assume-unchanged), which git status
# does not show. The suite's scripts and the release read the files as
# committed.
function(grid_require_checked_out dir release)
    # "XY NAME" lines, where XY says how NAME differs.
    grid_git(${dir} status --porcelain --untracked-files=no --no-renames --ignore-submodules)
    grid_lines(edited "${GRID_GIT_OUTPUT}")
    list(TRANSFORM edited REPLACE "^.. " "")
    list(REMOVE_ITEM edited "")
    if(release AND edited)
        list(TRANSFORM edited REPLACE "%3B" ";" OUTPUT_VARIABLE files)
        list(JOIN files ", " files)
        message(FATAL_ERROR "grid: a release packs the files of HEAD, and these differ from it: "
            "${files}; commit or stash them first")
    endif()
    # "TAG i/EOL w/EOL attr/ATTRIBUTES\tNAME", TAG H for a file that git
    # compares as it is; names come quoted as git quotes them. A file that
    # the user has edited is theirs, not the checkout's.
    grid_git(${dir} ls-files -v --eol)
    grid_lines(lines "${GRID_GIT_OUTPUT}")
    set(overlooked "")
    set(converted "")
    foreach(line IN LISTS lines)
        if(NOT line MATCHES "^(.) i/([^ ]*) +w/([^ ]*) +attr/[^\t]*\t(.*)$")
            continue()
        endif()
        string(REPLACE "%3B" ";" name "${CMAKE_MATCH_4}")
        if(NOT CMAKE_MATCH_1 STREQUAL "H" OR CMAKE_MATCH_3 STREQUAL "")
            list(APPEND overlooked "${name}")
        elseif(NOT CMAKE_MATCH_2 STREQUAL CMAKE_MATCH_3 AND NOT CMAKE_MATCH_4 IN_LIST edited)
            list(APPEND converted "${name}")
        endif()
    endforeach()
    if(release AND overlooked)
        grid_first_names(overlooked ${overlooked})
        message(FATAL_ERROR "grid: the work tree lacks tracked files, or git is told to overlook them "
            "(a sparse checkout, skip-worktree or assume-unchanged): ${overlooked}; a release needs every "
            "file as committed, so run git sparse-checkout disable, or git update-index "
            "--no-skip-worktree --no-assume-unchanged on them")
    endif()
    if(converted)
        grid_attribute_source(${dir} "${converted}" source)
        if(source)
            set(source "take what converts them out of ${source}, then ")
        endif()
        grid_first_names(converted ${converted})
        message(FATAL_ERROR "grid: git converted the line endings of these files on checkout, so they "
            "are not their commit's bytes, which the suite and the release run: ${converted}; "
            "${source}check them out again with git checkout -- .")
    endif()
endfunction()

# grid_lines(VAR TEXT): the lines of TEXT, in the list VAR, with each ; in
# them written %3B, which CMake's lists would read as their own.
function(grid_lines var text)
    string(REPLACE ";" "%3B" text "${text}")
    string(REPLACE "\n" ";" text "${text}")
    set(${var} "${text}" PARENT_SCOPE)
endfunction()

# grid_first_names(VAR NAME...): the NAMEs for a line, the first five and
# how many more.
function(grid_first_names var)
    set(names ${ARGN})
    list(LENGTH names count)
    list(SUBLIST names 0 5 first)
    list(JOIN first ", " shown)
    if(count GREATER 5)
        math(EXPR more "${count} - 5")
        string(APPEND shown " and ${more} more")
    endif()
    set(${var} "${shown}" PARENT_SCOPE)
endfunction()

# grid_converted(DIR VAR [SET] [ENV...]): the tracked files of the work
# tree DIR that git's attributes would change on checkout, in VAR, as git
# reads the attributes with the variables ENV (NAME=VALUE) set. A file is
# checked out as its bytes only where it is not text (which the user's
# core.autocrlf would convert) and has no filter, ident or encoding; with
# SET, only those are named to which the attributes read give text, a
# filter, ident or an encoding. Names come quoted, a line each, as git
# quotes them.
function(grid_converted dir var)
    set(args ${ARGN})
    set(set_alone OFF)
    if(args MATCHES "^SET(;|$)")
        list(POP_FRONT args)
        set(set_alone ON)
    endif()
    grid_git_command(git)
    # The variables are set after those that the command unsets.
    set(with ${git})
    list(POP_BACK with program)
    execute_process(
        COMMAND ${git} -C ${dir} ls-files
        COMMAND ${with} ${args} ${program} -C ${dir} check-attr --stdin text filter ident working-tree-encoding
        OUTPUT_VARIABLE attributes COMMAND_ERROR_IS_FATAL ANY)
    grid_lines(attributes "${attributes}")
    set(converted "")
    foreach(line IN LISTS attributes)
        if(NOT line MATCHES "^(.*): ([a-z-]+): (.*)$")
            continue()
        endif()
        string(REPLACE "%3B" ";" name "${CMAKE_MATCH_1}")
        set(attribute ${CMAKE_MATCH_2})
        set(value "${CMAKE_MATCH_3}")
        # Unset text is the one way to keep a file from the user's autocrlf.
        if(value STREQUAL "unset" OR (value STREQUAL "unspecified"
                AND (set_alone OR NOT attribute STREQUAL "text")))
            continue()
        endif()
        list(APPEND converted "${name}")
    endforeach()
    list(REMOVE_DUPLICATES converted)
    set(${var} "${converted}" PARENT_SCOPE)
endfunction()

# grid_attribute_source(DIR NAMES VAR): the file that gives the files NAMES
# of the work tree DIR the attributes that would change them, in VAR. git
# reads, from the first to the last word, .git/info/attributes, the
# .gitattributes of the tree, the user's global attributes file and the
# system's; those outside the tree are read alone, by pointing git at an
# index that does not exist and a work tree without a .gitattributes (its
# own folder), where it reads and writes nothing else. VAR is empty where
# no attribute changes them now.
function(grid_attribute_source dir names var)
    grid_git(${dir} rev-parse --absolute-git-dir)
    string(STRIP "${GRID_GIT_OUTPUT}" git_dir)
    grid_git_command(git)
    execute_process(COMMAND ${git} -C ${dir} config --get core.attributesFile
        OUTPUT_VARIABLE global OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(global STREQUAL "" AND NOT "$ENV{XDG_CONFIG_HOME}" STREQUAL "")
        set(global "$ENV{XDG_CONFIG_HOME}/git/attributes")
    elseif(global STREQUAL "")
        set(global "$ENV{HOME}/.config/git/attributes")
    endif()
    set(outside GIT_INDEX_FILE=${git_dir}/grid-no-index "GIT_WORK_TREE=${git_dir}")
    set(layers
        "${git_dir}/info/attributes|GIT_ATTR_NOSYSTEM=1|GIT_CONFIG_COUNT=1|GIT_CONFIG_KEY_0=core.attributesFile|GIT_CONFIG_VALUE_0=/dev/null"
        "${global}|GIT_ATTR_NOSYSTEM=1"
        "the system's gitattributes|"
        ".gitattributes|")
    foreach(layer IN LISTS layers)
        string(REPLACE "|" ";" layer "${layer}")
        list(POP_FRONT layer file)
        if(NOT file STREQUAL ".gitattributes")
            list(PREPEND layer SET ${outside})
        endif()
        grid_converted(${dir} converted ${layer})
        foreach(name IN LISTS names)
            if(name IN_LIST converted)
                set(${var} "${file}" PARENT_SCOPE)
                return()
            endif()
        endforeach()
    endforeach()
    set(${var} "" PARENT_SCOPE)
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
