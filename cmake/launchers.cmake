# The product exes of this build: each product's NAME.exe, and its test-only
# copy NAME-legacy.exe.

# The launcher's logic, compiled once for every product exe of this build.
# It has its own entry point and links no C runtime: nothing runs before the
# launcher's start-up, and the image imports KERNEL32 alone.
set(LAUNCH_CXX_FLAGS ${STRICT_WARNINGS} -Os -ffreestanding -fno-exceptions -fno-rtti
    -fno-asynchronous-unwind-tables -fno-stack-protector ${LAUNCH_GCC_FLAGS} -fno-ident)
add_library(launcher_win32 OBJECT ${LAUNCHER_SOURCES} src/platform/win32.cpp src/platform/memory_routines.cpp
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
function(add_launcher name product sources description)
    add_launcher_exe(${name} "${sources}" "${description}" "${LAUNCH_UTF8_SETTINGS}")
    add_launcher_exe(${name}-legacy "${sources}" "${description}" "")
    launch_product_definitions(${product} definitions)
    target_compile_definitions(${name} PRIVATE ${definitions})
    target_compile_definitions(${name}-legacy PRIVATE ${definitions})
    add_test(NAME exe.${name} COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${name}> -DNAME=${name}
        -DFORMAT=${LAUNCH_PE_FORMAT} -DARCH=${LAUNCH_MANIFEST_ARCH} -DOBJDUMP=${CMAKE_OBJDUMP}
        -P ${CMAKE_SOURCE_DIR}/cmake/check-exe.cmake)
    set(LAUNCH_PRODUCTS ${LAUNCH_PRODUCTS} ${name} PARENT_SCOPE)
    set(LAUNCH_LEGACY ${LAUNCH_LEGACY} ${name}-legacy PARENT_SCOPE)
endfunction()

foreach(p ${LAUNCH_PRODUCT_NAMES})
    add_launcher(${p}${LAUNCH_SUFFIX} ${p} src/launcher/${LAUNCH_PRODUCT_${p}_FILE}.cpp
        "${LAUNCH_PRODUCT_${p}_DESCRIPTION}")
endforeach()
# The list for scripts: the reproducibility check builds and compares these.
file(WRITE ${CMAKE_BINARY_DIR}/products.txt "${LAUNCH_PRODUCTS}\n")
