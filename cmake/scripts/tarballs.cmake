# Makes a release tree's tarballs in DIST_DIR as reproducible builds do:
# members in order of their names, owned by 0/0, dated TIME (UTC), with
# modes that do not depend on the umask (0755 for directories and
# executables, 0644 for the rest), compressed with no name or time in the
# gzip header. Each tarball holds one folder of its own name: BINARY, the
# install tree, stripped; SOURCE, where given, the tree's source, which the
# release copied from the commit; and beside it, the file commit holds the
# commit that the source records, or nothing.
#
#   cmake -DSOURCE_DIR= -DBUILD_DIR= -DCONFIG= -DDIST_DIR= -DBINARY=<name> \
#         [-DSOURCE=<name>] -DTIME= -P cmake/scripts/tarballs.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../manifest.cmake)
find_program(tar tar NO_CACHE REQUIRED)
find_program(gzip gzip NO_CACHE REQUIRED)
set(stage ${DIST_DIR}/stage)
file(REMOVE_RECURSE ${DIST_DIR})
file(MAKE_DIRECTORY ${stage})

# tarball(NAME): DIST_DIR/NAME.tar.gz of the folder staged as NAME.
function(tarball name)
    execute_process(
        COMMAND ${tar} --create --file=- --directory=${stage} --format=gnu
            --sort=name --owner=0 --group=0 --numeric-owner
            "--mtime=${TIME} UTC" --mode=a=rX,u+w ${name}
        COMMAND ${gzip} -9 --no-name
        OUTPUT_FILE ${DIST_DIR}/${name}.tar.gz COMMAND_ERROR_IS_FATAL ANY)
endfunction()

execute_process(
    COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --config ${CONFIG} --prefix ${stage}/${BINARY}
        --strip
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
tarball(${BINARY})

if(SOURCE)
    file(COPY ${SOURCE_DIR}/ DESTINATION ${stage}/${SOURCE})
    tarball(${SOURCE})
    set(commit "")
    if(EXISTS ${SOURCE_DIR}/${grid_commit_record})
        file(STRINGS ${SOURCE_DIR}/${grid_commit_record} commit LIMIT_COUNT 1 LIMIT_INPUT 100)
        if(NOT commit MATCHES "${grid_commit_pattern}")
            message(FATAL_ERROR "grid: ${SOURCE_DIR}/${grid_commit_record} holds no commit's hash")
        endif()
    endif()
    file(WRITE ${DIST_DIR}/commit "${commit}")
endif()
