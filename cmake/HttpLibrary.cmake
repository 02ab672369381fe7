# cpp-httplib, the web server's library, as veldmark::httplib: on Linux Debian's shared library
# (libcpp-httplib-dev), its header compiled with the options Debian built it with (pkg-config);
# for Windows its upstream header alone, from Debian's source package with Debian's patches
# (scripts/build-windows-deps.sh), over Winsock.
if(WIN32)
    if(NOT EXISTS "${VELDMARK_WINDOWS_DEPS}/httplib/include/httplib.h")
        message(FATAL_ERROR "VELDMARK_WINDOWS_DEPS has no httplib/include/httplib.h: run "
                            "scripts/build-windows-deps.sh")
    endif()
    add_library(veldmark::httplib INTERFACE IMPORTED GLOBAL)
    set_target_properties(veldmark::httplib PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${VELDMARK_WINDOWS_DEPS}/httplib/include"
        INTERFACE_COMPILE_DEFINITIONS "_WIN32_WINNT=0x0A00"
        INTERFACE_LINK_LIBRARIES ws2_32)
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
    add_library(veldmark::httplib ALIAS PkgConfig::HTTPLIB)
endif()
