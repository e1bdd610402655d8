# The part of the mingw-w64 toolchain files that both widths share: cross
# from Linux (Debian's MINGW_TRIPLE-g++, tests under Wine in a prefix of
# layout LAUNCH_WINEARCH) or on Windows itself (a MinGW-w64 toolchain of the
# same width on PATH, tests run directly).
set(CMAKE_SYSTEM_NAME Windows)
find_program(CMAKE_CXX_COMPILER NAMES ${MINGW_TRIPLE}-g++ g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${MINGW_TRIPLE}-windres windres REQUIRED)
if(NOT CMAKE_HOST_WIN32)
    set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
    set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
    set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
    set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
    set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env LAUNCH_WINEARCH=${LAUNCH_WINEARCH}
        ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
endif()
