# A host's MSVC-ABI build with clang-cl and lld-link, for 32-bit Windows, on
# a machine without the MSVC runtime libraries or the Windows SDK: no default
# libraries, so the host names every import library it links.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR X86)

set(CMAKE_C_COMPILER ${KIT_CLANG_CL})
set(CMAKE_C_COMPILER_TARGET i686-pc-windows-msvc)
set(CMAKE_LINKER ${KIT_LLD_LINK})
# The compiler check links a program with the C runtime, which is not here.
set(CMAKE_C_COMPILER_WORKS ON)
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "")
