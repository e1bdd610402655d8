# Windows build: launch.exe itself, and the end-to-end rig's own programs.

enable_language(RC)
set(LAUNCH_MANIFEST ${CMAKE_BINARY_DIR}/launch.manifest)
configure_file(src/platform/win32.manifest.in ${LAUNCH_MANIFEST} @ONLY)
configure_file(src/platform/win32.rc.in ${CMAKE_BINARY_DIR}/launch.rc @ONLY)

# launch.exe has its own entry point and links no C runtime: nothing runs
# before the launcher's start-up, and the image imports KERNEL32 alone.
add_executable(launch WIN32 ${LAUNCHER_SOURCES} src/platform/win32.cpp src/platform/freestanding.cpp
    ${CMAKE_BINARY_DIR}/launch.rc)
target_include_directories(launch PRIVATE src)
set(LAUNCH_CXX_FLAGS ${STRICT_WARNINGS} -Os -ffreestanding -fno-exceptions -fno-rtti
    -fno-asynchronous-unwind-tables -fno-stack-protector -fno-tree-loop-distribute-patterns -fno-ident)
target_compile_options(launch PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${LAUNCH_CXX_FLAGS}>")
target_link_options(launch PRIVATE -nostdlib -nostartfiles -Wl,-e,_launch_entry -s
    -Wl,--no-insert-timestamp)
target_link_libraries(launch PRIVATE kernel32 gcc)
set_target_properties(launch PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The test programs are ordinary C++ with their own C runtime, statically
# linked so that no libgcc or libstdc++ DLL is needed.
set(RIG_LINK -static -static-libgcc -static-libstdc++)
add_executable(reporter tests/e2e/reporter.cpp)
target_link_options(reporter PRIVATE ${RIG_LINK})
add_library(rig STATIC tests/e2e/rig.cpp)
target_include_directories(rig PUBLIC tests/e2e)
add_executable(e2e tests/e2e/e2e.cpp)
target_link_libraries(e2e PRIVATE rig)
target_link_options(e2e PRIVATE ${RIG_LINK})
add_executable(show tests/e2e/show.cpp)
target_link_libraries(show PRIVATE rig)
target_link_options(show PRIVATE ${RIG_LINK})
foreach(t reporter rig e2e show)
    target_compile_options(${t} PRIVATE ${STRICT_WARNINGS})
endforeach()
add_dependencies(e2e launch reporter)

# One CTest case per group of the end-to-end table.
foreach(group tail split handles parent start lookup limits cp1252 bytes1252 bytes932)
    add_test(NAME e2e.${group} COMMAND e2e $<TARGET_FILE:launch> $<TARGET_FILE:reporter> ${group})
endforeach()
# Wine takes the ANSI code page from the Unix locale of the wine command.
add_test(NAME e2e.cp932 COMMAND e2e $<TARGET_FILE:launch> $<TARGET_FILE:reporter> cp932)
set_tests_properties(e2e.cp932 PROPERTIES ENVIRONMENT "LC_ALL=ja_JP.UTF-8")
set_tests_properties(e2e.cp1252 e2e.bytes1252 PROPERTIES ENVIRONMENT "LC_ALL=en_US.UTF-8")
set_tests_properties(e2e.bytes932 PROPERTIES ENVIRONMENT "LC_ALL=ja_JP.UTF-8")
set_tests_properties(e2e.cp932 e2e.cp1252 e2e.bytes932 e2e.bytes1252 PROPERTIES SKIP_RETURN_CODE 77)

# Benchmark programs: the floors launch.exe is measured against.
add_executable(bench-empty WIN32 bench/empty.cpp)
target_compile_options(bench-empty PRIVATE ${STRICT_WARNINGS} -Os -fno-asynchronous-unwind-tables)
target_link_options(bench-empty PRIVATE -nostdlib -nostartfiles -Wl,-e,_empty_entry -s)
target_link_libraries(bench-empty PRIVATE kernel32)
add_executable(bench-minimal WIN32 bench/minimal.cpp)
target_compile_options(bench-minimal PRIVATE ${STRICT_WARNINGS} -Os -fno-asynchronous-unwind-tables
    -fno-tree-loop-distribute-patterns)
target_link_options(bench-minimal PRIVATE -nostdlib -nostartfiles -Wl,-e,_minimal_entry -s)
target_link_libraries(bench-minimal PRIVATE kernel32)
add_executable(bench bench/bench.cpp)
target_compile_options(bench PRIVATE ${STRICT_WARNINGS})
target_link_options(bench PRIVATE ${RIG_LINK})

# What a user gets: launch.exe, the README and the licence, as a ZIP.
install(TARGETS launch RUNTIME DESTINATION .)
install(FILES README.md LICENSE DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME launch-${PROJECT_VERSION}-win32)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)

# The product's own shape: PE32 GUI, small, importing KERNEL32 alone; and
# the package's contents.
add_test(NAME exe.shape COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:launch>
    -DOBJDUMP=${CMAKE_OBJDUMP} -P ${CMAKE_SOURCE_DIR}/cmake/check-exe.cmake)
add_test(NAME package.zip COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR}
    -DZIP=${CMAKE_BINARY_DIR}/launch-${PROJECT_VERSION}-win32.zip -P ${CMAKE_SOURCE_DIR}/cmake/check-package.cmake)
