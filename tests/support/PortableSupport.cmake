# The test helpers that need no Windows: built by the cross build for every
# suite and by the native build for the log reader's tests.
if(NOT TARGET halvex_portable_test_support)
    add_library(halvex_portable_test_support STATIC
        ${CMAKE_CURRENT_LIST_DIR}/TextLines.cpp
        ${CMAKE_CURRENT_LIST_DIR}/Utf16Text.cpp)
    target_include_directories(halvex_portable_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
    target_compile_features(halvex_portable_test_support PUBLIC cxx_std_17)
    target_link_libraries(halvex_portable_test_support PRIVATE halvex_build_options)
endif()
