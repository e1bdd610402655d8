# Builds for 64-bit Windows with mingw-w64: cross from Linux (Debian's
# x86_64-w64-mingw32 tools, tests under Wine in a 64-bit prefix) or on
# Windows itself (an x86-64 MinGW-w64 toolchain on PATH, tests run directly).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
find_program(CMAKE_CXX_COMPILER NAMES x86_64-w64-mingw32-g++ g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES x86_64-w64-mingw32-windres windres REQUIRED)
if(NOT CMAKE_HOST_WIN32)
    set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
    set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
    set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
    set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
    set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env LAUNCH_WINEARCH=win64 ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
endif()
