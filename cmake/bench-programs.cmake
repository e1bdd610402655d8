# Benchmark programs: the floors the launchers are measured against.
add_executable(bench-empty WIN32 bench/empty.cpp)
target_compile_options(bench-empty PRIVATE ${STRICT_WARNINGS} -Os -fno-asynchronous-unwind-tables)
target_link_options(bench-empty PRIVATE -nostdlib -nostartfiles -Wl,-e,${ENTRY_PREFIX}empty_entry -s)
target_link_libraries(bench-empty PRIVATE kernel32)
# The same empty program as a console one: a console child.
add_executable(bench-empty-console bench/empty.cpp)
target_compile_options(bench-empty-console PRIVATE ${STRICT_WARNINGS} -Os -fno-asynchronous-unwind-tables)
target_link_options(bench-empty-console PRIVATE -nostdlib -nostartfiles -Wl,-e,${ENTRY_PREFIX}empty_entry -s)
target_link_libraries(bench-empty-console PRIVATE kernel32)
add_executable(bench-minimal WIN32 bench/minimal.cpp)
target_compile_options(bench-minimal PRIVATE ${STRICT_WARNINGS} -Os -fno-asynchronous-unwind-tables
    -fno-tree-loop-distribute-patterns)
target_link_options(bench-minimal PRIVATE -nostdlib -nostartfiles -Wl,-e,${ENTRY_PREFIX}minimal_entry -s)
target_link_libraries(bench-minimal PRIVATE kernel32)
# The existence checks of a name found nowhere, and nothing else.
add_executable(bench-probes WIN32 bench/probes.cpp)
target_compile_options(bench-probes PRIVATE ${STRICT_WARNINGS} -Os -fno-asynchronous-unwind-tables
    -fno-tree-loop-distribute-patterns)
target_link_options(bench-probes PRIVATE -nostdlib -nostartfiles -Wl,-e,${ENTRY_PREFIX}probes_entry -s)
target_link_libraries(bench-probes PRIVATE kernel32)
add_executable(bench bench/bench.cpp)
target_include_directories(bench PRIVATE ${LAUNCH_TEST_INCLUDES})
target_compile_options(bench PRIVATE ${STRICT_WARNINGS})
target_link_options(bench PRIVATE ${RIG_LINK})
