# GoogleTest for both builds: the one found for the target if one is installed
# (a native Windows build with vcpkg, say); otherwise built from Debian's
# source package with our compiler.
find_package(GTest 1.10 CONFIG QUIET)
if(GTest_FOUND)
    foreach(library gtest gmock gtest_main)
        set_target_properties(GTest::${library} PROPERTIES IMPORTED_GLOBAL TRUE)
        add_library(${library} ALIAS GTest::${library})
    endforeach()
else()
    set(HALVEX_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree")
    if(NOT EXISTS ${HALVEX_GOOGLETEST_SOURCE}/CMakeLists.txt)
        message(FATAL_ERROR "GoogleTest: neither find_package(GTest) nor a source tree in "
                            "HALVEX_GOOGLETEST_SOURCE (${HALVEX_GOOGLETEST_SOURCE}) found one")
    endif()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(${HALVEX_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

include(GoogleTest)

# Each test of a GoogleTest program becomes a CTest test (run under Wine in the
# Windows build). Discovery runs the program, which may have to wait for a
# fresh Wine prefix: hence the long time-out.
#   halvex_discover_tests(target [TEST_FILTER filter] [PROPERTIES name value ...])
function(halvex_discover_tests target)
    cmake_parse_arguments(DISCOVER "" "TEST_FILTER" "PROPERTIES" ${ARGN})
    set(filter)
    if(DISCOVER_TEST_FILTER)
        set(filter TEST_FILTER "${DISCOVER_TEST_FILTER}")
    endif()
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        NO_PRETTY_VALUES
        DISCOVERY_TIMEOUT 120
        ${filter}
        PROPERTIES TIMEOUT 300 ${DISCOVER_PROPERTIES})
endfunction()
