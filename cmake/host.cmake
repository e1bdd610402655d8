# Host build: the logic against the scripted fake, tested with GoogleTest.
find_package(GTest REQUIRED)

add_library(launcher_fake STATIC ${LAUNCHER_SOURCES} src/platform/fake.cpp)
target_include_directories(launcher_fake PUBLIC src)
target_compile_options(launcher_fake PRIVATE ${STRICT_WARNINGS})

file(GLOB UNIT_TEST_SOURCES CONFIGURE_DEPENDS tests/unit/*.cpp)
add_executable(unit_tests ${UNIT_TEST_SOURCES})
target_link_libraries(unit_tests PRIVATE launcher_fake GTest::gtest GTest::gtest_main)
target_compile_options(unit_tests PRIVATE ${STRICT_WARNINGS})
include(GoogleTest)
gtest_discover_tests(unit_tests DISCOVERY_TIMEOUT 60)
