# Makes one tree of a release in the empty environment that
# cmake/release.cmake gives it: configures the source SOURCE_DIR afresh in
# TREE/build, for ARCH with cmake/cross.cmake where CROSS is on, builds it
# and runs its tests, the suite and the checks of what it made
# (cmake/release_tree.cmake), as many at once as the machine has cores.
#
#   cmake -DSOURCE_DIR= -DTREE= -DARCH= -DCROSS= -P cmake/scripts/build_tree.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${TREE})
file(MAKE_DIRECTORY ${TREE}/home ${TREE}/tmp)
set(options -DCMAKE_CXX_COMPILER=g++)
if(CROSS)
    set(options --toolchain ${SOURCE_DIR}/cmake/cross.cmake -DGRID_ARCH=${ARCH})
endif()
cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${TREE}/build -G "Unix Makefiles"
    -DCMAKE_BUILD_TYPE=Release -DGRID_RELEASE_TREE=ON ${options} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${TREE}/build --parallel ${jobs}
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${TREE}/build --output-on-failure
    --no-tests=error --parallel ${jobs} COMMAND_ERROR_IS_FATAL ANY)
