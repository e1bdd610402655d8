# Builds the launcher exes for 64-bit ARM Windows with Debian's clang and
# lld: aarch64-w64-mingw32, freestanding like the x86 builds (Debian has no
# C or C++ runtime for this target, so nothing else is built here), the
# mingw-w64 headers, an import library made by llvm-dlltool from
# cmake/kernel32.def, and the resources compiled by the x86-64 windres to
# the neutral .res form that lld links for any machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(LAUNCH_ARM64 ON)
find_program(CMAKE_CXX_COMPILER NAMES clang++)
find_program(LAUNCH_LLD NAMES ld.lld)
find_program(LAUNCH_DLLTOOL NAMES llvm-dlltool)
find_program(CMAKE_OBJDUMP NAMES llvm-objdump)
find_program(CMAKE_RC_COMPILER NAMES x86_64-w64-mingw32-windres)
set(arm64_headers /usr/share/mingw-w64/include)
if(NOT CMAKE_CXX_COMPILER OR NOT LAUNCH_LLD OR NOT LAUNCH_DLLTOOL OR NOT CMAKE_OBJDUMP OR NOT CMAKE_RC_COMPILER
        OR NOT EXISTS ${arm64_headers}/windows.h)
    message(FATAL_ERROR "the ARM64 build needs clang++, ld.lld, llvm-dlltool, llvm-objdump, the x86-64 windres "
        "and the mingw-w64 headers: install the Debian packages clang lld llvm binutils-mingw-w64-x86-64 "
        "mingw-w64-common (scripts/setup.sh installs them)")
endif()
set(CMAKE_CXX_COMPILER_TARGET aarch64-w64-mingw32)
set(CMAKE_CXX_FLAGS_INIT "-isystem ${arm64_headers}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld")
# Compiler checks would link a test program against a C runtime there is none of.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
