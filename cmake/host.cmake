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

# The logic over the fake; each test program adds the file of one product.
include(cmake/products.cmake)
add_library(launcher_fake STATIC ${LAUNCHER_SOURCES} src/platform/fake.cpp)
target_include_directories(launcher_fake PUBLIC src)
target_compile_options(launcher_fake PRIVATE ${STRICT_WARNINGS})

# One test program per product of the list, over its own file built as
# its exe is: tests/unit/ for a product that ends at once, tests/unit_wait/
# for one that waits. unit-tests.txt names them, for the scripts.
include(GoogleTest)
file(GLOB UNIT_TEST_SOURCES CONFIGURE_DEPENDS tests/unit/*.cpp)
file(GLOB WAIT_TEST_SOURCES CONFIGURE_DEPENDS tests/unit_wait/*.cpp)
# What every product's program runs, whether it waits or not.
file(GLOB ALL_TEST_SOURCES CONFIGURE_DEPENDS tests/unit_all/*.cpp)
set(LAUNCH_UNIT_TESTS "")
foreach(p ${LAUNCH_PRODUCT_NAMES})
    launch_product_definitions(${p} definitions)
    add_library(launcher_fake_${p} OBJECT src/launcher/${LAUNCH_PRODUCT_${p}_FILE}.cpp)
    target_link_libraries(launcher_fake_${p} PUBLIC launcher_fake)
    target_compile_definitions(launcher_fake_${p} PUBLIC ${definitions})
    target_compile_options(launcher_fake_${p} PRIVATE ${STRICT_WARNINGS})
    if(LAUNCH_PRODUCT_${p}_WAITS)
        add_executable(unit_tests_${p} ${WAIT_TEST_SOURCES} ${ALL_TEST_SOURCES})
    else()
        add_executable(unit_tests_${p} ${UNIT_TEST_SOURCES} ${ALL_TEST_SOURCES})
    endif()
    target_link_libraries(unit_tests_${p} PRIVATE launcher_fake_${p} GTest::gtest GTest::gtest_main)
    target_include_directories(unit_tests_${p} PRIVATE tests/unit tests/common)
    target_compile_options(unit_tests_${p} PRIVATE ${STRICT_WARNINGS})
    gtest_discover_tests(unit_tests_${p} DISCOVERY_TIMEOUT 60 TEST_PREFIX ${p}.)
    list(APPEND LAUNCH_UNIT_TESTS unit_tests_${p})
endforeach()
list(GET LAUNCH_PRODUCT_NAMES 0 LAUNCH_FIRST_PRODUCT)
string(REPLACE ";" " " unit_tests_text "${LAUNCH_UNIT_TESTS}")
file(WRITE ${CMAKE_BINARY_DIR}/unit-tests.txt "${unit_tests_text}\n")

# Sanitizer build (clang): the unit tests under ASan and UBSan, and the
# libFuzzer targets over the same logic and fake.
option(LAUNCH_SANITIZE "Build with AddressSanitizer and UBSan, and the fuzz targets" OFF)
if(LAUNCH_SANITIZE)
    set(SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_compile_options(launcher_fake PRIVATE ${SANITIZERS} -fsanitize=fuzzer-no-link)
    target_link_options(launcher_fake PUBLIC ${SANITIZERS})
    foreach(p ${LAUNCH_PRODUCT_NAMES})
        target_compile_options(launcher_fake_${p} PRIVATE ${SANITIZERS} -fsanitize=fuzzer-no-link)
        target_compile_options(unit_tests_${p} PRIVATE ${SANITIZERS})
    endforeach()
    # The fuzz targets run the first product's file.
    foreach(target road mbcs handles command_block)
        add_executable(fuzz_${target} fuzz/fuzz_${target}.cpp)
        target_link_libraries(fuzz_${target} PRIVATE launcher_fake_${LAUNCH_FIRST_PRODUCT})
        target_include_directories(fuzz_${target} PRIVATE fuzz)
        target_compile_options(fuzz_${target} PRIVATE ${STRICT_WARNINGS} ${SANITIZERS} -fsanitize=fuzzer)
        target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
    endforeach()
endif()
