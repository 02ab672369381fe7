# The x86_64 Windows target: see MinGW.cmake.
set(VELDMARK_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/MinGW.cmake)
