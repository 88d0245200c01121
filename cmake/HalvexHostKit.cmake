# The host kit: what `cmake --install` puts into a prefix and what the release
# ZIP holds. It serves MinGW and MSVC hosts alike:
#
#   bin/HalvexEventDispatcher.dll             the product, without debug data
#   bin/HalvexEventDispatcher.dll.debug       its debug data, for gdb (MinGW builds)
#   bin/HalvexEventDispatcher.pdb             its public symbols, for the Windows debuggers
#   include/HalvexEventDispatcher.h
#   lib/libHalvexEventDispatcher.dll.a        import library for MinGW (MinGW builds)
#   lib/HalvexEventDispatcher.lib             import library for MSVC
#   lib/HalvexEventDispatcher.def
#   lib/cmake/HalvexEventDispatcher/          package config for find_package
#   cmake/toolchain-i686-mingw.cmake          a MinGW cross toolchain for CMake
#   cmake/toolchain-i686-clang-cl.cmake       a clang-cl and lld-link one, for hosts
#   sample/                                   a sample host in C and C++, with its CMakeLists.txt
#   doc/messages.md                           every message the DLL writes
#   bin/trelm-log.exe                         the log reader, stripped, for a customer's machine
#   README.txt                                for host developers
#
# The development kit (component DevKit, installed only by name) goes into
# the same folder beside it: the stand-ins of the messaging library and the
# broker, and the host tool halvex-broadcast.exe, with README-devkit.txt.
#
# `cmake --build build --target halvex_kit halvex_devkit` builds what they
# install and nothing else; installing does not build the whole tree first.
# scripts/package packs each into a ZIP of its own.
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
get_target_property(HALVEX_KIT_PDB_FILE HalvexEventDispatcher HALVEX_PDB_FILE)
foreach(file IN ITEMS ${HALVEX_KIT_DEBUG_FILE} ${HALVEX_KIT_PDB_FILE})
    if(file)
        install(FILES ${file} DESTINATION bin COMPONENT ${HALVEX_KIT_COMPONENT})
    endif()
endforeach()
if(MSVC)
    install(FILES $<TARGET_PDB_FILE:HalvexEventDispatcher> DESTINATION bin
            COMPONENT ${HALVEX_KIT_COMPONENT} OPTIONAL)
endif()
# The programs of both kits go to other machines: without their debug data
# (12 MB for the log reader in the build tree).
#   halvex_kit_program(<target> <component> <variable>)
# installs the stripped program into bin/ of the component and sets
# <variable> to the target that makes it.
function(halvex_kit_program target component variable)
    if(CMAKE_OBJCOPY AND NOT MSVC)
        set(stripped ${CMAKE_BINARY_DIR}/kit/bin/${target}.exe)
        add_custom_command(OUTPUT ${stripped}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/kit/bin
            COMMAND ${HALVEX_PE_OBJCOPY} --strip-all $<TARGET_FILE:${target}> ${stripped}
            DEPENDS ${target}
            COMMENT "Stripping ${target}.exe for the kit"
            VERBATIM)
        add_custom_target(halvex_kit_${target} ALL DEPENDS ${stripped})
        install(PROGRAMS ${stripped} DESTINATION bin COMPONENT ${component} ${ARGN})
    else()
        add_custom_target(halvex_kit_${target} DEPENDS ${target})
        install(TARGETS ${target} RUNTIME DESTINATION bin COMPONENT ${component} ${ARGN})
    endif()
    set(${variable} halvex_kit_${target} PARENT_SCOPE)
endfunction()
halvex_kit_program(trelm-log ${HALVEX_KIT_COMPONENT} kit_reader)

install(FILES ${PROJECT_SOURCE_DIR}/include/${HALVEX_KIT_NAME}.h DESTINATION include
        COMPONENT ${HALVEX_KIT_COMPONENT})
install(FILES ${HALVEX_KIT_DEF} DESTINATION lib COMPONENT ${HALVEX_KIT_COMPONENT})
# Every message the DLL writes, for the Diagnosing section of README.txt.
install(FILES ${PROJECT_SOURCE_DIR}/docs/messages.md DESTINATION doc COMPONENT ${HALVEX_KIT_COMPONENT})
# The cross toolchain the project builds with serves a host's build as well;
# the clang-cl one is for hosts alone.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/toolchain-i686-mingw.cmake ${CMAKE_CURRENT_LIST_DIR}/kit/toolchain-i686-clang-cl.cmake
        DESTINATION cmake COMPONENT ${HALVEX_KIT_COMPONENT})
# The sample hosts, C and C++, and their CMakeLists.txt.
install(DIRECTORY ${CMAKE_CURRENT_LIST_DIR}/kit/sample/ DESTINATION sample COMPONENT ${HALVEX_KIT_COMPONENT})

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
    set(HALVEX_KIT_LIBRARY_ABI_SHORT "in the MSVC C++ ABI, as the maker builds it")
    set(HALVEX_KIT_LIBRARY_ABI "the MSVC C++ ABI, as the maker builds it with Visual C++\n(MSVC name mangling, __thiscall members, MSVC vtables)")
    set(HALVEX_KIT_LIBRARY_FAULTS [=[A fault or a C++ exception inside one of the library's calls does not reach
your host: that call fails, the host's call returns as after any other failed
send (true), and Trelm.log has the failure with the fault's code in place of
the library's error code: -1073741819 for an access violation (0xC0000005),
-529697949 for a C++ exception (0xE06D7363), or the code of any other
structured exception. The library's own state after such a fault is its own
affair: a library that faulted while holding a lock may hang the next call.]=])
else()
    set(HALVEX_KIT_LIBRARY_ABI_SHORT "in the GNU C++ ABI of MinGW g++, for this build's DLL")
    set(HALVEX_KIT_LIBRARY_ABI "the GNU C++ ABI of MinGW g++ (Itanium name mangling);\nthis is a build for a MinGW-built library, not the maker's")
    set(HALVEX_KIT_LIBRARY_FAULTS [=[A fault or an exception inside one of the library's calls ends the host (a
MinGW-built library's exception cannot cross into this DLL, and there is no
structured-exception guard in a build for this ABI).]=])
endif()
# The kits' READMEs: every line ends in CRLF, also those of the texts filled
# in above, which configure_file's NEWLINE_STYLE leaves as they are; a file is
# rewritten only when its text changes.
function(halvex_kit_text template output component)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/kit/${template})
    file(READ ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/kit/${template} text)
    string(CONFIGURE "${text}" text @ONLY)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${CMAKE_BINARY_DIR}/kit/${output}.new "${text}")
    configure_file(${CMAKE_BINARY_DIR}/kit/${output}.new ${CMAKE_BINARY_DIR}/kit/${output} COPYONLY)
    install(FILES ${CMAKE_BINARY_DIR}/kit/${output} DESTINATION . COMPONENT ${component} ${ARGN})
endfunction()

# The ZIPs that scripts/package makes: both unpack into one folder, so that
# the development kit's programs find the DLL beside them.
set(HALVEX_KIT_FOLDER ${HALVEX_KIT_NAME}-${PROJECT_VERSION}-win32)
set(HALVEX_DEVKIT_ZIP ${HALVEX_KIT_FOLDER}-devkit)
halvex_kit_text(README.txt.in README.txt ${HALVEX_KIT_COMPONENT})
halvex_kit_text(README-devkit.txt.in README-devkit.txt ${HALVEX_DEVKIT_COMPONENT} EXCLUDE_FROM_ALL)

# The development kit: the stand-ins (their install rules are theirs) and the host tool.
halvex_kit_program(halvex-broadcast ${HALVEX_DEVKIT_COMPONENT} kit_host_tool EXCLUDE_FROM_ALL)
halvex_kit_program(OrmikIPCBroker ${HALVEX_DEVKIT_COMPONENT} kit_broker EXCLUDE_FROM_ALL)

# Everything each kit installs, for scripts/package.
add_custom_target(halvex_kit DEPENDS HalvexEventDispatcher ${kit_reader})
if(TARGET halvex_msvc_import_library)
    add_dependencies(halvex_kit halvex_msvc_import_library)
endif()
add_custom_target(halvex_devkit DEPENDS HalvexMessage5 ${kit_host_tool} ${kit_broker})

# What scripts/package packs: one line a ZIP, "<component> <ZIP's name>
# <top folder> <name of its checksum file>". The checksum files differ in
# name, as both ZIPs unpack into one folder.
file(WRITE ${CMAKE_BINARY_DIR}/kit/zips.txt
     "${HALVEX_KIT_COMPONENT} ${HALVEX_KIT_FOLDER} ${HALVEX_KIT_FOLDER} SHA256SUMS\n"
     "${HALVEX_DEVKIT_COMPONENT} ${HALVEX_DEVKIT_ZIP} ${HALVEX_KIT_FOLDER} SHA256SUMS-devkit\n")
