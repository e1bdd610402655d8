# A test that uses the exes of the other width's build first checks that
# they are there and current.
function(add_sibling_check name sibling preset targets)
    add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -DSIBLING=${sibling} "-DTARGETS=${targets}"
        -DPRESET=${preset} -DNINJA=${CMAKE_MAKE_PROGRAM} -P ${CMAKE_SOURCE_DIR}/cmake/check-sibling.cmake)
    set_tests_properties(${name} PROPERTIES FIXTURES_SETUP ${name})
endfunction()

# The test programs are ordinary C++ with their own C runtime, statically
# linked so that no libgcc or libstdc++ DLL is needed. The reporter is a
# console program; reporter-gui is the same source as a GUI one.
set(RIG_LINK -static -static-libgcc -static-libstdc++)
add_executable(reporter tests/e2e/reporter.cpp)
target_link_options(reporter PRIVATE ${RIG_LINK})
add_executable(reporter-gui WIN32 tests/e2e/reporter.cpp)
target_link_options(reporter-gui PRIVATE ${RIG_LINK})
add_library(rig STATIC tests/e2e/rig.cpp tests/e2e/differences.cpp tests/e2e/files_and_text.cpp tests/e2e/marks.cpp
    tests/e2e/checks.cpp)
target_include_directories(rig PUBLIC tests/e2e ${LAUNCH_TEST_INCLUDES})
# The groups, one file per family, and what they share.
# (Listed, not globbed: a glob's check would leave this build never
# current for cmake/check-sibling.cmake.)
set(groups table cases tail_and_split handles_and_parent start lookup code_pages limits bytes display widths
    system32 batch_block wait utf8)
list(TRANSFORM groups PREPEND tests/e2e/groups/)
list(TRANSFORM groups APPEND .cpp)
add_library(e2e_groups STATIC ${groups})
target_link_libraries(e2e_groups PUBLIC rig)
add_executable(e2e tests/e2e/e2e.cpp)
target_link_libraries(e2e PRIVATE e2e_groups)
target_link_options(e2e PRIVATE ${RIG_LINK})
add_executable(check tests/e2e/check_kit.cpp tests/e2e/side_by_side.cpp)
target_link_libraries(check PRIVATE e2e_groups)
target_link_options(check PRIVATE ${RIG_LINK})
add_executable(show tests/e2e/show.cpp)
target_link_libraries(show PRIVATE rig)
target_link_options(show PRIVATE ${RIG_LINK})
foreach(t reporter reporter-gui rig e2e_groups e2e check show)
    target_compile_options(${t} PRIVATE ${STRICT_WARNINGS})
endforeach()
add_dependencies(e2e ${LAUNCH_PRODUCTS} ${LAUNCH_LEGACY} reporter reporter-gui)

# The end-to-end groups for one launcher exe, one CTest case per group,
# named e2e.LABEL.GROUP. Under Wine the test command runs the check kit
# from its ZIPs in each prefix (scripts/e2e-stages.sh kit), and the kit
# runs every group that can run on a user's system; CTest then keeps only
# the groups that need the project's own prefixes, so that each group runs
# once per prefix: those under the ANSI code page 932 (Wine takes it from
# the Unix locale of the wine command), and below the batch file's block
# (a replaced command interpreter) and the 64-bit system folder. On a
# Windows host no kit stage runs, and CTest has every group.
# The lookup's code-page groups (cp932, cp1252) run against the exe's
# legacy copy, which keeps the system's ANSI code page as Windows before
# 10 1903 run the exe; every other group against the exe itself.
set(LAUNCH_RIG_GROUPS utf8-932 cp932 bytes932)
if(CMAKE_HOST_WIN32)
    set(LAUNCH_CTEST_GROUPS tail split handles parent start lookup limits utf8 cp1252 bytes1252 display
        ${LAUNCH_RIG_GROUPS})
else()
    set(LAUNCH_CTEST_GROUPS ${LAUNCH_RIG_GROUPS})
endif()
function(add_e2e_suite label launcher legacy)
    set(added "")
    foreach(group ${LAUNCH_CTEST_GROUPS})
        set(t e2e.${label}.${group})
        list(APPEND added ${t})
        set(exe ${launcher})
        if(group MATCHES "^cp")
            set(exe ${legacy})
        endif()
        add_test(NAME ${t} COMMAND e2e ${exe} $<TARGET_FILE:reporter> ${group})
        if(group MATCHES "932")
            set_tests_properties(${t} PROPERTIES ENVIRONMENT "LC_ALL=ja_JP.UTF-8" SKIP_RETURN_CODE 77)
        elseif(group MATCHES "1252|utf8")
            set_tests_properties(${t} PROPERTIES ENVIRONMENT "LC_ALL=en_US.UTF-8" SKIP_RETURN_CODE 77)
        endif()
    endforeach()
    set(E2E_SUITE_TESTS ${added} PARENT_SCOPE)
endfunction()

foreach(launcher ${LAUNCH_PRODUCTS})
    add_e2e_suite(${launcher} $<TARGET_FILE:${launcher}> $<TARGET_FILE:${launcher}-legacy>)
endforeach()
if(CMAKE_HOST_WIN32)
    # The waiting exes' own cases: statuses, the wait, the tree's end, the error line.
    foreach(p ${LAUNCH_PRODUCT_NAMES})
        if(LAUNCH_PRODUCT_${p}_WAITS)
            add_test(NAME e2e.${p}${LAUNCH_SUFFIX}.wait
                COMMAND e2e $<TARGET_FILE:${p}${LAUNCH_SUFFIX}> $<TARGET_FILE:reporter> wait)
        endif()
    endforeach()
endif()

# The block a batch file's command interpreter receives, for one launcher:
# in a prefix of its own whose cmd.exe is the reporter (`other` is the
# reporter of the other width, for the 32-bit interpreter of a 64-bit
# prefix).
function(add_batch_block_test label launcher other)
    set(t e2e.${label}.batch-block)
    if(CMAKE_HOST_WIN32)
        return()  # replaces the system's cmd.exe: Wine only
    endif()
    add_test(NAME ${t} COMMAND /usr/bin/env LAUNCH_WINEARCH=${LAUNCH_WINEARCH}
        ${CMAKE_SOURCE_DIR}/cmake/in-own-prefix.sh cmd
        $<TARGET_FILE:e2e> ${launcher} $<TARGET_FILE:reporter> batch-block ${other})
    set_tests_properties(${t} PROPERTIES RESOURCE_LOCK cmd-prefix ENVIRONMENT "WINEDLLOVERRIDES=cmd.exe=n")
endfunction()

if(LAUNCH_SUFFIX STREQUAL "64")
    # On 64-bit Windows: the 32-bit launchers too, beside the 64-bit ones,
    # with 64-bit children (the reporter of this build) and 32-bit ones (the
    # 32-bit build's).
    set(LAUNCH_WIN32_BUILD ${CMAKE_SOURCE_DIR}/build/windows CACHE PATH
        "The 32-bit build, whose launchers are tested in the 64-bit prefix too")
    set(sibling_exes reporter)
    # Every 32-bit launcher's suite again here, as NAME-wow64.
    set(needs_win32 "")
    foreach(p ${LAUNCH_PRODUCT_NAMES})
        list(APPEND sibling_exes ${p} ${p}-legacy)
        add_e2e_suite(${p}-wow64 ${LAUNCH_WIN32_BUILD}/${p}.exe ${LAUNCH_WIN32_BUILD}/${p}-legacy.exe)
        list(APPEND needs_win32 ${E2E_SUITE_TESTS})
    endforeach()
    add_sibling_check(sibling.windows ${LAUNCH_WIN32_BUILD} windows "${sibling_exes}")
    # The tests that run an exe of the 32-bit build: those of its launchers
    # (above), and every one that takes its 32-bit reporter.
    set(labels "")
    set(launchers "")
    foreach(p ${LAUNCH_PRODUCT_NAMES})
        list(APPEND labels ${p} ${p}64)
        list(APPEND launchers ${LAUNCH_WIN32_BUILD}/${p}.exe $<TARGET_FILE:${p}64>)
    endforeach()
    foreach(label launcher IN ZIP_LISTS labels launchers)
        if(CMAKE_HOST_WIN32)
            add_test(NAME e2e.${label}.widths
                COMMAND e2e ${launcher} $<TARGET_FILE:reporter> widths ${LAUNCH_WIN32_BUILD}/reporter.exe)
            list(APPEND needs_win32 e2e.${label}.widths)
        endif()
        add_test(NAME e2e.${label}.system32 COMMAND e2e ${launcher} $<TARGET_FILE:reporter> system32)
        add_batch_block_test(${label} ${launcher} ${LAUNCH_WIN32_BUILD}/reporter.exe)
        if(TEST e2e.${label}.batch-block)
            list(APPEND needs_win32 e2e.${label}.batch-block)
        endif()
        if(launcher MATCHES "^${LAUNCH_WIN32_BUILD}/")
            list(APPEND needs_win32 e2e.${label}.system32)
        endif()
    endforeach()
    set_tests_properties(${needs_win32} PROPERTIES FIXTURES_REQUIRED sibling.windows)
else()
    foreach(launcher ${LAUNCH_PRODUCTS})
        add_batch_block_test(${launcher} $<TARGET_FILE:${launcher}> "")
    endforeach()
endif()
