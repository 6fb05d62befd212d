# The release's last lines, after CTest has run its tests: what the publish
# step recorded in RECORD once it had passed, or that nothing is published,
# with the limits on a file's size and on processes where they are low
# enough to have stopped a step, as ulimit -f and -u set them.
#
#   cmake -DRECORD= -P cmake/scripts/summary.cmake
cmake_minimum_required(VERSION 3.25)

if(EXISTS ${RECORD})
    file(READ ${RECORD} said)
    string(REGEX REPLACE "\n$" "" said "${said}")
else()
    set(said "grid: nothing is published, as a step of the release failed")
    set(limits "")
    if(EXISTS /proc/self/limits)
        file(READ /proc/self/limits limits)
    endif()
    set(low "")
    if(limits MATCHES "\nMax file size +([0-9]+) ")
        list(APPEND low "files to ${CMAKE_MATCH_1} bytes (ulimit -f)")
    endif()
    if(limits MATCHES "\nMax processes +([0-9]+) " AND CMAKE_MATCH_1 LESS 4096)
        list(APPEND low "processes to ${CMAKE_MATCH_1} (ulimit -u)")
    endif()
    if(low)
        list(JOIN low ", and " low)
        string(APPEND said "; this shell limits ${low}, which may have stopped it")
    endif()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${said}")
