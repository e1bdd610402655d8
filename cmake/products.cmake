# The product exes, the one list that the builds, the package, its checks
# and the reproducibility check read: per product its base name, the files
# that make it differ from the others (its creation flags and what follows
# the creation), and its description. The 32-bit build makes NAME.exe, the
# 64-bit build NAME64.exe.
set(LAUNCH_PRODUCT_NAMES launch launchw launchwait)
set(LAUNCH_PRODUCT_launch_SOURCES src/launcher/flags_console.cpp src/launcher/end_at_once.cpp)
set(LAUNCH_PRODUCT_launch_DESCRIPTION "Starts a program and ends at once")
set(LAUNCH_PRODUCT_launchw_SOURCES src/launcher/flags_no_window.cpp src/launcher/end_at_once.cpp)
set(LAUNCH_PRODUCT_launchw_DESCRIPTION "Starts a program and ends at once; console programs run without a window")
set(LAUNCH_PRODUCT_launchwait_SOURCES src/launcher/wait_for_child.cpp)
set(LAUNCH_PRODUCT_launchwait_DESCRIPTION
    "Runs a program without a console window, waits for it and ends with its exit status")

# Every product exe of both widths, without ".exe".
set(LAUNCH_ALL_EXES "")
foreach(p ${LAUNCH_PRODUCT_NAMES})
    list(APPEND LAUNCH_ALL_EXES ${p} ${p}64)
endforeach()
