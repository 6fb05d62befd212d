# Makes a release tree's tarballs in DIST_DIR as reproducible builds do:
# members in order of their names, owned by 0/0, dated TIME (UTC), with
# modes that do not depend on the umask (0755 for directories and
# executables, 0644 for the rest), compressed with no name or time in the
# gzip header. Each tarball holds one folder of its own name; beside the
# source tarball, the file commit holds the commit that it records.
#
#   cmake -DSOURCE_DIR= -DBUILD_DIR= -DCONFIG= -DDIST_DIR= [-DBINARY=<name>]
#         [-DSOURCE=<name>] -DTIME= -DTAR= -DGZIP= -P cmake/scripts/tarballs.cmake
cmake_minimum_required(VERSION 3.25)
set(stage ${DIST_DIR}/stage)
file(REMOVE_RECURSE ${DIST_DIR})
file(MAKE_DIRECTORY ${stage})
set(ENV{LC_ALL} C)
# tar and gzip take options from these, which would change the bytes.
unset(ENV{TAR_OPTIONS})
unset(ENV{GZIP})

# tarball(NAME): DIST_DIR/NAME.tar.gz of the folder staged as NAME.
function(tarball name)
    execute_process(
        COMMAND ${TAR} --create --file=- --directory=${stage} --format=gnu
            --sort=name --owner=0 --group=0 --numeric-owner
            "--mtime=${TIME} UTC" --mode=a=rX,u+w ${name}
        COMMAND ${GZIP} -9 --no-name
        OUTPUT_FILE ${DIST_DIR}/${name}.tar.gz COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# The binary: the install tree, stripped.
if(BINARY)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env --unset=DESTDIR
            ${CMAKE_COMMAND} --install ${BUILD_DIR} --config ${CONFIG} --prefix ${stage}/${BINARY} --strip
        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    tarball(${BINARY})
endif()

if(NOT SOURCE)
    return()
endif()

# The source, as cmake/source.cmake says.
include(${CMAKE_CURRENT_LIST_DIR}/../source.cmake)
get_filename_component(source_dir ${SOURCE_DIR} REALPATH)
get_filename_component(build_dir ${BUILD_DIR} REALPATH)
grid_stage_source(${source_dir} ${build_dir} ${stage}/${SOURCE} ${TAR})
tarball(${SOURCE})
# The commit that it records, or nothing, for BUILDINFO.
grid_source_commit(${stage}/${SOURCE} commit)
file(WRITE ${DIST_DIR}/commit "${commit}")
