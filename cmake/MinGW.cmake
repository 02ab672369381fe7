# Cross-building for Windows with MinGW-w64, for the target VELDMARK_MINGW_ARCH names (set by
# mingw-x86_64.cmake and mingw-i686.cmake). The -posix compilers (Debian:
# g++-mingw-w64-x86-64-posix, g++-mingw-w64-i686-posix) have the posix thread model, which gives
# std::thread and std::jthread. Test programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${VELDMARK_MINGW_ARCH})
set(CMAKE_C_COMPILER ${VELDMARK_MINGW_ARCH}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELDMARK_MINGW_ARCH}-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER ${VELDMARK_MINGW_ARCH}-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${VELDMARK_MINGW_ARCH}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Wine gives the programs the ANSI code page of LANG: CP932, as on the Japanese systems the
# settings files come from. With no session bus named, libdbus would start one for Wine and note
# it in ~/.dbus: the tests leave nothing in the home folder.
set(CMAKE_CROSSCOMPILING_EMULATOR env LANG=ja_JP.UTF-8 WINEDEBUG=-all DBUS_SESSION_BUS_ADDRESS=disabled: wine)
# The C and C++ runtimes and the thread library linked in: the programs start on a clean Windows.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
