# The project's version as a header, for the version resource and the log's banner.
set(HALVEX_GENERATED_INCLUDE_DIR ${CMAKE_BINARY_DIR}/generated)
foreach(part MAJOR MINOR PATCH TWEAK)
    if(NOT PROJECT_VERSION_${part} MATCHES "^[0-9]+$")
        message(FATAL_ERROR "project(VERSION) needs all four parts, as in 10.0.0.362")
    endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/HalvexVersion.h.in ${HALVEX_GENERATED_INCLUDE_DIR}/HalvexVersion.h @ONLY)

add_library(halvex_version INTERFACE)
target_include_directories(halvex_version INTERFACE ${HALVEX_GENERATED_INCLUDE_DIR})
