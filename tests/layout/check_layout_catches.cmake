# The layout check itself: a small tree that breaks each rule once must fail
# it, naming every offending include, and the same tree mended must pass.
#   cmake -DCHECK=<check_layout.cmake> -DWORK=<scratch folder> -P check_layout_catches.cmake
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${WORK})
function(put path text)
    file(WRITE ${WORK}/${path} "${text}\n")
endfunction()

put(src/logging/Logger.h "#pragma once")
put(src/broadcast/StatusSenders.h "#pragma once")
put(src/broadcast/MessagingPort.h "#include \"HalvexMessage5.h\"")
put(base/platform/UniqueHandle.h "#pragma once")
put(standins/HalvexMessage5/include/HalvexMessage5.h "#pragma once")
put(standins/HalvexMessage5/src/PipeConnection.h "#pragma once")
put(standins/OrmikIPCBroker/main.cpp "#include \"platform/UniqueHandle.h\"\n#include \"logging/Logger.h\"")
put(tools/halvex-broadcast/main.cpp "#include <windows.h>\n  #  include \"../../src/broadcast/StatusSenders.h\"")
put(tools/trelm-log/core/Reader.cpp "#include \"Logger.h\"")
put(src/broadcast/StatusSenders.cpp "#include \"PipeConnection.h\"\n#include \"../../standins/x/Protocol.h\"")
put(base/platform/Clock.cpp "#include \"platform/UniqueHandle.h\"\n#include \"logging/Logger.h\"")

execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} -P ${CHECK} RESULT_VARIABLE result ERROR_VARIABLE output)
if(result EQUAL 0)
    message(FATAL_ERROR "the layout check passed a tree that breaks its rules")
endif()
foreach(expected
        "standins/OrmikIPCBroker/main.cpp: #include \"logging/Logger.h\""
        "tools/halvex-broadcast/main.cpp: #include \"../../src/broadcast/StatusSenders.h\""
        "tools/trelm-log/core/Reader.cpp: #include \"Logger.h\""
        "src/broadcast/StatusSenders.cpp: #include \"PipeConnection.h\""
        "src/broadcast/StatusSenders.cpp: #include \"../../standins/x/Protocol.h\""
        "base/platform/Clock.cpp: #include \"logging/Logger.h\""
        "6 include(s)")
    string(FIND "${output}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the layout check did not report ${expected}:\n${output}")
    endif()
endforeach()

# Mended: each file includes only what it may.
put(standins/OrmikIPCBroker/main.cpp "#include \"platform/UniqueHandle.h\"")
put(tools/halvex-broadcast/main.cpp "#include <windows.h>")
put(tools/trelm-log/core/Reader.cpp "#include \"Reader.h\"")
put(src/broadcast/StatusSenders.cpp "#include \"broadcast/StatusSenders.h\"")
put(base/platform/Clock.cpp "#include \"platform/UniqueHandle.h\"")
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} -P ${CHECK} RESULT_VARIABLE result ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the layout check failed a tree that keeps its rules:\n${output}")
endif()
