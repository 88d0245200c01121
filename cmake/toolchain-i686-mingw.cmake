# Cross build for 32-bit Windows with mingw-w64. The -posix compilers carry
# std::thread and std::mutex, which GoogleTest needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(HALVEX_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER   ${HALVEX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HALVEX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${HALVEX_MINGW_TRIPLE}-windres)

# Programs and DLLs link the compiler's runtime statically: a C++ program
# then needs no libstdc++-6.dll, libgcc_s_dw2-1.dll or libwinpthread-1.dll
# beside it, which no Windows machine has. Under -static, -lNAME finds only
# archives (libNAME.a, NAME.lib), never an import library libNAME.dll.a: name
# such a library by its path, as imported CMake targets do.
foreach(kind IN ITEMS EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "-static")
endforeach()

# Kept beside roots given on the command line (a host kit, say): with the
# modes below, libraries, headers and packages are found under these only.
if(NOT "/usr/${HALVEX_MINGW_TRIPLE}" IN_LIST CMAKE_FIND_ROOT_PATH)
    list(APPEND CMAKE_FIND_ROOT_PATH /usr/${HALVEX_MINGW_TRIPLE})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Package configs of the build machine (a native GoogleTest, say) do not fit the target.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
