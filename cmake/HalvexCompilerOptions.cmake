# Warnings, the static runtime and the Win32 defines, for GCC (MinGW) and for
# MSVC-style compilers alike; for the native build, the warnings alone.

# Our own targets link halvex_build_options; third-party code keeps its own flags.
option(HALVEX_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
add_library(halvex_build_options INTERFACE)
if(MSVC)
    target_compile_options(halvex_build_options INTERFACE /W4 /utf-8 $<$<BOOL:${HALVEX_WARNINGS_AS_ERRORS}>:/WX>)
else()
    target_compile_options(halvex_build_options INTERFACE
        -Wall -Wextra $<$<BOOL:${HALVEX_WARNINGS_AS_ERRORS}>:-Werror>)
endif()
if(NOT WIN32)
    return()
endif()
target_compile_definitions(halvex_build_options INTERFACE
    UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)

# The runtime is linked in, so that the products import only system DLLs
# (and, for the DLL, the messaging library).
if(MSVC)
    set(CMAKE_MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
else()
    add_link_options(-static)
endif()

# Programs whose entry point is wmain: MinGW's startup code has to be told,
# MSVC's finds it by itself.
set(HALVEX_WMAIN_LINK_OPTIONS $<$<NOT:$<BOOL:${MSVC}>>:-municode>)

# A DLL that a host may load and free again and again must leave nothing of
# the MinGW runtime behind at FreeLibrary (base/platform/unload/ says what and
# why). The runtime's calls to pthread_once and to the per-thread keys go to
# our own, its locks are destroyed after its last use at unload, and nothing
# in the DLL may use the compiler's guard for function-local statics: its
# lock and condition are never freed. A static that needs the guard fails the link
# with "undefined reference to __wrap___cxa_guard_acquire"; use
# platform::ProcessWide or an object at namespace scope instead.
set(HALVEX_OWN_THREAD_LIBRARY_LINK_OPTIONS
    -Wl,--wrap=pthread_once -Wl,--wrap=pthread_key_create -Wl,--wrap=pthread_key_delete
    -Wl,--wrap=pthread_getspecific -Wl,--wrap=pthread_setspecific
    -Wl,--wrap=pthread_mutex_init -Wl,--wrap=pthread_mutex_destroy -Wl,--wrap=__deregister_frame_info)
function(halvex_leave_nothing_at_unload target)
    if(MINGW)
        target_link_libraries(${target} PRIVATE halvex_unload_runtime)
        target_link_options(${target} PRIVATE ${HALVEX_OWN_THREAD_LIBRARY_LINK_OPTIONS} -Wl,--wrap=__cxa_guard_acquire)
    endif()
endfunction()

# The same commit builds to the same bytes, wherever it was checked out: no
# link time in the PE header (a kit's files can then be checked against a
# rebuild of their commit), and the checkout's and the build tree's paths in
# debug data and __FILE__ written as relative ones.
if(MINGW)
    add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.;-ffile-prefix-map=${PROJECT_BINARY_DIR}=build>")
    add_link_options(-Wl,--no-insert-timestamp)
endif()
