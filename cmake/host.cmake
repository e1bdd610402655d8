# Host build: the logic against the scripted fake, tested with GoogleTest.
# LAUNCH_GTEST_SOURCE builds GoogleTest from Debian's sources instead of
# linking the installed libraries: the 32-bit host build (-m32) needs it.
set(LAUNCH_GTEST_SOURCE "" CACHE PATH "GoogleTest's source tree, built with the tests")
if(LAUNCH_GTEST_SOURCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    add_subdirectory(${LAUNCH_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
    find_package(GTest REQUIRED)
endif()

# The logic over the fake; each test program adds the files of one exe.
add_library(launcher_fake STATIC ${LAUNCHER_SOURCES} src/platform/fake.cpp)
target_include_directories(launcher_fake PUBLIC src)
target_compile_options(launcher_fake PRIVATE ${STRICT_WARNINGS})
add_library(launcher_fake_launch OBJECT src/launcher/launch.cpp)
target_link_libraries(launcher_fake_launch PUBLIC launcher_fake)
target_compile_options(launcher_fake_launch PRIVATE ${STRICT_WARNINGS})

# launch.exe's logic (launchw.exe differs in a constant the tests set), and
# launchwait.exe's.
include(GoogleTest)
file(GLOB UNIT_TEST_SOURCES CONFIGURE_DEPENDS tests/unit/*.cpp)
add_executable(unit_tests ${UNIT_TEST_SOURCES})
target_link_libraries(unit_tests PRIVATE launcher_fake_launch GTest::gtest GTest::gtest_main)
file(GLOB WAIT_TEST_SOURCES CONFIGURE_DEPENDS tests/unit_wait/*.cpp)
add_executable(unit_tests_wait ${WAIT_TEST_SOURCES} src/launcher/launchwait.cpp)
target_link_libraries(unit_tests_wait PRIVATE launcher_fake GTest::gtest GTest::gtest_main)
# The start-up's tests again against launchw.exe's own file: its start-up
# failures (the box, the status) are its own code.
add_executable(unit_tests_launchw tests/unit/startup_test.cpp src/launcher/launchw.cpp)
target_link_libraries(unit_tests_launchw PRIVATE launcher_fake GTest::gtest GTest::gtest_main)
foreach(t unit_tests unit_tests_wait unit_tests_launchw)
    target_include_directories(${t} PRIVATE tests/unit)
    target_compile_options(${t} PRIVATE ${STRICT_WARNINGS})
    gtest_discover_tests(${t} DISCOVERY_TIMEOUT 60)
endforeach()

# Sanitizer build (clang): the unit tests under ASan and UBSan, and the
# libFuzzer targets over the same logic and fake.
option(LAUNCH_SANITIZE "Build with AddressSanitizer and UBSan, and the fuzz targets" OFF)
if(LAUNCH_SANITIZE)
    set(SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_compile_options(launcher_fake PRIVATE ${SANITIZERS} -fsanitize=fuzzer-no-link)
    target_link_options(launcher_fake PUBLIC ${SANITIZERS})
    target_compile_options(launcher_fake_launch PRIVATE ${SANITIZERS} -fsanitize=fuzzer-no-link)
    target_compile_options(unit_tests PRIVATE ${SANITIZERS})
    target_compile_options(unit_tests_wait PRIVATE ${SANITIZERS})
    target_compile_options(unit_tests_launchw PRIVATE ${SANITIZERS})
    foreach(target road mbcs handles command_block)
        add_executable(fuzz_${target} fuzz/fuzz_${target}.cpp)
        target_link_libraries(fuzz_${target} PRIVATE launcher_fake_launch)
        target_include_directories(fuzz_${target} PRIVATE fuzz)
        target_compile_options(fuzz_${target} PRIVATE ${STRICT_WARNINGS} ${SANITIZERS} -fsanitize=fuzzer)
        target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
    endforeach()
endif()
