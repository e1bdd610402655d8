# Windows build: which of the three builds this toolchain makes, and the
# parts of it, one concern a file: the product exes (launchers.cmake), the
# programs without a C runtime that check them on any machine
# (freestanding.cmake), the end-to-end rig and its CTest cases
# (e2e-tests.cmake), the benchmark's programs (bench-programs.cmake) and
# the two ZIPs (package.cmake). Each build's suffix, width and machine come
# from the list in products.cmake.

enable_language(RC)
include(cmake/products.cmake)
set(LAUNCH_ENTRY_SOURCE src/entry/entry-x86.cpp)
set(LAUNCH_LINK_LIBRARIES kernel32 gcc)
set(LAUNCH_ADVAPI32 advapi32)  # the freestanding check's alone
set(LAUNCH_GCC_FLAGS -fno-tree-loop-distribute-patterns)
if(LAUNCH_ARM64)
    # Only the product exes and the freestanding programs (see cmake/clang-arm64.cmake).
    set(LAUNCH_BUILD windows-arm64)
    set(LAUNCH_PE_FORMAT coff-arm64)
    set(ENTRY_PREFIX "")
    set(LAUNCH_ENTRY_SOURCE src/entry/entry-arm64.cpp)
    set(LAUNCH_GCC_FLAGS "")
    # Machine-neutral resources: windres's COFF object would be x86-64.
    set(CMAKE_RC_COMPILE_OBJECT "<CMAKE_RC_COMPILER> -O res <DEFINES> <INCLUDES> <FLAGS> <SOURCE> <OBJECT>")
    set(kernel32_lib ${CMAKE_BINARY_DIR}/libkernel32-arm64.a)
    set(advapi32_lib ${CMAKE_BINARY_DIR}/libadvapi32-arm64.a)
    add_custom_command(OUTPUT ${kernel32_lib}
        COMMAND ${LAUNCH_DLLTOOL} -m arm64 -d ${CMAKE_SOURCE_DIR}/cmake/kernel32.def -l ${kernel32_lib}
        DEPENDS ${CMAKE_SOURCE_DIR}/cmake/kernel32.def)
    add_custom_command(OUTPUT ${advapi32_lib}
        COMMAND ${LAUNCH_DLLTOOL} -m arm64 -d ${CMAKE_SOURCE_DIR}/cmake/advapi32.def -l ${advapi32_lib}
        DEPENDS ${CMAKE_SOURCE_DIR}/cmake/advapi32.def)
    add_custom_target(kernel32_arm64 DEPENDS ${kernel32_lib} ${advapi32_lib})
    set(LAUNCH_LINK_LIBRARIES ${kernel32_lib})
    set(LAUNCH_ADVAPI32 ${advapi32_lib})
    set(CMAKE_CXX_STANDARD_LIBRARIES "")  # the platform's usual list names libraries there are none of
elseif(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(LAUNCH_BUILD windows64)
    set(LAUNCH_PE_FORMAT pei-x86-64)
    set(ENTRY_PREFIX "")
else()
    set(LAUNCH_BUILD windows)
    set(LAUNCH_PE_FORMAT pei-i386)
    set(ENTRY_PREFIX _)  # i686 symbols carry a leading underscore
endif()
set(LAUNCH_SUFFIX "${LAUNCH_BUILD_${LAUNCH_BUILD}_SUFFIX}")
set(LAUNCH_MANIFEST_ARCH ${LAUNCH_BUILD_${LAUNCH_BUILD}_MACHINE})

# The list of exes for the scripts and the test programs, from products.cmake.
launch_exes_tsv(exes_tsv)
file(WRITE ${CMAKE_BINARY_DIR}/exes.tsv "${exes_tsv}")
launch_exes_header(exes_header)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/product_table.h CONTENT "${exes_header}")
set(LAUNCH_TEST_INCLUDES ${CMAKE_SOURCE_DIR}/tests/common ${CMAKE_BINARY_DIR}/generated ${CMAKE_SOURCE_DIR}/src)

include(cmake/launchers.cmake)
include(cmake/freestanding.cmake)
if(LAUNCH_ARM64)
    return()  # no C++ runtime for the rig's other programs on this target
endif()
include(cmake/e2e-tests.cmake)
include(cmake/bench-programs.cmake)
if(LAUNCH_SUFFIX STREQUAL "")
    include(cmake/package.cmake)
endif()
