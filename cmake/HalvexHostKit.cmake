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
#   bin/trelm-log.exe                         the log reader, stripped, for a customer's machine
#   README.txt                                for host developers
#
# `cmake --build build --target halvex_kit` builds what it installs and
# nothing else; installing and packing do not build the whole tree first.
include(CMakePackageConfigHelpers)
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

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
# The log reader goes to customers' machines to read their log: without its
# debug data (12 MB in the build tree). The stand-ins' set carries it too, as
# the road on a Windows machine is tried and read with it.
if(CMAKE_OBJCOPY AND NOT MSVC)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/kit/bin/trelm-log.exe
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/kit/bin
        COMMAND ${CMAKE_OBJCOPY} --strip-all $<TARGET_FILE:trelm-log> ${CMAKE_BINARY_DIR}/kit/bin/trelm-log.exe
        DEPENDS trelm-log
        COMMENT "Stripping trelm-log.exe for the host kit"
        VERBATIM)
    add_custom_target(halvex_kit_reader ALL DEPENDS ${CMAKE_BINARY_DIR}/kit/bin/trelm-log.exe)
    foreach(component ${HALVEX_KIT_COMPONENT} ${HALVEX_STANDINS_COMPONENT})
        install(PROGRAMS ${CMAKE_BINARY_DIR}/kit/bin/trelm-log.exe DESTINATION bin COMPONENT ${component})
    endforeach()
else()
    add_custom_target(halvex_kit_reader DEPENDS trelm-log)
    foreach(component ${HALVEX_KIT_COMPONENT} ${HALVEX_STANDINS_COMPONENT})
        install(TARGETS trelm-log RUNTIME DESTINATION bin COMPONENT ${component})
    endforeach()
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

# What the DLL expects of the machine's HalvexMessage5.dll: its ABI and the
# names imported from it (the same list the tables test holds the DLL to).
string(TOLOWER ${HALVEX_MESSAGE5_ABI} abi)
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/kit/HalvexMessage5-imports-${abi}.txt imports REGEX "^[^#]")
list(TRANSFORM imports PREPEND "  ")
list(JOIN imports "\n" HALVEX_KIT_LIBRARY_IMPORTS)
if(HALVEX_MESSAGE5_ABI STREQUAL "MSVC")
    set(HALVEX_KIT_LIBRARY_ABI "the MSVC C++ ABI, as the maker builds it with Visual C++\n(MSVC name mangling, __thiscall members, MSVC vtables)")
    set(HALVEX_KIT_LIBRARY_FAULTS [=[A fault or a C++ exception inside one of the library's calls does not reach
your host: that call fails, the host's call returns as after any other failed
send (true), and Trelm.log has the failure with the fault's code in place of
the library's error code: -1073741819 for an access violation (0xC0000005),
-529697949 for a C++ exception (0xE06D7363), or the code of any other
structured exception. The library's own state after such a fault is its own
affair: a library that faulted while holding a lock may hang the next call.]=])
else()
    set(HALVEX_KIT_LIBRARY_ABI "the GNU C++ ABI of MinGW g++ (Itanium name mangling);\nthis is a build for a MinGW-built library, not the maker's")
    set(HALVEX_KIT_LIBRARY_FAULTS [=[A fault or an exception inside one of the library's calls ends the host (a
MinGW-built library's exception cannot cross into this DLL, and there is no
structured-exception guard in a build for this ABI).]=])
endif()
# Every line ends in CRLF, also those of the texts filled in above, which
# configure_file's NEWLINE_STYLE leaves as they are; the file is rewritten
# only when its text changes.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/kit/README.txt.in)
file(READ ${CMAKE_CURRENT_LIST_DIR}/kit/README.txt.in kit_readme)
string(CONFIGURE "${kit_readme}" kit_readme @ONLY)
string(REPLACE "\r\n" "\n" kit_readme "${kit_readme}")
string(REPLACE "\n" "\r\n" kit_readme "${kit_readme}")
file(WRITE ${CMAKE_BINARY_DIR}/kit/README.txt.new "${kit_readme}")
configure_file(${CMAKE_BINARY_DIR}/kit/README.txt.new ${CMAKE_BINARY_DIR}/kit/README.txt COPYONLY)
install(FILES ${CMAKE_BINARY_DIR}/kit/README.txt DESTINATION . COMPONENT ${HALVEX_KIT_COMPONENT})

# Everything the kit installs, for scripts/package.
add_custom_target(halvex_kit DEPENDS HalvexEventDispatcher halvex_kit_reader)
if(TARGET halvex_msvc_import_library)
    add_dependencies(halvex_kit halvex_msvc_import_library)
endif()

# The release ZIP holds the host kit and nothing else: scripts/package builds
# halvex_kit and packs it into build/package/HalvexEventDispatcher-<version>-win32.zip.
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
