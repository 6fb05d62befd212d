# How the build runs git: on the tree that it names alone. The variables
# through which a caller, a hook say, points git at another repository,
# index or work tree (those that git rev-parse --local-env-vars lists) are
# unset for every call, and git speaks in the C locale, as its messages are
# read. The user's own configuration still holds, and with
# it git's guard: a work tree that another user owns is read only where the
# user has marked it safe.
include_guard(GLOBAL)

find_program(GRID_GIT git)
mark_as_advanced(GRID_GIT)

# grid_git_command: the command that runs git so, a list to which a call
# adds its arguments; empty where git is not installed.
set(grid_git_command "")
if(GRID_GIT)
    # Were this to fail, git could be led to another repository.
    execute_process(COMMAND ${GRID_GIT} rev-parse --local-env-vars
        OUTPUT_VARIABLE grid_git_names OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" grid_git_names "${grid_git_names}")
    list(TRANSFORM grid_git_names PREPEND --unset=)
    set(grid_git_command ${CMAKE_COMMAND} -E env ${grid_git_names} LC_ALL=C ${GRID_GIT})
    unset(grid_git_names)
endif()

# grid_git(DIR ARG...): runs git on the work tree DIR, its output in
# GRID_GIT_OUTPUT, and stops with one line where it fails: what to do where
# git refuses the tree as another user's, and git's first line of error
# otherwise.
function(grid_git dir)
    if(NOT grid_git_command)
        message(FATAL_ERROR "grid: ${dir} is a git work tree, and git is not installed to list its tracked files")
    endif()
    execute_process(COMMAND ${grid_git_command} -C ${dir} --no-optional-locks ${ARGN}
        OUTPUT_VARIABLE output ERROR_VARIABLE error RESULT_VARIABLE failed)
    if(failed)
        if(error MATCHES "dubious ownership")
            # Quoted so that pasting it runs that command alone.
            string(REPLACE "'" "'\\''" quoted "${dir}")
            message(FATAL_ERROR "grid: git refuses to read ${dir}, as another user owns it; "
                "if you trust it, mark it safe with git config --global --add safe.directory "
                "'${quoted}', then try again")
        endif()
        string(REGEX MATCH "[^\n]*" error "${error}")
        message(FATAL_ERROR "grid: git cannot read the work tree ${dir}: ${error}")
    endif()
    set(GRID_GIT_OUTPUT "${output}" PARENT_SCOPE)
endfunction()
