# grid_checkout(DIR VERSION): what git says of the work tree DIR, which a
# release of VERSION is made from, in GRID_COMMIT (HEAD) and GRID_OBJECTS
# (its folder of objects); it stops, in one line, where tracked files are
# edited, as whoever releases would think the edit is in, and where the tag
# v<VERSION> names another commit, as a version names one commit.
#
# git (GRID_GIT) runs on DIR alone: the variables through which a hook, say,
# points it at another repository, index or work tree are unset, and it
# speaks in the C locale, as its messages are read. The user's configuration
# still holds, and with it git's guard, which reads a work tree that another
# user owns only where the user has marked it safe.
include_guard(GLOBAL)

function(grid_checkout dir version)
    # Were this to fail, git could be led to another repository.
    execute_process(COMMAND ${GRID_GIT} rev-parse --local-env-vars
        OUTPUT_VARIABLE names OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";--unset=" names "--unset=${names}")
    set(git ${CMAKE_COMMAND} -E env ${names} LC_ALL=C ${GRID_GIT} -C ${dir} --no-optional-locks)

    execute_process(COMMAND ${git} rev-parse --verify HEAD
        OUTPUT_VARIABLE commit ERROR_VARIABLE error RESULT_VARIABLE failed
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(error MATCHES "dubious ownership")
        # Quoted so that pasting it runs that command alone.
        string(REPLACE "'" "'\\''" quoted "${dir}")
        message(FATAL_ERROR "grid: git refuses to read ${dir}, as another user owns it; "
            "if you trust it, mark it safe with git config --global --add safe.directory "
            "'${quoted}', then try again")
    elseif(failed)
        string(REGEX MATCH "[^\n]*" error "${error}")
        message(FATAL_ERROR "grid: git cannot read the work tree ${dir}: ${error}")
    endif()
    execute_process(COMMAND ${git} rev-parse --path-format=absolute --git-path objects
        OUTPUT_VARIABLE objects OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(GRID_OBJECTS "${objects}" PARENT_SCOPE)

    # git status, with no optional locks, is the one comparison that never
    # writes the index. Files that git does not track are never packed.
    execute_process(COMMAND ${git} status --porcelain --untracked-files=no --no-renames
        --ignore-submodules OUTPUT_VARIABLE edited COMMAND_ERROR_IS_FATAL ANY)
    if(NOT edited STREQUAL "")
        string(REGEX REPLACE "(^|\n).. " "\\1" edited "${edited}")
        string(REGEX REPLACE "\n(.)" ", \\1" edited "${edited}")
        string(STRIP "${edited}" edited)
        message(FATAL_ERROR "grid: a release is made from the commit, HEAD, and these tracked "
            "files differ from it: ${edited}; commit or stash them first")
    endif()

    execute_process(COMMAND ${git} rev-parse -q --verify refs/tags/v${version}^{commit}
        OUTPUT_VARIABLE tagged OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(tagged AND NOT tagged STREQUAL commit)
        message(FATAL_ERROR "grid: the tag v${version} names commit ${tagged}, and this is commit "
            "${commit}; a version names one commit, so give this one a version of its own in "
            "cmake/manifest.cmake and NEWS")
    endif()
    set(GRID_COMMIT ${commit} PARENT_SCOPE)
endfunction()
