# The release's last lines, after CTest has run its tests: what the publish
# step recorded in RECORD once it had passed, or that nothing is published.
#
#   cmake -DRECORD= -P cmake/scripts/summary.cmake
cmake_minimum_required(VERSION 3.25)

if(EXISTS ${RECORD})
    file(READ ${RECORD} said)
    string(REGEX REPLACE "\n$" "" said "${said}")
else()
    set(said "grid: nothing is published, as a step of the release failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${said}")
