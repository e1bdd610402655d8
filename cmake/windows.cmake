# Windows build: the product exes and the end-to-end rig's own programs, for
# i686 (launch.exe, launchw.exe) or x86-64 (launch64.exe, launchw64.exe) by
# the toolchain's pointer width.

enable_language(RC)
set(LAUNCH_ENTRY_SOURCE src/platform/entry-x86.cpp)
set(LAUNCH_LINK_LIBRARIES kernel32 gcc)
set(LAUNCH_GCC_FLAGS -fno-tree-loop-distribute-patterns)
if(LAUNCH_ARM64)
    # Only the product exes (see cmake/clang-arm64.cmake).
    set(LAUNCH_SUFFIX 64a)
    set(LAUNCH_MANIFEST_ARCH arm64)
    set(LAUNCH_PE_FORMAT coff-arm64)
    set(ENTRY_PREFIX "")
    set(LAUNCH_ENTRY_SOURCE src/platform/entry-arm64.cpp)
    set(LAUNCH_GCC_FLAGS "")
    # Machine-neutral resources: windres's COFF object would be x86-64.
    set(CMAKE_RC_COMPILE_OBJECT "<CMAKE_RC_COMPILER> -O res <DEFINES> <INCLUDES> <FLAGS> <SOURCE> <OBJECT>")
    set(kernel32_lib ${CMAKE_BINARY_DIR}/libkernel32-arm64.a)
    add_custom_command(OUTPUT ${kernel32_lib}
        COMMAND ${LAUNCH_DLLTOOL} -m arm64 -d ${CMAKE_SOURCE_DIR}/cmake/kernel32.def -l ${kernel32_lib}
        DEPENDS ${CMAKE_SOURCE_DIR}/cmake/kernel32.def)
    add_custom_target(kernel32_arm64 DEPENDS ${kernel32_lib})
    set(LAUNCH_LINK_LIBRARIES ${kernel32_lib})
    set(CMAKE_CXX_STANDARD_LIBRARIES "")  # the platform's usual list names libraries there are none of
elseif(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(LAUNCH_SUFFIX 64)
    set(LAUNCH_MANIFEST_ARCH amd64)
    set(LAUNCH_PE_FORMAT pei-x86-64)
    set(ENTRY_PREFIX "")
else()
    set(LAUNCH_SUFFIX "")
    set(LAUNCH_MANIFEST_ARCH x86)
    set(LAUNCH_PE_FORMAT pei-i386)
    set(ENTRY_PREFIX _)  # i686 symbols carry a leading underscore
endif()

# The launcher's logic, compiled once for every product exe of this build.
# It has its own entry point and links no C runtime: nothing runs before the
# launcher's start-up, and the image imports KERNEL32 alone.
set(LAUNCH_CXX_FLAGS ${STRICT_WARNINGS} -Os -ffreestanding -fno-exceptions -fno-rtti
    -fno-asynchronous-unwind-tables -fno-stack-protector ${LAUNCH_GCC_FLAGS} -fno-ident)
add_library(launcher_win32 OBJECT ${LAUNCHER_SOURCES} src/platform/win32.cpp src/platform/freestanding.cpp
    ${LAUNCH_ENTRY_SOURCE})
target_include_directories(launcher_win32 PUBLIC src)
target_compile_options(launcher_win32 PRIVATE ${LAUNCH_CXX_FLAGS})

# The manifest's UTF-8 code page: Windows 10 1903 and later (and Wine) then
# hand the launcher its command line, environment and file names as UTF-8,
# converted without loss and without best-fit look-alikes.
set(LAUNCH_UTF8_SETTINGS [=[  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings>
      <activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>
    </windowsSettings>
  </application>
]=])

# One launcher exe: the shared logic, its own file, its own manifest
# and version record. `settings` is the manifest's windowsSettings part.
function(add_launcher_exe name sources description settings)
    set(LAUNCH_EXE_NAME ${name})
    set(LAUNCH_DESCRIPTION "${description}")
    set(LAUNCH_WINDOWS_SETTINGS "${settings}")
    set(LAUNCH_MANIFEST ${CMAKE_BINARY_DIR}/${name}.manifest)
    configure_file(src/platform/win32.manifest.in ${LAUNCH_MANIFEST} @ONLY)
    configure_file(src/platform/win32.rc.in ${CMAKE_BINARY_DIR}/${name}.rc @ONLY)
    # windres does not report the manifest it reads as a dependency.
    set_source_files_properties(${CMAKE_BINARY_DIR}/${name}.rc PROPERTIES OBJECT_DEPENDS ${LAUNCH_MANIFEST})
    add_executable(${name} WIN32 $<TARGET_OBJECTS:launcher_win32> ${sources} ${CMAKE_BINARY_DIR}/${name}.rc)
    target_include_directories(${name} PRIVATE src)
    target_compile_options(${name} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${LAUNCH_CXX_FLAGS}>")
    target_link_options(${name} PRIVATE -nostdlib -nostartfiles -Wl,-e,${ENTRY_PREFIX}launch_entry -s
        -Wl,--no-insert-timestamp)
    target_link_libraries(${name} PRIVATE ${LAUNCH_LINK_LIBRARIES})
    if(TARGET kernel32_arm64)
        add_dependencies(${name} kernel32_arm64)
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()

# A product exe, with the UTF-8 code page, and beside it a test-only copy
# NAME-legacy.exe without it, which runs under the system's ANSI code page
# as earlier Windows run the product (never shipped).
set(LAUNCH_PRODUCTS "")
function(add_launcher name sources description)
    add_launcher_exe(${name} "${sources}" "${description}" "${LAUNCH_UTF8_SETTINGS}")
    add_launcher_exe(${name}-legacy "${sources}" "${description}" "")
    add_test(NAME exe.${name} COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${name}> -DNAME=${name}
        -DFORMAT=${LAUNCH_PE_FORMAT} -DARCH=${LAUNCH_MANIFEST_ARCH} -DOBJDUMP=${CMAKE_OBJDUMP}
        -P ${CMAKE_SOURCE_DIR}/cmake/check-exe.cmake)
    set(LAUNCH_PRODUCTS ${LAUNCH_PRODUCTS} ${name} PARENT_SCOPE)
    set(LAUNCH_LEGACY ${LAUNCH_LEGACY} ${name}-legacy PARENT_SCOPE)
endfunction()

include(cmake/products.cmake)
foreach(p ${LAUNCH_PRODUCT_NAMES})
    add_launcher(${p}${LAUNCH_SUFFIX} src/launcher/${p}.cpp "${LAUNCH_PRODUCT_${p}_DESCRIPTION}")
endforeach()
# The list for scripts: the reproducibility check builds and compares these.
file(WRITE ${CMAKE_BINARY_DIR}/products.txt "${LAUNCH_PRODUCTS}\n")
# And one line per product exe, its name and whether it waits, for the test
# command's table of which group ran for which exe (scripts/coverage.sh).
set(exes_tsv "")
foreach(p ${LAUNCH_PRODUCT_NAMES})
    set(waits -)
    if(LAUNCH_PRODUCT_${p}_WAITS)
        set(waits waits)
    endif()
    string(APPEND exes_tsv "${p}${LAUNCH_SUFFIX}\t${waits}\n")
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/exes.tsv "${exes_tsv}")

# The freestanding group's programs (tests/freestanding/): no C runtime,
# as the launchers, so that they build for ARM64 too.
function(add_freestanding_program name source)
    add_executable(${name} ${source} src/platform/freestanding.cpp ${LAUNCH_ENTRY_SOURCE})
    target_include_directories(${name} PRIVATE src)
    target_compile_options(${name} PRIVATE ${LAUNCH_CXX_FLAGS})
    target_link_options(${name} PRIVATE -nostdlib -nostartfiles -Wl,-e,${ENTRY_PREFIX}launch_entry -s)
    target_link_libraries(${name} PRIVATE ${LAUNCH_LINK_LIBRARIES})
    if(TARGET kernel32_arm64)
        add_dependencies(${name} kernel32_arm64)
    endif()
endfunction()
add_freestanding_program(areporter tests/freestanding/reporter.cpp)
# The freestanding check (the check kit's check64a.exe on ARM64): the
# table of launches through this build's exes, with areporter as the child.
add_freestanding_program(check${LAUNCH_SUFFIX}-free tests/freestanding/check.cpp)
target_compile_definitions(check${LAUNCH_SUFFIX}-free PRIVATE "CHECK_SUFFIX=\"${LAUNCH_SUFFIX}\"")
if(LAUNCH_ARM64)
    return()  # no C++ runtime for the rig's other programs on this target
endif()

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
add_library(rig STATIC tests/e2e/rig.cpp)
target_include_directories(rig PUBLIC tests/e2e)
# The groups, one file per family, and what they share.
add_library(e2e_groups STATIC tests/e2e/groups/table.cpp tests/e2e/groups/cases.cpp
    tests/e2e/groups/command_line.cpp tests/e2e/groups/handles.cpp tests/e2e/groups/start.cpp
    tests/e2e/groups/lookup.cpp tests/e2e/groups/utf8.cpp tests/e2e/groups/widths.cpp
    tests/e2e/groups/batch_block.cpp tests/e2e/groups/wait.cpp tests/e2e/groups/display.cpp
    tests/e2e/groups/limits.cpp)
target_link_libraries(e2e_groups PUBLIC rig)
add_executable(e2e tests/e2e/e2e.cpp)
target_link_libraries(e2e PRIVATE e2e_groups)
target_link_options(e2e PRIVATE ${RIG_LINK})
add_executable(check tests/e2e/check.cpp)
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
    # launchwait's own cases: statuses, the wait, the tree's end, the error line.
    add_test(NAME e2e.launchwait${LAUNCH_SUFFIX}.wait
        COMMAND e2e $<TARGET_FILE:launchwait${LAUNCH_SUFFIX}> $<TARGET_FILE:reporter> wait)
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

# Benchmark programs: the floors the launchers are measured against.
add_executable(bench-empty WIN32 bench/empty.cpp)
target_compile_options(bench-empty PRIVATE ${STRICT_WARNINGS} -Os -fno-asynchronous-unwind-tables)
target_link_options(bench-empty PRIVATE -nostdlib -nostartfiles -Wl,-e,${ENTRY_PREFIX}empty_entry -s)
target_link_libraries(bench-empty PRIVATE kernel32)
# The same empty program as a console one: a console child.
add_executable(bench-empty-console bench/empty.cpp)
target_compile_options(bench-empty-console PRIVATE ${STRICT_WARNINGS} -Os -fno-asynchronous-unwind-tables)
target_link_options(bench-empty-console PRIVATE -nostdlib -nostartfiles -Wl,-e,${ENTRY_PREFIX}empty_entry -s)
target_link_libraries(bench-empty-console PRIVATE kernel32)
add_executable(bench-minimal WIN32 bench/minimal.cpp)
target_compile_options(bench-minimal PRIVATE ${STRICT_WARNINGS} -Os -fno-asynchronous-unwind-tables
    -fno-tree-loop-distribute-patterns)
target_link_options(bench-minimal PRIVATE -nostdlib -nostartfiles -Wl,-e,${ENTRY_PREFIX}minimal_entry -s)
target_link_libraries(bench-minimal PRIVATE kernel32)
# The existence checks of a name found nowhere, and nothing else.
add_executable(bench-probes WIN32 bench/probes.cpp)
target_compile_options(bench-probes PRIVATE ${STRICT_WARNINGS} -Os -fno-asynchronous-unwind-tables
    -fno-tree-loop-distribute-patterns)
target_link_options(bench-probes PRIVATE -nostdlib -nostartfiles -Wl,-e,${ENTRY_PREFIX}probes_entry -s)
target_link_libraries(bench-probes PRIVATE kernel32)
add_executable(bench bench/bench.cpp)
target_compile_options(bench PRIVATE ${STRICT_WARNINGS})
target_link_options(bench PRIVATE ${RIG_LINK})

# What a user gets, two ZIPs that CPack makes in one run (`cpack` in this
# build, or its `package` target), both under one folder launch-VERSION so
# that they unzip into one:
# - release, launch-VERSION-windows.zip: the exes of all three builds, a
#   plain-text guide for Windows users (doc/README.txt), the licence and
#   the exes' SHA-256 sums. The 64-bit and ARM64 builds must be current.
# - check, launch-VERSION-windows-check.zip: in launch-VERSION/check,
#   check.exe, the reporters of both widths (console and GUI) and each
#   product's test-only copy without the UTF-8 code page, which the
#   code-page groups need; the 64-bit build's files must be current.
# The tests check both ZIPs; they make neither.
if(LAUNCH_SUFFIX STREQUAL "")
    set(LAUNCH_WIN64_BUILD ${CMAKE_SOURCE_DIR}/build/windows64 CACHE PATH
        "The 64-bit build, whose exes go into the package too")
    set(LAUNCH_ARM64_BUILD ${CMAKE_SOURCE_DIR}/build/windows-arm64 CACHE PATH
        "The ARM64 build, whose exes go into the package too")
    # The guide and the licence, both with Windows line ends for Notepad.
    set(texts "")
    foreach(pair "doc/README.txt;README.txt" "LICENSE;LICENSE")
        list(GET pair 0 from)
        list(GET pair 1 to)
        add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/text/${to}
            COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/${from} -DOUT=${CMAKE_BINARY_DIR}/text/${to}
                -DVERSION=${PROJECT_VERSION} -P ${CMAKE_SOURCE_DIR}/cmake/make-guide.cmake
            DEPENDS ${CMAKE_SOURCE_DIR}/${from} ${CMAKE_SOURCE_DIR}/cmake/make-guide.cmake)
        list(APPEND texts ${CMAKE_BINARY_DIR}/text/${to})
    endforeach()
    add_custom_target(guide ALL DEPENDS ${texts})
    set(top launch-${PROJECT_VERSION})
    # A sibling build's TARGETS must be there and current before a ZIP
    # takes them.
    function(install_sibling_check preset build targets component)
        install(CODE "execute_process(COMMAND \"${CMAKE_COMMAND}\" -DSIBLING=${build} \"-DTARGETS=${targets}\"
            -DPRESET=${preset} -DNINJA=${CMAKE_MAKE_PROGRAM} -P ${CMAKE_SOURCE_DIR}/cmake/check-sibling.cmake
            RESULT_VARIABLE rc)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR \"the package needs the exes of the build ${preset}\")
        endif()" COMPONENT ${component})
    endfunction()

    # The release.
    install(TARGETS ${LAUNCH_PRODUCTS} RUNTIME DESTINATION ${top} COMPONENT release)
    foreach(sibling "windows64;64;${LAUNCH_WIN64_BUILD}" "windows-arm64;64a;${LAUNCH_ARM64_BUILD}")
        list(GET sibling 0 preset)
        list(GET sibling 1 suffix)
        list(GET sibling 2 build)
        set(exes "")
        foreach(p ${LAUNCH_PRODUCT_NAMES})
            list(APPEND exes ${p}${suffix})
        endforeach()
        install_sibling_check(${preset} ${build} "${exes}" release)
        foreach(exe ${exes})
            install(PROGRAMS ${build}/${exe}.exe DESTINATION ${top} COMPONENT release)
        endforeach()
    endforeach()
    install(FILES ${texts} DESTINATION ${top} COMPONENT release)
    install(CODE "set(dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${top}\")
    set(sums \"\")
    foreach(exe ${LAUNCH_ALL_EXES})
        file(SHA256 \"\${dir}/\${exe}.exe\" h)
        string(APPEND sums \"\${h} *\${exe}.exe\\r\\n\")
    endforeach()
    file(WRITE \"\${dir}/SHA256SUMS\" \"\${sums}\")" COMPONENT release)

    # The check kit.
    set(kit_dir ${top}/check)
    install(TARGETS check reporter reporter-gui RUNTIME DESTINATION ${kit_dir} COMPONENT check)
    set(legacy64 "")
    foreach(p ${LAUNCH_PRODUCT_NAMES})
        install(PROGRAMS $<TARGET_FILE:${p}-legacy> DESTINATION ${kit_dir} COMPONENT check)
        list(APPEND legacy64 ${p}64-legacy)
    endforeach()
    install_sibling_check(windows64 ${LAUNCH_WIN64_BUILD} "reporter;reporter-gui;${legacy64}" check)
    install(PROGRAMS ${LAUNCH_WIN64_BUILD}/reporter.exe DESTINATION ${kit_dir} RENAME reporter64.exe COMPONENT check)
    install(PROGRAMS ${LAUNCH_WIN64_BUILD}/reporter-gui.exe DESTINATION ${kit_dir} RENAME reporter64-gui.exe
        COMPONENT check)
    foreach(exe ${legacy64})
        install(PROGRAMS ${LAUNCH_WIN64_BUILD}/${exe}.exe DESTINATION ${kit_dir} COMPONENT check)
    endforeach()
    # For Windows on ARM: the freestanding check of the ARM64 exes and its
    # child, from the ARM64 build.
    install_sibling_check(windows-arm64 ${LAUNCH_ARM64_BUILD} "check64a-free;areporter" check)
    install(PROGRAMS ${LAUNCH_ARM64_BUILD}/check64a-free.exe DESTINATION ${kit_dir} RENAME check64a.exe
        COMPONENT check)
    install(PROGRAMS ${LAUNCH_ARM64_BUILD}/areporter.exe DESTINATION ${kit_dir} RENAME areporter64a.exe
        COMPONENT check)

    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME launch-${PROJECT_VERSION}-windows)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
    set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_ALL release check)
    set(CPACK_ARCHIVE_RELEASE_FILE_NAME launch-${PROJECT_VERSION}-windows)
    set(CPACK_ARCHIVE_CHECK_FILE_NAME launch-${PROJECT_VERSION}-windows-check)
    include(CPack)
    set(kit_files check reporter reporter-gui reporter64 reporter64-gui check64a areporter64a)
    foreach(p ${LAUNCH_PRODUCT_NAMES})
        list(APPEND kit_files ${p}-legacy ${p}64-legacy)
    endforeach()
    set(package_args -DBUILD=${CMAKE_BINARY_DIR} -DTOP=${top}
        -DZIP=${CMAKE_BINARY_DIR}/launch-${PROJECT_VERSION}-windows.zip
        -DKIT_ZIP=${CMAKE_BINARY_DIR}/launch-${PROJECT_VERSION}-windows-check.zip)
    # The package check, and its own guard: the release with a placeholder
    # planted in README.txt must fail it.
    foreach(pair "package.zip;check-package" "package.zip.planted;check-package-planted")
        list(GET pair 0 test)
        list(GET pair 1 script)
        add_test(NAME ${test} COMMAND ${CMAKE_COMMAND} ${package_args} "-DEXPECTED=${LAUNCH_ALL_EXES}"
            "-DKIT_EXPECTED=${kit_files}" -P ${CMAKE_SOURCE_DIR}/cmake/${script}.cmake)
    endforeach()
endif()
