# Fails unless the sibling build SIBLING holds every one of TARGETS (exe
# names without ".exe") built from the current sources: a package or a test
# that takes exes from another build must not take stale or missing ones.
# Usage: -DSIBLING= -DTARGETS= -DPRESET= -DNINJA=
set(run "run: cmake --preset ${PRESET} && cmake --build --preset ${PRESET}")
if(NOT EXISTS "${SIBLING}/build.ninja")
    message(FATAL_ERROR "the build ${SIBLING} is missing; ${run}")
endif()
foreach(t ${TARGETS})
    if(NOT EXISTS "${SIBLING}/${t}.exe")
        message(FATAL_ERROR "${SIBLING}/${t}.exe is missing; ${run}")
    endif()
endforeach()
execute_process(COMMAND "${NINJA}" -C "${SIBLING}" -n ${TARGETS}
    OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out MATCHES "ninja: no work to do")
    message(FATAL_ERROR "${SIBLING} is out of date for ${TARGETS}; ${run}\n${out}")
endif()
message(STATUS "${SIBLING}: ${TARGETS} up to date")
