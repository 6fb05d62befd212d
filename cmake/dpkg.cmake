# grid_packages(VAR FILE...): the Debian packages whose files are the FILEs,
# each as "name (= version)", sorted, in the list VAR; or "unknown" where
# there is no dpkg-query (GRID_DPKG_QUERY, where given, is the one that a
# release tree found when it was configured). Each FILE is taken by its real
# path, so a symbolic link names the package of what it points to. Stops,
# naming them, where no package holds some of the FILEs, as BUILDINFO could
# not say what they were. dpkg's messages are read, so it must speak in the
# C locale, as it does in the empty environment of a release.
include_guard(GLOBAL)

function(grid_packages var)
    if(NOT DEFINED GRID_DPKG_QUERY)
        find_program(GRID_DPKG_QUERY dpkg-query)
    endif()
    if(NOT GRID_DPKG_QUERY)
        set(${var} unknown PARENT_SCOPE)
        return()
    endif()

    # What dpkg is asked: each real path, and where /usr is merged, the name
    # the file had before, which is the only one that dpkg knows of it.
    set(merged "^/usr(/(bin|sbin|lib[^/]*)/.*)$")
    set(files "")
    set(queries "")
    foreach(file IN LISTS ARGN)
        file(REAL_PATH ${file} real)
        list(APPEND files ${real})
        list(APPEND queries ${real})
        if(real MATCHES "${merged}")
            list(APPEND queries ${CMAKE_MATCH_1})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES files)
    list(REMOVE_DUPLICATES queries)
    # It fails when a name is not found, which the names from before the
    # merge make sure.
    execute_process(
        COMMAND ${GRID_DPKG_QUERY} --search -- ${queries}
        OUTPUT_VARIABLE search ERROR_QUIET)

    # Lines "PACKAGE[, PACKAGE...]: PATH", each kept as "owners PATH". A
    # diverted file is the one that the diverting package put there, kept
    # as "diverted PATH", whoever else lists its path; a local diversion's
    # belongs to no package.
    string(REPLACE "\n" ";" lines "${search}")
    foreach(line IN LISTS lines)
        if(line MATCHES "^diversion by ([^ ]+) from: (/.*)$")
            set("diverted ${CMAKE_MATCH_2}" ${CMAKE_MATCH_1})
        elseif(line MATCHES "^local diversion from: (/.*)$")
            set("diverted ${CMAKE_MATCH_1}" -)
        elseif(line MATCHES "diversion .*to: ")
            # The name a diverted file was moved to, which dpkg lists under
            # no package.
        elseif(line MATCHES "^([^/]+): (/.*)$")
            string(REPLACE ", " ";" owners "${CMAKE_MATCH_1}")
            set("owners ${CMAKE_MATCH_2}" ${owners})
        endif()
    endforeach()

    set(packages "")
    set(unowned "")
    foreach(file IN LISTS files)
        set(keys "diverted ${file}" "owners ${file}")
        if(file MATCHES "${merged}")
            list(APPEND keys "diverted ${CMAKE_MATCH_1}" "owners ${CMAKE_MATCH_1}")
        endif()
        set(owner -)
        foreach(key IN LISTS keys)
            if(DEFINED "${key}")
                set(owner ${${key}})
                break()
            endif()
        endforeach()
        if(owner STREQUAL "-")
            list(APPEND unowned ${file})
        else()
            list(APPEND packages ${owner})
        endif()
    endforeach()
    if(unowned)
        list(JOIN unowned " " unowned)
        message(FATAL_ERROR "grid: no Debian package holds these files, so BUILDINFO cannot name them: ${unowned}")
    endif()

    list(REMOVE_DUPLICATES packages)
    execute_process(
        COMMAND ${GRID_DPKG_QUERY} --show
            "--showformat=\${binary:Package} (= \${Version})\n" -- ${packages}
        OUTPUT_VARIABLE versions COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX REPLACE "\n$" "" versions "${versions}")
    string(REPLACE "\n" ";" versions "${versions}")
    list(SORT versions)
    set(${var} "${versions}" PARENT_SCOPE)
endfunction()

# grid_packages_field(VAR NAME FILE...): the BUILDINFO field NAME, which
# lists the packages of the FILEs one to a line, as in Debian's .buildinfo
# files; empty where the packages are unknown.
function(grid_packages_field var name)
    grid_packages(packages ${ARGN})
    set(field "")
    if(NOT packages STREQUAL "unknown")
        list(JOIN packages ",\n " packages)
        set(field "${name}:\n ${packages}\n")
    endif()
    set(${var} "${field}" PARENT_SCOPE)
endfunction()
