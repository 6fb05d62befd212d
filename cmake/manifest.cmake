# What grid ships and a release publishes, from the source alone: the
# version, the documents that an install carries, the release's folder,
# files and the bounds of their sizes, far over what a release makes, which
# the check of a download keeps, and the source tarball's record of its
# commit.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/architectures.cmake)

set(grid_documents README.md NEWS LICENSE RELEASING.md HACKING.md)
# The system's own PATH, the only one that a release runs programs from,
# as BUILDINFO names their packages.
set(grid_system_path /usr/sbin /usr/bin /sbin /bin)
# Under the source, unless GRID_RELEASE_DIR names another.
set(grid_release_folder build/release)
set(grid_max_sums 8192)
set(grid_max_buildinfo 65536)
set(grid_max_tarball 8388608)

# The record, at the top of the source, holds a full hash, of SHA-1 or
# SHA-256, as CMake, grep -E and bash read it; grid_no_commit is
# BUILDINFO's where there is none.
set(grid_commit_record .tarball-commit)
string(REPEAT "[0-9a-f]" 40 grid_commit_pattern)
string(REPEAT "[0-9a-f]" 24 sha256_rest)
set(grid_commit_pattern "^${grid_commit_pattern}(${sha256_rest})?$")
unset(sha256_rest)
string(CONCAT grid_no_commit "unknown, as the source was neither a git work tree nor a "
    "release's source tarball")

# The version's one source, and what a version is, as all three read it.
set(grid_version 1.8.0)
set(grid_version_pattern "[0-9]+(\\.[0-9]+)*")

# grid_release_files(VAR PRESET): in VAR, the files that PRESET publishes:
# the source tarball and a binary tarball for each architecture (all, or
# that of the system's g++), in the order SHA256SUMS lists them, then
# SHA256SUMS and BUILDINFO.
function(grid_release_files var preset)
    if(preset STREQUAL "release-all")
        set(architectures ${grid_native_architecture} ${grid_foreign_architectures})
    elseif(preset STREQUAL "release")
        find_program(compiler g++ NO_CACHE REQUIRED NO_DEFAULT_PATH PATHS ${grid_system_path})
        grid_machine(architectures ${compiler})
    else()
        message(FATAL_ERROR "grid: no release preset '${preset}', but release and release-all")
    endif()
    list(TRANSFORM architectures REPLACE ".+" "grid-${grid_version}-Linux-\\0.tar.gz"
        OUTPUT_VARIABLE files)
    list(APPEND files grid-${grid_version}.tar.gz)
    list(SORT files)
    set(${var} ${files} SHA256SUMS BUILDINFO PARENT_SCOPE)
endfunction()
