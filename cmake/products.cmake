# The product exes, the one list that the builds, both ZIPs, both checks,
# the host unit tests, the test scripts, the demo and the benchmark read.
# Per product: its base name, the one file that makes it differ from the
# others (FILE: src/launcher/FILE.cpp, its creation flags, what follows the
# creation, what follows when nothing starts; built with the properties
# below as LAUNCH_PRODUCT, LAUNCH_HIDES_CONSOLE and LAUNCH_WAITS), its
# description, and its properties, which the tests expect of it too:
# - HIDES_CONSOLE: a console child gets a console without a window;
# - WAITS: it waits for its child and ends with its status (127 or 126
#   when nothing starts), and so runs the wait group.
set(LAUNCH_PRODUCT_NAMES launch launchw launchwait)
set(LAUNCH_PRODUCT_launch_FILE at_once)
set(LAUNCH_PRODUCT_launch_DESCRIPTION "Starts a program and ends at once")
set(LAUNCH_PRODUCT_launchw_FILE at_once)
set(LAUNCH_PRODUCT_launchw_DESCRIPTION "Starts a program and ends at once; console programs run without a window")
set(LAUNCH_PRODUCT_launchw_HIDES_CONSOLE TRUE)
set(LAUNCH_PRODUCT_launchwait_FILE launchwait)
set(LAUNCH_PRODUCT_launchwait_DESCRIPTION
    "Runs a program without a console window, waits for it and ends with its exit status")
set(LAUNCH_PRODUCT_launchwait_HIDES_CONSOLE TRUE)
set(LAUNCH_PRODUCT_launchwait_WAITS TRUE)

# The builds, by preset (and folder under build/): the suffix of their exe
# names, the pointer width and the machine (as manifests name it).
set(LAUNCH_BUILDS windows windows64 windows-arm64)
set(LAUNCH_BUILD_windows_SUFFIX "")
set(LAUNCH_BUILD_windows_WIDTH 32)
set(LAUNCH_BUILD_windows_MACHINE x86)
set(LAUNCH_BUILD_windows64_SUFFIX 64)
set(LAUNCH_BUILD_windows64_WIDTH 64)
set(LAUNCH_BUILD_windows64_MACHINE amd64)
set(LAUNCH_BUILD_windows-arm64_SUFFIX 64a)
set(LAUNCH_BUILD_windows-arm64_WIDTH 64)
set(LAUNCH_BUILD_windows-arm64_MACHINE arm64)

# Every product exe in the package, without ".exe".
set(LAUNCH_ALL_EXES "")
foreach(b ${LAUNCH_BUILDS})
    foreach(p ${LAUNCH_PRODUCT_NAMES})
        list(APPEND LAUNCH_ALL_EXES ${p}${LAUNCH_BUILD_${b}_SUFFIX})
    endforeach()
endforeach()

# Per product P: IF_HIDES and IF_WAITS, set to YES or NO as its properties say.
macro(launch_product_flags p yes no)
    set(IF_HIDES ${no})
    if(LAUNCH_PRODUCT_${p}_HIDES_CONSOLE)
        set(IF_HIDES ${yes})
    endif()
    set(IF_WAITS ${no})
    if(LAUNCH_PRODUCT_${p}_WAITS)
        set(IF_WAITS ${yes})
    endif()
endmacro()

# The list as the scripts read it, one line per exe, tab-separated:
# exe, product, build, width, machine, console (hides|shows), waits (waits|-).
function(launch_exes_tsv out_var)
    set(text "")
    foreach(b ${LAUNCH_BUILDS})
        foreach(p ${LAUNCH_PRODUCT_NAMES})
            launch_product_flags(${p} yes no)
            set(console shows)
            if(IF_HIDES)
                set(console hides)
            endif()
            set(waits -)
            if(IF_WAITS)
                set(waits waits)
            endif()
            string(APPEND text "${p}${LAUNCH_BUILD_${b}_SUFFIX}\t${p}\t${b}\t${LAUNCH_BUILD_${b}_WIDTH}\t"
                "${LAUNCH_BUILD_${b}_MACHINE}\t${console}\t${waits}\n")
        endforeach()
    endforeach()
    set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# The same as a C++ table for the test programs (tests/common/product_exes.h
# declares its row).
function(launch_exes_header out_var)
    set(text "// Made from cmake/products.cmake: every product exe.\n#pragma once\n")
    string(APPEND text "#include \"product_exes.h\"\n\nstatic const product_exe k_product_exes[] = {\n")
    foreach(b ${LAUNCH_BUILDS})
        foreach(p ${LAUNCH_PRODUCT_NAMES})
            launch_product_flags(${p} true false)
            string(APPEND text "    {\"${p}${LAUNCH_BUILD_${b}_SUFFIX}\", \"${p}\", \"${LAUNCH_BUILD_${b}_SUFFIX}\", "
                "${LAUNCH_BUILD_${b}_WIDTH}, \"${LAUNCH_BUILD_${b}_MACHINE}\", ${IF_HIDES}, ${IF_WAITS}},\n")
        endforeach()
    endforeach()
    string(APPEND text "};\n")
    set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# The definitions product P's file is built with, into OUT_VAR.
function(launch_product_definitions p out_var)
    launch_product_flags(${p} 1 0)
    set(${out_var} "LAUNCH_PRODUCT=\"${p}\"" LAUNCH_HIDES_CONSOLE=${IF_HIDES} LAUNCH_WAITS=${IF_WAITS} PARENT_SCOPE)
endfunction()
