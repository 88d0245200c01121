# The shipped DLL carries no debug data: it goes to a file beside it, which the
# DLL names by a debug link, so that gdb finds it and the DLL stays small.
# MSVC keeps its debug data in a .pdb already.
function(halvex_split_debug_info target)
    if(NOT CMAKE_OBJCOPY OR MSVC)
        return()
    endif()
    set(debug_file $<TARGET_FILE:${target}>.debug)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${debug_file}
        COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${debug_file} $<TARGET_FILE:${target}>
        COMMENT "Moving the debug data of ${target} to $<TARGET_FILE_NAME:${target}>.debug"
        VERBATIM)
    set_property(TARGET ${target} PROPERTY HALVEX_DEBUG_FILE ${debug_file})
endfunction()
