# Copies the source of the tree SOURCE_DIR, as a release would pack it,
# into the folder STAGE, and prints the commit that the copy records, or
# nothing where it knows none (cmake/source.cmake):
#
#   cmake -DSOURCE_DIR= -DSTAGE= -P cmake/scripts/stage_source.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../source.cmake)

find_program(tar tar REQUIRED NO_CACHE)
get_filename_component(source_dir ${SOURCE_DIR} REALPATH)
grid_stage_source(${source_dir} ${source_dir}/build ${STAGE} ${tar})
grid_source_commit(${STAGE} commit)
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${commit}")
