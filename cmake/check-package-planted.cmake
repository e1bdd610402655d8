# The package check fed the fault it guards against: the release ZIP again
# with "@VERSION@" left in README.txt must fail cmake/check-package.cmake,
# which must name that placeholder. Takes check-package.cmake's arguments.
set(dir "${BUILD}/package-planted")
file(REMOVE_RECURSE "${dir}")
file(MAKE_DIRECTORY "${dir}/tree")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${ZIP}" WORKING_DIRECTORY "${dir}/tree" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot unpack ${ZIP}")
endif()
file(APPEND "${dir}/tree/${TOP}/README.txt" "Version @VERSION@\r\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf "${dir}/planted.zip" --format=zip "${TOP}"
    WORKING_DIRECTORY "${dir}/tree" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot make ${dir}/planted.zip")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -DBUILD=${dir} -DTOP=${TOP} -DZIP=${dir}/planted.zip -DKIT_ZIP=${KIT_ZIP}
    "-DEXPECTED=${EXPECTED}" "-DKIT_EXPECTED=${KIT_EXPECTED}" -P ${CMAKE_CURRENT_LIST_DIR}/check-package.cmake
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(REMOVE_RECURSE "${dir}")
# As one line: CMake wraps its messages.
string(REGEX REPLACE "[ \n]+" " " flat "${out}")
string(FIND "${flat}" "placeholder left in ${TOP}/README.txt: @VERSION@" at)
if(rc EQUAL 0 OR at LESS 0)
    message(FATAL_ERROR "the package check did not fail on @VERSION@ planted in README.txt (status ${rc}):\n${out}")
endif()
message(STATUS "the package check failed on @VERSION@ planted in README.txt, naming it, as it must")
