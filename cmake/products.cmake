# The product exes, the one list that the builds, the package, its checks
# and the reproducibility check read: per product its base name, the file
# that makes it differ from the others, and its description. The 32-bit
# build makes NAME.exe, the 64-bit build NAME64.exe.
set(LAUNCH_PRODUCT_NAMES launch launchw)
set(LAUNCH_PRODUCT_launch_SOURCE src/launcher/flags_console.cpp)
set(LAUNCH_PRODUCT_launch_DESCRIPTION "Starts a program and ends at once")
set(LAUNCH_PRODUCT_launchw_SOURCE src/launcher/flags_no_window.cpp)
set(LAUNCH_PRODUCT_launchw_DESCRIPTION "Starts a program and ends at once; console programs run without a window")

# Every product exe of both widths, without ".exe".
set(LAUNCH_ALL_EXES "")
foreach(p ${LAUNCH_PRODUCT_NAMES})
    list(APPEND LAUNCH_ALL_EXES ${p} ${p}64)
endforeach()
