# The shipped DLL carries no debug data: it goes to a file beside it, which the
# DLL names by a debug link, so that gdb finds it and the DLL stays small.
# MSVC keeps its debug data in a .pdb already.
#
# A MinGW build also writes a PDB beside the DLL, for the Windows debuggers
# (WinDbg, Visual Studio), which read no DWARF: GNU ld's --pdb gives its
# public symbols (every function and variable of global linkage, the exports
# among them) and names it in the DLL's debug directory by file name alone
# (an RSDS record, which the split below keeps). GCC has no CodeView, so the
# PDB has no types or source lines; those stay in the DWARF file for gdb.

# objcopy writes the time of its run into a PE header it rewrites, unless
# SOURCE_DATE_EPOCH says otherwise: 0, as the linker leaves it
# (--no-insert-timestamp), so that a commit builds to the same bytes.
set(HALVEX_PE_OBJCOPY ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY})
if(MINGW)
    find_package(Python3 COMPONENTS Interpreter REQUIRED)
endif()
function(halvex_split_debug_info target)
    if(NOT CMAKE_OBJCOPY OR MSVC)
        return()
    endif()
    set(debug_file $<TARGET_FILE:${target}>.debug)
    set(pdb_commands)
    if(MINGW)
        set(pdb_file ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/$<TARGET_FILE_BASE_NAME:${target}>.pdb)
        # -Xlinker, not -Wl,: a checkout's path may hold a comma.
        target_link_options(${target} PRIVATE "SHELL:-Xlinker \"--pdb=${pdb_file}\"")
        # ld writes the link's time and the checkout's paths into the PDB:
        # out, as -ffile-prefix-map does for the compiler's debug data.
        set(pdb_commands COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/kit-pdb.py ${pdb_file}
                                 ${PROJECT_BINARY_DIR}=build ${PROJECT_SOURCE_DIR}=.)
        set_property(TARGET ${target} PROPERTY HALVEX_PDB_FILE ${pdb_file})
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
        ${pdb_commands}
        COMMAND ${HALVEX_PE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${debug_file}
        COMMAND ${HALVEX_PE_OBJCOPY} --strip-all --add-gnu-debuglink=${debug_file} $<TARGET_FILE:${target}>
        COMMENT "Moving the debug data of ${target} to $<TARGET_FILE_NAME:${target}>.debug"
        VERBATIM)
    set_property(TARGET ${target} PROPERTY HALVEX_DEBUG_FILE ${debug_file})
endfunction()
