# The product exes, the one list that the builds, the package, its checks
# and the reproducibility check read: per product its base name, the one
# file that makes it differ from the others (src/launcher/NAME.cpp: its
# creation flags, what follows the creation, what follows when nothing
# starts), and its description. The 32-bit build makes NAME.exe, the
# 64-bit build NAME64.exe, the ARM64 build NAME64a.exe.
set(LAUNCH_PRODUCT_NAMES launch launchw launchwait)
set(LAUNCH_PRODUCT_launch_DESCRIPTION "Starts a program and ends at once")
set(LAUNCH_PRODUCT_launchw_DESCRIPTION "Starts a program and ends at once; console programs run without a window")
set(LAUNCH_PRODUCT_launchwait_DESCRIPTION
    "Runs a program without a console window, waits for it and ends with its exit status")
# The products that wait for their child (and so run the wait group).
set(LAUNCH_PRODUCT_launchwait_WAITS TRUE)

# Every product exe in the package, without ".exe".
set(LAUNCH_ALL_EXES "")
foreach(p ${LAUNCH_PRODUCT_NAMES})
    list(APPEND LAUNCH_ALL_EXES ${p} ${p}64 ${p}64a)
endforeach()
