# The release's last lines, after CTest has run its tests: what the publish
# step recorded in RECORD once it had passed, or that nothing is published.
# The build runs it too, given BEGAN, which CTest makes as it begins, to
# fail where the tests began and published nothing: cmake --workflow takes
# a step that a signal ended, Ctrl-C's among them, for one that passed, so
# its last step, the build, fails in the tests' place.
#
#   cmake -DRECORD= [-DBEGAN=] -P cmake/scripts/summary.cmake
cmake_minimum_required(VERSION 3.25)
if(BEGAN)
    if(EXISTS ${BEGAN} AND NOT EXISTS ${RECORD})
        message(FATAL_ERROR "grid: nothing is published, as the release's tests failed or were "
            "stopped")
    endif()
    return()
endif()
set(said "grid: nothing is published, as a step of the release failed\n")
if(EXISTS ${RECORD})
    file(READ ${RECORD} said)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "${said}")
