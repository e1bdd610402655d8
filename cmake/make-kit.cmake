# Makes the check kit's ZIP, launch-VERSION-windows-check.zip: in a folder
# "check" inside the release ZIP's folder TOP (so that both unzip into one
# folder and the product's own folder holds only the product), check.exe,
# the reporters of both widths (console and GUI), and each product's
# test-only copy without the UTF-8 code page, which the code-page groups
# need. The 64-bit build's files must be current; no file may hold a
# placeholder left unfilled.
# Usage: -DBUILD= -DBUILD64= -DTOP= -DZIP= -DPRODUCTS= -DNINJA=
set(legacy64 "")
foreach(p ${PRODUCTS})
    list(APPEND legacy64 ${p}64-legacy)
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -DSIBLING=${BUILD64} "-DTARGETS=reporter;reporter-gui;${legacy64}"
    -DPRESET=windows64 -DNINJA=${NINJA} -P ${CMAKE_CURRENT_LIST_DIR}/check-sibling.cmake RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the check kit needs the 64-bit build's reporters and copies")
endif()
set(kit "${BUILD}/kit")
file(REMOVE_RECURSE "${kit}")
set(stage "${kit}/${TOP}/check")
file(MAKE_DIRECTORY "${stage}")
set(files
    "${BUILD}/check.exe" check.exe
    "${BUILD}/reporter.exe" reporter.exe
    "${BUILD}/reporter-gui.exe" reporter-gui.exe
    "${BUILD64}/reporter.exe" reporter64.exe
    "${BUILD64}/reporter-gui.exe" reporter64-gui.exe)
foreach(p ${PRODUCTS})
    list(APPEND files "${BUILD}/${p}-legacy.exe" ${p}-legacy.exe "${BUILD64}/${p}64-legacy.exe" ${p}64-legacy.exe)
endforeach()
set(expected ${TOP}/ ${TOP}/check/)
while(files)
    list(POP_FRONT files from to)
    file(COPY_FILE "${from}" "${stage}/${to}")
    list(APPEND expected ${TOP}/check/${to})
endwhile()
include(${CMAKE_CURRENT_LIST_DIR}/placeholders.cmake)
find_placeholders("${stage}" left)
if(left)
    message(FATAL_ERROR "placeholder left in ${left}")
endif()
file(REMOVE "${ZIP}")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf "${ZIP}" --format=zip ${TOP} WORKING_DIRECTORY "${kit}"
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot make ${ZIP}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf "${ZIP}" OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
string(REPLACE "\n" ";" entries "${listing}")
cmake_policy(SET CMP0007 NEW)
list(REMOVE_ITEM entries "")
list(SORT entries)
list(SORT expected)
if(NOT rc EQUAL 0 OR NOT entries STREQUAL expected)
    message(FATAL_ERROR "${ZIP} holds '${entries}', expected '${expected}'")
endif()
message(STATUS "${ZIP}: ${entries}")
