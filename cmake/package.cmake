# Makes a release tree's tarballs in DIST_DIR as reproducible builds do:
# members in order of their names, owned by 0/0, dated TIME (UTC), with
# modes that do not depend on the umask (0755 for directories and
# executables, 0644 for the rest), compressed with no name or time in the
# gzip header. Each tarball holds one folder of its own name.
#
#   cmake -DSOURCE_DIR= -DBUILD_DIR= -DCONFIG= -DDIST_DIR= -DBINARY=<name>
#         [-DSOURCE=<name>] -DTIME= -DTAR= -DGZIP= -P package.cmake
set(stage ${DIST_DIR}/stage)
file(REMOVE_RECURSE ${DIST_DIR})
file(MAKE_DIRECTORY ${stage})
set(ENV{LC_ALL} C)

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
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=DESTDIR
        ${CMAKE_COMMAND} --install ${BUILD_DIR} --config ${CONFIG} --prefix ${stage}/${BINARY} --strip
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
tarball(${BINARY})

if(NOT SOURCE)
    return()
endif()

# The source: the files git tracks. In a tarball unpacked where there is no
# repository every file was tracked when it was made, and only build trees
# are left out. A work tree that git refuses to read (one owned by another
# user) is still a work tree: this one call is told it is safe.
get_filename_component(source_dir ${SOURCE_DIR} REALPATH)
if(EXISTS ${source_dir}/.git)
    find_program(GIT git)
    if(NOT GIT)
        message(FATAL_ERROR "grid: ${source_dir} is a git work tree, and git is not installed to list its tracked files")
    endif()
    execute_process(
        COMMAND ${GIT} -c safe.directory=${source_dir} -c core.quotePath=false -C ${source_dir} ls-files
        OUTPUT_VARIABLE files ERROR_VARIABLE error RESULT_VARIABLE failed)
    if(failed)
        string(REGEX MATCH "[^\n]*" error "${error}")
        message(FATAL_ERROR "grid: git cannot list the tracked files of ${source_dir}: ${error}")
    endif()
    string(REGEX REPLACE "\n$" "" files "${files}")
    string(REPLACE "\n" ";" files "${files}")
else()
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${source_dir} ${source_dir}/*)
    get_filename_component(build_dir ${BUILD_DIR} REALPATH)
    file(RELATIVE_PATH build_dir ${source_dir} ${build_dir})
    string(REGEX REPLACE "([][.*+?^$()|{}\\\\])" "\\\\\\1" build_dir "${build_dir}")
    list(FILTER files EXCLUDE REGEX "^(build|${build_dir})/")
endif()

foreach(file IN LISTS files)
    get_filename_component(dir ${file} DIRECTORY)
    file(COPY ${source_dir}/${file} DESTINATION ${stage}/${SOURCE}/${dir})
endforeach()
tarball(${SOURCE})
