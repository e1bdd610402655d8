# The part of the mingw-w64 toolchain files that both widths share: cross
# from Linux (Debian's MINGW_TRIPLE-g++, tests under Wine in a prefix of
# layout LAUNCH_WINEARCH) or on Windows itself (a MinGW-w64 toolchain of the
# same width on PATH, tests run directly).
set(CMAKE_SYSTEM_NAME Windows)
if(CMAKE_HOST_WIN32)
    # An MSYS2 shell of the right width has the native compiler on PATH.
    find_program(CMAKE_CXX_COMPILER NAMES ${MINGW_TRIPLE}-g++ g++ REQUIRED)
    find_program(CMAKE_RC_COMPILER NAMES ${MINGW_TRIPLE}-windres windres REQUIRED)
else()
    # Elsewhere only the cross compiler will do: the host's own g++ would
    # configure and then fail far from the cause.
    string(REPLACE "_" "-" MINGW_PACKAGE_ARCH ${CMAKE_SYSTEM_PROCESSOR})
    find_program(CMAKE_CXX_COMPILER NAMES ${MINGW_TRIPLE}-g++)
    find_program(CMAKE_RC_COMPILER NAMES ${MINGW_TRIPLE}-windres)
    if(NOT CMAKE_CXX_COMPILER OR NOT CMAKE_RC_COMPILER)
        message(FATAL_ERROR "${MINGW_TRIPLE}-g++ or ${MINGW_TRIPLE}-windres not found: install the Debian "
            "package g++-mingw-w64-${MINGW_PACKAGE_ARCH} (scripts/setup.sh installs it)")
    endif()
endif()
if(NOT CMAKE_HOST_WIN32)
    set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
    set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
    set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
    set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
    set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env LAUNCH_WINEARCH=${LAUNCH_WINEARCH}
        ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
endif()
