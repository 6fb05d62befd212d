# The source that a release packs. In a git checkout it is HEAD's tree as
# git stores it: every file's bytes and mode are read from the repository's
# objects, through a repository of the build's own that borrows them and
# has no configuration, attributes or hooks, so that nothing of the user's
# git (a stat cache, core.filemode, a sparse checkout, an attribute or a
# filter) changes them, and nothing is fetched. The packing adds one file,
# the record of the commit (cmake/manifest.cmake names it), as GNU's
# tarballs carry .tarball-version. In a tarball unpacked where there is no
# repository, every file was packed, the record among them, and only build
# trees are left out; so a release made from it names the same commit.
#
# git reads the user's tree as cmake/git.cmake says.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/git.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/manifest.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/programs.cmake)

# grid_edited(DIR VAR): the tracked files of the work tree DIR that git
# status shows edited, staged, added or deleted, encoded by grid_lines, in
# VAR. git status, with no optional locks, is the one comparison that
# never writes the index.
function(grid_edited dir var)
    grid_git(${dir} status --porcelain --untracked-files=no --no-renames --ignore-submodules)
    grid_lines(edited "${GRID_GIT_OUTPUT}")
    list(TRANSFORM edited REPLACE "^.. " "")
    set(${var} "${edited}" PARENT_SCOPE)
endfunction()

# grid_require_unedited(DIR): stops, naming them, where tracked files of
# the work tree DIR are edited, so that nobody releases what they think
# holds their edit. Untracked files do not matter, as they are never
# packed.
function(grid_require_unedited dir)
    grid_edited(${dir} edited)
    if(edited)
        grid_shown_names(files ", " ${edited})
        message(FATAL_ERROR "grid: a release packs the files of HEAD, and these differ from it: "
            "${files}; commit or stash them first")
    endif()
endfunction()

# grid_require_head_bytes(DIR ARCHIVE TAR): stops, naming them, where files
# of the work tree DIR, which a release builds from, are not the bytes of
# HEAD's tree, which ARCHIVE of grid_head_archive holds, though git status
# shows no change: an edit that kept the file's times, or a file that git's
# attributes converted on checkout. Files that a sparse checkout leaves out
# are packed as committed, and modes are the archive's.
function(grid_require_head_bytes dir archive tar)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C --unset=TAR_OPTIONS
        ${tar} --compare --file=${archive} --directory=${dir}
        OUTPUT_VARIABLE said ERROR_VARIABLE error RESULT_VARIABLE failed)
    # 1 is a difference, which is read below; a missing file is only warned of.
    if(failed GREATER 1 OR NOT failed MATCHES "^[0-9]+$")
        string(STRIP "${error}" error)
        string(REGEX MATCH "[^\n]*$" error "${error}")
        message(FATAL_ERROR "grid: tar cannot compare the work tree with HEAD: ${error}")
    endif()
    # "NAME: Contents differ", NAME quoted as tar quotes it.
    grid_lines(lines "${said}")
    list(FILTER lines INCLUDE REGEX ": (Contents|Size|Symlink|File type) differs?$")
    list(TRANSFORM lines REPLACE ": [A-Za-z ]*$" "")
    if(lines)
        list(REMOVE_DUPLICATES lines)
        grid_shown_names(files ", " ${lines})
        message(FATAL_ERROR "grid: a release builds the work tree and packs HEAD, and these files "
            "are not HEAD's bytes, though git status shows no change: ${files}; an edit kept its old "
            "times, or git's attributes converted them (git check-attr -a NAME shows which), so "
            "put HEAD's bytes back with git checkout -- NAME")
    endif()
endfunction()

# grid_require_unconverted(DIR): stops where git converted the line endings
# of tracked files of the work tree DIR on checkout, as the suite runs its
# scripts as committed. A file that the user has edited is theirs.
function(grid_require_unconverted dir)
    grid_edited(${dir} edited)
    # "i/EOL w/EOL attr/ATTRIBUTES\tNAME", names quoted as git quotes them.
    grid_git(${dir} ls-files --eol)
    grid_lines(lines "${GRID_GIT_OUTPUT}")
    set(converted "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^i/([^ ]*) +w/([^ ]+) +attr/[^\t]*\t(.*)$"
                AND NOT CMAKE_MATCH_1 STREQUAL CMAKE_MATCH_2 AND NOT CMAKE_MATCH_3 IN_LIST edited)
            list(APPEND converted "${CMAKE_MATCH_3}")
        endif()
    endforeach()
    if(converted)
        grid_shown_names(converted ", " ${converted})
        message(FATAL_ERROR "grid: git converted the line endings of these files on checkout, so "
            "they are not their commit's bytes, which the suite runs: ${converted}; git check-attr "
            "-a shows what converts them: take that out, then check them out again with "
            "git checkout -- .")
    endif()
endfunction()

# grid_head_archive(DIR FILE VAR): HEAD's tree of the checkout DIR as a tar
# in FILE, with modes 0755 and 0644, and the commit in VAR. The repository
# FILE.git is the build's own, and is removed after.
function(grid_head_archive dir file var)
    grid_source_commit(${dir} commit)
    grid_git(${dir} rev-parse --path-format=absolute --git-path objects --show-object-format)
    # Two lines, the path read whole, as a list would split it.
    string(REGEX MATCH "^([^\n]*)\n([^\n]*)" said "${GRID_GIT_OUTPUT}")
    set(objects "${CMAKE_MATCH_1}")
    set(format ${CMAKE_MATCH_2})
    # Whatever git reads of the user's is shut out: their configuration,
    # the system's, and every attributes file (a bare repository reads
    # none of the tree's where asked for the work tree's).
    set(git ${CMAKE_COMMAND} -E env GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
        GIT_ATTR_NOSYSTEM=1 ${grid_git_command})
    set(repo ${file}.git)
    file(REMOVE_RECURSE ${repo})
    execute_process(COMMAND ${git} init -q --bare --template= --object-format=${format} ${repo}
        COMMAND_ERROR_IS_FATAL ANY)
    file(WRITE ${repo}/objects/info/alternates "${objects}\n")
    execute_process(COMMAND ${git} --git-dir=${repo} -c core.attributesFile=/dev/null
        -c tar.umask=022 archive --worktree-attributes --format=tar --output=${file} ${commit}
        ERROR_VARIABLE error RESULT_VARIABLE failed)
    file(REMOVE_RECURSE ${repo})
    if(failed)
        string(REGEX MATCH "[^\n]*" error "${error}")
        message(FATAL_ERROR "grid: git cannot read HEAD's tree from the objects of ${dir}: "
            "${error}")
    endif()
    set(${var} ${commit} PARENT_SCOPE)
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
        message(FATAL_ERROR "grid: the tag ${tag} names commit ${tagged}, and this is commit "
            "${head}; a version names one commit, so give this one a version of its own in "
            "cmake/manifest.cmake and NEWS")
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
# the folder STAGE, with the record of its commit.
function(grid_stage_source source_dir build_dir stage tar)
    file(MAKE_DIRECTORY ${stage})
    # tar takes options from it, which could leave files out.
    unset(ENV{TAR_OPTIONS})
    if(EXISTS ${source_dir}/.git)
        grid_require_unedited(${source_dir})
        grid_head_archive(${source_dir} ${stage}.tar commit)
        execute_process(COMMAND ${tar} --extract --file=${stage}.tar --directory=${stage}
            COMMAND_ERROR_IS_FATAL ANY)
        file(REMOVE ${stage}.tar)
        if(EXISTS ${stage}/${grid_commit_record})
            message(FATAL_ERROR "grid: a tracked file is named ${grid_commit_record}, "
                "the record of the commit that a release adds")
        endif()
        file(WRITE ${stage}/${grid_commit_record} "${commit}\n")
    else()
        file(RELATIVE_PATH build_dir ${source_dir} ${build_dir})
        execute_process(
            COMMAND ${tar} --create --file=- --directory=${source_dir} --anchored --no-wildcards
                --exclude=./build --exclude=./${build_dir} .
            COMMAND ${tar} --extract --file=- --directory=${stage}
            COMMAND_ERROR_IS_FATAL ANY)
    endif()
endfunction()
