# Builds for 64-bit Windows with mingw-w64 (x86-64); tests in a 64-bit
# prefix, which has the WOW64 layout of current Windows.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_TRIPLE x86_64-w64-mingw32)
set(LAUNCH_WINEARCH win64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
