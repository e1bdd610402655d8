# The freestanding group's programs (tests/freestanding/): no C runtime,
# as the launchers, so that they build for ARM64 too.
function(add_freestanding_program name source)
    add_executable(${name} ${source} src/platform/memory_routines.cpp ${LAUNCH_ENTRY_SOURCE})
    target_include_directories(${name} PRIVATE src ${LAUNCH_TEST_INCLUDES})
    target_compile_options(${name} PRIVATE ${LAUNCH_CXX_FLAGS})
    target_link_options(${name} PRIVATE -nostdlib -nostartfiles -Wl,-e,${ENTRY_PREFIX}launch_entry -s)
    target_link_libraries(${name} PRIVATE ${LAUNCH_LINK_LIBRARIES})
    if(TARGET kernel32_arm64)
        add_dependencies(${name} kernel32_arm64)
    endif()
endfunction()
add_freestanding_program(areporter tests/freestanding/areporter.cpp)
# The freestanding check (the check kit's check64a.exe on ARM64): the
# table of launches through this build's exes, with areporter as the child.
add_freestanding_program(check${LAUNCH_SUFFIX}-free tests/freestanding/check_free.cpp)
target_compile_definitions(check${LAUNCH_SUFFIX}-free PRIVATE "CHECK_SUFFIX=\"${LAUNCH_SUFFIX}\"")
# (Its work folder's access list: advapi32, before the system's own list.)
target_link_libraries(check${LAUNCH_SUFFIX}-free PRIVATE ${LAUNCH_ADVAPI32} ${LAUNCH_LINK_LIBRARIES})
