# The host kit: what `cmake --install` puts into a prefix and what the release
# ZIP holds. It serves MinGW and MSVC hosts alike:
#
#   bin/HalvexEventDispatcher.dll             the product, without debug data
#   bin/HalvexEventDispatcher.dll.debug       its debug data (MinGW builds)
#   include/HalvexEventDispatcher.h
#   lib/libHalvexEventDispatcher.dll.a        import library for MinGW (MinGW builds)
#   lib/HalvexEventDispatcher.lib             import library for MSVC
#   lib/HalvexEventDispatcher.def
#   lib/cmake/HalvexEventDispatcher/          package config for find_package
#   README.txt                                for host developers
include(CMakePackageConfigHelpers)

set(HALVEX_KIT_NAME HalvexEventDispatcher)
set(HALVEX_KIT_DEF ${PROJECT_SOURCE_DIR}/src/${HALVEX_KIT_NAME}.def)
set(HALVEX_KIT_CONFIG_DIR lib/cmake/${HALVEX_KIT_NAME})

# A MinGW link makes the MinGW import library; the MSVC one comes from the
# .def. GNU dlltool's output fails lld-link's SafeSEH check, llvm-dlltool's
# does not.
if(MINGW)
    find_program(HALVEX_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14
                 HINTS /usr/lib/llvm-14/bin REQUIRED)
    set(HALVEX_MSVC_IMPORT_LIBRARY ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/${HALVEX_KIT_NAME}.lib)
    add_custom_command(OUTPUT ${HALVEX_MSVC_IMPORT_LIBRARY}
        COMMAND ${HALVEX_LLVM_DLLTOOL} -m i386 -d ${HALVEX_KIT_DEF} -l ${HALVEX_MSVC_IMPORT_LIBRARY}
        DEPENDS ${HALVEX_KIT_DEF}
        COMMENT "Making the MSVC import library ${HALVEX_KIT_NAME}.lib"
        VERBATIM)
    add_custom_target(halvex_msvc_import_library ALL DEPENDS ${HALVEX_MSVC_IMPORT_LIBRARY})
    install(FILES ${HALVEX_MSVC_IMPORT_LIBRARY} DESTINATION lib COMPONENT ${HALVEX_KIT_COMPONENT})
endif()

install(TARGETS HalvexEventDispatcher
    RUNTIME DESTINATION bin COMPONENT ${HALVEX_KIT_COMPONENT}
    ARCHIVE DESTINATION lib COMPONENT ${HALVEX_KIT_COMPONENT})
get_target_property(HALVEX_KIT_DEBUG_FILE HalvexEventDispatcher HALVEX_DEBUG_FILE)
if(HALVEX_KIT_DEBUG_FILE)
    install(FILES ${HALVEX_KIT_DEBUG_FILE} DESTINATION bin COMPONENT ${HALVEX_KIT_COMPONENT})
endif()
if(MSVC)
    install(FILES $<TARGET_PDB_FILE:HalvexEventDispatcher> DESTINATION bin
            COMPONENT ${HALVEX_KIT_COMPONENT} OPTIONAL)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/include/${HALVEX_KIT_NAME}.h DESTINATION include
        COMPONENT ${HALVEX_KIT_COMPONENT})
install(FILES ${HALVEX_KIT_DEF} DESTINATION lib COMPONENT ${HALVEX_KIT_COMPONENT})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/kit/${HALVEX_KIT_NAME}Config.cmake.in
    ${CMAKE_BINARY_DIR}/kit/${HALVEX_KIT_NAME}Config.cmake
    INSTALL_DESTINATION ${HALVEX_KIT_CONFIG_DIR})
# Also refuses the kit to a 64-bit host build.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/kit/${HALVEX_KIT_NAME}ConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/kit/${HALVEX_KIT_NAME}Config.cmake
              ${CMAKE_BINARY_DIR}/kit/${HALVEX_KIT_NAME}ConfigVersion.cmake
        DESTINATION ${HALVEX_KIT_CONFIG_DIR} COMPONENT ${HALVEX_KIT_COMPONENT})

if(MSVC)
    set(HALVEX_KIT_COMPILER_FAMILY "MSVC")
else()
    set(HALVEX_KIT_COMPILER_FAMILY "MinGW (mingw-w64 g++)")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/kit/README.txt.in ${CMAKE_BINARY_DIR}/kit/README.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/kit/README.txt DESTINATION . COMPONENT ${HALVEX_KIT_COMPONENT})

# The release ZIP holds the host kit and nothing else:
# `cmake --build build --target package` makes build/HalvexEventDispatcher-<version>-win32.zip.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ${HALVEX_KIT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(HALVEX_KIT_PACKAGE_FILE_NAME ${HALVEX_KIT_NAME}-${PROJECT_VERSION}-win32)
set(CPACK_PACKAGE_FILE_NAME ${HALVEX_KIT_PACKAGE_FILE_NAME})
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL ${HALVEX_KIT_COMPONENT})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
