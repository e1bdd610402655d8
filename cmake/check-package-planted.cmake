# The package check fed the faults it guards against: the release ZIP
# again with "@VERSION@" left in README.txt, and again with README.txt
# naming one of its exes nowhere, must each fail cmake/check-package.cmake,
# which must name the fault. Takes check-package.cmake's arguments.
list(GET EXPECTED -1 unnamed)
set(plants "placeholder" "unnamed")
set(placeholder_says "placeholder left in ${TOP}/README.txt: @VERSION@")
set(unnamed_says "README.txt never names ${unnamed}.exe, which the ZIP holds")
foreach(plant ${plants})
    set(dir "${BUILD}/package-planted")
    file(REMOVE_RECURSE "${dir}")
    file(MAKE_DIRECTORY "${dir}/tree")
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${ZIP}" WORKING_DIRECTORY "${dir}/tree" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "cannot unpack ${ZIP}")
    endif()
    if(plant STREQUAL "placeholder")
        file(APPEND "${dir}/tree/${TOP}/README.txt" "Version @VERSION@\r\n")
    else()
        file(READ "${dir}/tree/${TOP}/README.txt" guide)
        string(REPLACE "${unnamed}.exe" "the other exe" guide "${guide}")
        file(WRITE "${dir}/tree/${TOP}/README.txt" "${guide}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf "${dir}/planted.zip" --format=zip "${TOP}"
        WORKING_DIRECTORY "${dir}/tree" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "cannot make ${dir}/planted.zip")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -DBUILD=${dir} -DTOP=${TOP} -DZIP=${dir}/planted.zip
        -DKIT_ZIP=${KIT_ZIP} "-DEXPECTED=${EXPECTED}" "-DKIT_EXPECTED=${KIT_EXPECTED}"
        -P ${CMAKE_CURRENT_LIST_DIR}/check-package.cmake
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    file(REMOVE_RECURSE "${dir}")
    # As one line: CMake wraps its messages.
    string(REGEX REPLACE "[ \n]+" " " flat "${out}")
    string(FIND "${flat}" "${${plant}_says}" at)
    if(rc EQUAL 0 OR at LESS 0)
        message(FATAL_ERROR "the package check did not fail on the planted ${plant} fault, saying "
            "'${${plant}_says}' (status ${rc}):\n${out}")
    endif()
    message(STATUS "the package check failed on the planted ${plant} fault, naming it, as it must")
endforeach()
