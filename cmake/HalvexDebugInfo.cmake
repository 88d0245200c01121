# The shipped DLL carries no debug data: it goes to a file beside it, which the
# DLL names by a debug link, so that gdb finds it and the DLL stays small.
# MSVC keeps its debug data in a .pdb already.

# objcopy writes the time of its run into a PE header it rewrites, unless
# SOURCE_DATE_EPOCH says otherwise: 0, as the linker leaves it
# (--no-insert-timestamp), so that a commit builds to the same bytes.
set(HALVEX_PE_OBJCOPY ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY})
function(halvex_split_debug_info target)
    if(NOT CMAKE_OBJCOPY OR MSVC)
        return()
    endif()
    set(debug_file $<TARGET_FILE:${target}>.debug)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${HALVEX_PE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${debug_file}
        COMMAND ${HALVEX_PE_OBJCOPY} --strip-all --add-gnu-debuglink=${debug_file} $<TARGET_FILE:${target}>
        COMMENT "Moving the debug data of ${target} to $<TARGET_FILE_NAME:${target}>.debug"
        VERBATIM)
    set_property(TARGET ${target} PROPERTY HALVEX_DEBUG_FILE ${debug_file})
endfunction()
