# What a user gets, two ZIPs that CPack makes in one run (`cpack` in this
# build, or its `package` target), both under one folder launch-VERSION so
# that they unzip into one:
# - release, launch-VERSION-windows.zip: the exes of all three builds, a
#   plain-text guide for Windows users (guide/README.txt), the licence and
#   the exes' SHA-256 sums. The 64-bit and ARM64 builds must be current.
# - check, launch-VERSION-windows-check.zip: in launch-VERSION/check,
#   check.exe, the reporters of both widths (console, GUI, and without a
#   C runtime) and each
#   product's test-only copy without the UTF-8 code page, which the
#   code-page groups need; the 64-bit build's files must be current.
# The tests check both ZIPs; they make neither.
# The other builds, whose exes go into the ZIPs too.
foreach(b ${LAUNCH_BUILDS})
    set(LAUNCH_BUILD_${b}_DIR ${CMAKE_SOURCE_DIR}/build/${b})
endforeach()
# The guide and the licence, both with Windows line ends for Notepad.
set(texts "")
foreach(pair "guide/README.txt;README.txt" "LICENSE;LICENSE")
    list(GET pair 0 from)
    list(GET pair 1 to)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/text/${to}
        COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/${from} -DOUT=${CMAKE_BINARY_DIR}/text/${to}
            -DVERSION=${PROJECT_VERSION} -DMESSAGES=${CMAKE_SOURCE_DIR}/src/launcher/messages.h
            -P ${CMAKE_SOURCE_DIR}/cmake/make-guide.cmake
        DEPENDS ${CMAKE_SOURCE_DIR}/${from} ${CMAKE_SOURCE_DIR}/cmake/make-guide.cmake
            ${CMAKE_SOURCE_DIR}/src/launcher/messages.h)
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
foreach(b ${LAUNCH_BUILDS})
    if(b STREQUAL LAUNCH_BUILD)
        continue()
    endif()
    set(exes "")
    foreach(p ${LAUNCH_PRODUCT_NAMES})
        list(APPEND exes ${p}${LAUNCH_BUILD_${b}_SUFFIX})
    endforeach()
    install_sibling_check(${b} ${LAUNCH_BUILD_${b}_DIR} "${exes}" release)
    foreach(exe ${exes})
        install(PROGRAMS ${LAUNCH_BUILD_${b}_DIR}/${exe}.exe DESTINATION ${top} COMPONENT release)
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
install(TARGETS check reporter reporter-gui areporter RUNTIME DESTINATION ${kit_dir} COMPONENT check)
set(legacy64 "")
foreach(p ${LAUNCH_PRODUCT_NAMES})
    install(PROGRAMS $<TARGET_FILE:${p}-legacy> DESTINATION ${kit_dir} COMPONENT check)
    list(APPEND legacy64 ${p}64-legacy)
endforeach()
install_sibling_check(windows64 ${LAUNCH_BUILD_windows64_DIR} "reporter;reporter-gui;areporter;${legacy64}" check)
install(PROGRAMS ${LAUNCH_BUILD_windows64_DIR}/reporter.exe DESTINATION ${kit_dir} RENAME reporter64.exe COMPONENT check)
install(PROGRAMS ${LAUNCH_BUILD_windows64_DIR}/reporter-gui.exe DESTINATION ${kit_dir} RENAME reporter64-gui.exe
    COMPONENT check)
install(PROGRAMS ${LAUNCH_BUILD_windows64_DIR}/areporter.exe DESTINATION ${kit_dir} RENAME areporter64.exe
    COMPONENT check)
foreach(exe ${legacy64})
    install(PROGRAMS ${LAUNCH_BUILD_windows64_DIR}/${exe}.exe DESTINATION ${kit_dir} COMPONENT check)
endforeach()
# For Windows on ARM: the freestanding check of the ARM64 exes and its
# child, from the ARM64 build.
install_sibling_check(windows-arm64 ${LAUNCH_BUILD_windows-arm64_DIR} "check64a-free;areporter" check)
install(PROGRAMS ${LAUNCH_BUILD_windows-arm64_DIR}/check64a-free.exe DESTINATION ${kit_dir} RENAME check64a.exe
    COMPONENT check)
install(PROGRAMS ${LAUNCH_BUILD_windows-arm64_DIR}/areporter.exe DESTINATION ${kit_dir} RENAME areporter64a.exe
    COMPONENT check)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME launch-${PROJECT_VERSION}-windows)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL release check)
set(CPACK_ARCHIVE_RELEASE_FILE_NAME launch-${PROJECT_VERSION}-windows)
set(CPACK_ARCHIVE_CHECK_FILE_NAME launch-${PROJECT_VERSION}-windows-check)
include(CPack)
set(kit_files check reporter reporter-gui areporter reporter64 reporter64-gui areporter64 check64a areporter64a)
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
