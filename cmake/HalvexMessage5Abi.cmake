# The C++ ABI of HalvexMessage5.dll, the maker's messaging library. Its
# interface is C++ classes, so the DLL must call it from code of the same ABI:
#   MSVC  (default) the library as the maker builds it, with Visual C++;
#   GNU   a library built with MinGW g++.
# Only the messaging port (src/broadcast/Halvex5Port.cpp) and the stand-in
# library are compiled in that ABI; the rest of the DLL keeps its compiler.
# With MSVC (cl) as the project's compiler everything is in the MSVC ABI
# already. With MinGW and the MSVC ABI, clang-cl compiles the port and the
# stand-in, without an MSVC runtime (there is none here), and lld-link links
# the stand-in.
set(HALVEX_MESSAGE5_ABI MSVC CACHE STRING "C++ ABI of HalvexMessage5.dll: MSVC (as the maker builds it) or GNU (MinGW)")
set_property(CACHE HALVEX_MESSAGE5_ABI PROPERTY STRINGS MSVC GNU)
if(NOT HALVEX_MESSAGE5_ABI MATCHES "^(MSVC|GNU)$")
    message(FATAL_ERROR "HALVEX_MESSAGE5_ABI is \"${HALVEX_MESSAGE5_ABI}\"; it must be MSVC or GNU")
endif()
if(MSVC AND HALVEX_MESSAGE5_ABI STREQUAL "GNU")
    message(FATAL_ERROR "HALVEX_MESSAGE5_ABI=GNU needs the MinGW build (--preset mingw-i686): "
                        "MSVC cannot call a library of the GNU C++ ABI")
endif()

set(HALVEX_MESSAGE5_BY_CLANG_CL OFF)
if(NOT MSVC AND HALVEX_MESSAGE5_ABI STREQUAL "MSVC")
    set(HALVEX_MESSAGE5_BY_CLANG_CL ON)
    find_program(HALVEX_CLANG_CL NAMES clang-cl clang-cl-14 clang clang-14 HINTS /usr/lib/llvm-14/bin REQUIRED)
    find_program(HALVEX_LLD_LINK NAMES lld-link lld-link-14 HINTS /usr/lib/llvm-14/bin REQUIRED)
    find_program(HALVEX_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 HINTS /usr/lib/llvm-14/bin REQUIRED)
    find_program(HALVEX_MINGW_OBJCOPY ${HALVEX_MINGW_TRIPLE}-objcopy REQUIRED)
    # No runtime: no security cookie (/GS-), no default libraries (/Zl), no
    # C++ exceptions or RTTI; __try/__except still works. /Brepro: no time
    # stamp in the objects, so that a commit builds to the same bytes.
    set(HALVEX_CLANG_CL_OPTIONS --driver-mode=cl --target=i686-pc-windows-msvc /nologo /c /O2 /GS- /Zl /EHs-c- /GR- /Brepro
                                /std:c++17 /W4 /utf-8)
    if(HALVEX_WARNINGS_AS_ERRORS)
        list(APPEND HALVEX_CLANG_CL_OPTIONS /WX)
    endif()
endif()

# halvex_msvc_abi_objects(<variable> DIRECTORY <dir> SOURCES <files...>
#                         [INCLUDES <dirs...>] [DEFINES <names...>] [DEPENDS <files...>] [FOR_GNU_LD])
# Compiles each source with clang-cl into <dir>/<name>.obj and sets <variable>
# to the objects. FOR_GNU_LD: the objects are linked by MinGW's ld, which
# makes a bad image of the SafeSEH table section (.sxdata), so it is removed;
# a MinGW image has no SafeSEH table to put it into anyway.
function(halvex_msvc_abi_objects variable)
    cmake_parse_arguments(ARG "FOR_GNU_LD" "DIRECTORY" "SOURCES;INCLUDES;DEFINES;DEPENDS" ${ARGN})
    set(flags ${HALVEX_CLANG_CL_OPTIONS})
    foreach(folder IN LISTS ARG_INCLUDES)
        list(APPEND flags -I${folder})
    endforeach()
    foreach(name IN LISTS ARG_DEFINES)
        list(APPEND flags -D${name})
    endforeach()
    set(objects)
    foreach(source IN LISTS ARG_SOURCES)
        get_filename_component(source ${source} ABSOLUTE)
        get_filename_component(name ${source} NAME_WE)
        set(object ${ARG_DIRECTORY}/${name}.obj)
        set(strip)
        if(ARG_FOR_GNU_LD)
            set(strip COMMAND ${HALVEX_MINGW_OBJCOPY} --remove-section .sxdata ${object})
        endif()
        # The source by its path in the checkout, from the checkout's top:
        # clang-cl names an anonymous namespace after the path it was given,
        # and the name would differ between two checkouts of one commit.
        # Paths go after --: clang-cl would read /work/... as an option.
        file(RELATIVE_PATH relative_source ${PROJECT_SOURCE_DIR} ${source})
        add_custom_command(OUTPUT ${object}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_DIRECTORY}
            COMMAND ${HALVEX_CLANG_CL} ${flags} /Fo${object} -- ${relative_source}
            ${strip}
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            DEPENDS ${source} ${ARG_DEPENDS}
            COMMENT "Compiling ${name}.cpp in the MSVC ABI"
            VERBATIM)
        list(APPEND objects ${object})
    endforeach()
    set(${variable} ${objects} PARENT_SCOPE)
endfunction()
