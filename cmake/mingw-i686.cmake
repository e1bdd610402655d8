# Builds for 32-bit Windows with mingw-w64 (i686); tests in a 32-bit prefix.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MINGW_TRIPLE i686-w64-mingw32)
set(LAUNCH_WINEARCH win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
