# A host's build for 32-bit Windows in the MSVC ABI on Linux, with LLVM's
# clang-cl and lld-link (Debian: clang-14 and lld-14), against the MSVC
# runtime and the Windows SDK copied from a Visual Studio installation into
# one folder: VC/Tools/MSVC/<version> and "Windows Kits/10", the layout of
# clang-cl's /winsysroot. Name that folder with -DHALVEX_WINSYSROOT=<folder>.
#
# CMake runs lld-link itself for the link, so clang-cl's /winsysroot never
# reaches it (and lld-link 14 has no /winsysroot of its own): the linker is
# given the libraries' folders as /libpath: entries instead, those of the
# newest MSVC and SDK versions in the folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR X86)

set(HALVEX_CLANG_CL_TARGET i686-pc-windows-msvc)
set(CMAKE_C_COMPILER clang-cl-14)
set(CMAKE_CXX_COMPILER clang-cl-14)
set(CMAKE_C_COMPILER_TARGET ${HALVEX_CLANG_CL_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${HALVEX_CLANG_CL_TARGET})
set(CMAKE_LINKER lld-link-14)
set(CMAKE_AR llvm-lib-14)
set(CMAKE_RC_COMPILER llvm-rc-14)
set(CMAKE_MT llvm-mt-14)

set(HALVEX_WINSYSROOT "$ENV{HALVEX_WINSYSROOT}" CACHE PATH
    "The folder with VC/Tools/MSVC/<version> and Windows Kits/10 (clang-cl's /winsysroot)")
# The compiler checks configure projects of their own: the folder goes with them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES HALVEX_WINSYSROOT)
if(NOT IS_DIRECTORY "${HALVEX_WINSYSROOT}/VC/Tools/MSVC" OR NOT IS_DIRECTORY "${HALVEX_WINSYSROOT}/Windows Kits/10/Lib")
    message(FATAL_ERROR "HALVEX_WINSYSROOT (\"${HALVEX_WINSYSROOT}\") must name a folder with VC/Tools/MSVC/<version> "
                        "and Windows Kits/10/Lib/<version>, copied from a Visual Studio installation")
endif()

# The newest version below a folder.
function(halvex_newest_version variable folder)
    file(GLOB versions LIST_DIRECTORIES true RELATIVE "${folder}" "${folder}/*")
    list(SORT versions COMPARE NATURAL ORDER DESCENDING)
    list(GET versions 0 newest)
    set(${variable} "${folder}/${newest}" PARENT_SCOPE)
endfunction()
halvex_newest_version(HALVEX_MSVC_TOOLS "${HALVEX_WINSYSROOT}/VC/Tools/MSVC")
halvex_newest_version(HALVEX_SDK_LIBRARIES "${HALVEX_WINSYSROOT}/Windows Kits/10/Lib")

foreach(language IN ITEMS C CXX)
    set(CMAKE_${language}_FLAGS_INIT "/winsysroot \"${HALVEX_WINSYSROOT}\"")
endforeach()
set(halvex_library_folders
    "/libpath:\"${HALVEX_MSVC_TOOLS}/lib/x86\""
    "/libpath:\"${HALVEX_SDK_LIBRARIES}/um/x86\""
    "/libpath:\"${HALVEX_SDK_LIBRARIES}/ucrt/x86\"")
list(JOIN halvex_library_folders " " halvex_library_folders)
foreach(kind IN ITEMS EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "${halvex_library_folders}")
endforeach()
