# The i686 Windows target: see MinGW.cmake.
set(VELDMARK_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/MinGW.cmake)
