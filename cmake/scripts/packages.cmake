# Prints the Debian packages whose files are FILES, one a line, as
# BUILDINFO names them (cmake/dpkg.cmake):
#
#   cmake -DFILES=<file>;... -P cmake/scripts/packages.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../dpkg.cmake)

grid_packages(packages ${FILES})
list(JOIN packages "\n" packages)
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${packages}")
