# grid_packages(VAR FILE...): in the list VAR, the Debian packages whose
# files are the FILEs, by their real paths, each "name (= version)",
# sorted; or "unknown" where there is no dpkg-query (GRID_DPKG_QUERY, where
# given, is the one that a release tree found). It stops, naming them,
# where no package holds some FILEs, which BUILDINFO could not name. It
# reads dpkg's messages, as they are in the C locale of a release.
include_guard(GLOBAL)

function(grid_packages var)
    if(NOT DEFINED GRID_DPKG_QUERY)
        find_program(GRID_DPKG_QUERY dpkg-query)
    endif()
    if(NOT GRID_DPKG_QUERY)
        set(${var} unknown PARENT_SCOPE)
        return()
    endif()

    # dpkg knows a file of the merged /usr by the name it had before, so it
    # is asked that too, and fails on the name that it does not know.
    set(merged "^/usr(/(bin|sbin|lib[^/]*)/.*)$")
    set(files "")
    set(queries "")
    foreach(file IN LISTS ARGN)
        file(REAL_PATH ${file} real)
        string(REGEX REPLACE "${merged}" "\\1" old "${real}")
        list(APPEND files ${real})
        list(APPEND queries ${real} ${old})
    endforeach()
    list(REMOVE_DUPLICATES files)
    list(REMOVE_DUPLICATES queries)
    execute_process(COMMAND ${GRID_DPKG_QUERY} --search -- ${queries}
        OUTPUT_VARIABLE search ERROR_QUIET)

    # "PACKAGE[, PACKAGE...]: PATH" is kept as "owners PATH". A diverted
    # file is the diverting package's, whoever else lists its path, kept as
    # "diverted PATH"; a local diversion's, and the name that a diverted file
    # was moved to, are no package's.
    string(REPLACE "\n" ";" lines "${search}")
    foreach(line IN LISTS lines)
        if(line MATCHES "^diversion by ([^ ]+) from: (/.*)$")
            set("diverted ${CMAKE_MATCH_2}" ${CMAKE_MATCH_1})
        elseif(line MATCHES "^local diversion from: (/.*)$")
            set("diverted ${CMAKE_MATCH_1}" -)
        elseif(NOT line MATCHES "diversion .*to: " AND line MATCHES "^([^/]+): (/.*)$")
            string(REPLACE ", " ";" owners "${CMAKE_MATCH_1}")
            set("owners ${CMAKE_MATCH_2}" ${owners})
        endif()
    endforeach()

    set(packages "")
    set(unowned "")
    foreach(file IN LISTS files)
        string(REGEX REPLACE "${merged}" "\\1" old "${file}")
        set(owner "")
        foreach(key IN ITEMS "diverted ${file}" "owners ${file}" "diverted ${old}" "owners ${old}")
            if(NOT owner AND DEFINED "${key}")
                set(owner ${${key}})
            endif()
        endforeach()
        if(NOT owner OR owner STREQUAL "-")
            list(APPEND unowned ${file})
        endif()
        list(APPEND packages ${owner})
    endforeach()
    if(unowned)
        list(JOIN unowned " " unowned)
        message(FATAL_ERROR "grid: no Debian package holds these files, so BUILDINFO cannot "
            "name them: ${unowned}")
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

# grid_packages_field(VAR NAME FILE...): the BUILDINFO field NAME that lists
# the packages of the FILEs one to a line; empty where they are unknown.
function(grid_packages_field var name)
    grid_packages(packages ${ARGN})
    set(field "")
    if(NOT packages STREQUAL "unknown")
        list(JOIN packages ",\n " packages)
        set(field "${name}:\n ${packages}\n")
    endif()
    set(${var} "${field}" PARENT_SCOPE)
endfunction()
