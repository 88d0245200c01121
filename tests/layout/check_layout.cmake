# Dependencies run one way: the base library uses nothing above it; the
# stand-ins and the tools use the base library and the public header, never
# the DLL's internals; the DLL builds against the closed library's header,
# never against a stand-in's own sources.
# Include roots already keep most of this; this check also catches a path
# that climbs out of its root ("../../src/...") or a root added by hand.
#
#   cmake -DROOT=<source tree> -P check_layout.cmake
# Prints each include that breaks a rule and fails when there is one.
cmake_minimum_required(VERSION 3.20)
if(NOT ROOT)
    message(FATAL_ERROR "check_layout: ROOT, the source tree to check, is not set")
endif()
set(source_patterns *.h *.hpp *.c *.cpp *.cc *.rc *.in)

function(sources_under folder result)
    set(patterns)
    foreach(pattern ${source_patterns})
        list(APPEND patterns ${ROOT}/${folder}/${pattern})
    endforeach()
    file(GLOB_RECURSE files LIST_DIRECTORIES false ${patterns})
    set(${result} ${files} PARENT_SCOPE)
endfunction()

# The names of the headers below `folder`, without their folders; with
# `skip`, those under a folder of that name are left out.
function(header_names folder skip result)
    file(GLOB_RECURSE headers LIST_DIRECTORIES false ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.hpp)
    set(names)
    foreach(header ${headers})
        file(RELATIVE_PATH relative ${ROOT} ${header})
        if(skip AND relative MATCHES "/${skip}/")
            continue()
        endif()
        get_filename_component(name ${header} NAME)
        list(APPEND names ${name})
    endforeach()
    set(${result} ${names} PARENT_SCOPE)
endfunction()

# True when `included` is a file beside `file`, or below one of the roots.
function(resolves_to_own file included roots result)
    get_filename_component(folder ${file} DIRECTORY)
    set(${result} FALSE PARENT_SCOPE)
    foreach(candidate ${folder} ${roots})
        if(EXISTS ${candidate}/${included} AND NOT IS_DIRECTORY ${candidate}/${included})
            set(${result} TRUE PARENT_SCOPE)
            return()
        endif()
    endforeach()
endfunction()

# One rule: no file below `folders` includes a path spelled as `spelling`
# matches, nor a header named as one of `names` unless it is its own (beside
# it, or below one of `own_roots`). Breaches are added to `violations`, as
# `what` they reach.
set(violations)
function(check_rule folders spelling names own_roots what)
    foreach(folder ${folders})
        sources_under(${folder} files)
        foreach(file ${files})
            file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
            foreach(line ${lines})
                string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*$" "\\1" included "${line}")
                get_filename_component(name "${included}" NAME)
                set(breach FALSE)
                if(included MATCHES "${spelling}")
                    set(breach TRUE)
                elseif(name IN_LIST names)
                    resolves_to_own(${file} "${included}" "${own_roots}" own)
                    if(NOT own)
                        set(breach TRUE)
                    endif()
                endif()
                if(breach)
                    file(RELATIVE_PATH shown ${ROOT} ${file})
                    list(APPEND violations "${shown}: #include \"${included}\" (${what})")
                endif()
            endforeach()
        endforeach()
    endforeach()
    set(violations ${violations} PARENT_SCOPE)
endfunction()

header_names(src/logging "" dll_internal_headers)
header_names(src/broadcast "" dll_broadcast_headers)
list(APPEND dll_internal_headers ${dll_broadcast_headers})
# A stand-in's public include folder is the closed library's interface as the
# stand-in serves it; everything else in standins/ is the stand-ins' own.
header_names(standins include standin_own_headers)

check_rule("standins;tools" "^(logging|broadcast)/|(^|/)src/" "${dll_internal_headers}"
           "${ROOT}/base;${ROOT}/include" "a header of the DLL's internals")
check_rule("src" "(^|/)standins/" "${standin_own_headers}"
           "${ROOT}/src;${ROOT}/base;${ROOT}/include;${ROOT}/sdk" "a stand-in's own header")
check_rule("base" "^(logging|broadcast)/|(^|/)(src|standins|tools)/" "${dll_internal_headers}" "${ROOT}/base"
           "something above the base")

if(violations)
    list(LENGTH violations count)
    list(JOIN violations "\n  " shown)
    message(FATAL_ERROR "check_layout: ${count} include(s) against the direction of dependencies:\n  ${shown}")
endif()
message(STATUS "check_layout: the base includes nothing above it, the stand-ins and tools nothing of the "
               "DLL's internals, and the DLL nothing of the stand-ins")
