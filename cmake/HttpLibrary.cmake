# cpp-httplib, the web server's library, as veldmark::httplib: its one header, from Debian's
# source package with Debian's patches (scripts/fetch-httplib.sh, which scripts/install-deps.sh
# runs, keeps it in the user's cache folder), plain HTTP, on both systems; over Winsock on Windows.
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(cacheHome "$ENV{XDG_CACHE_HOME}")
else()
    set(cacheHome "$ENV{HOME}/.cache")
endif()
set(VELDMARK_HTTPLIB_DIR "${cacheHome}/veldmark/cpp-httplib" CACHE PATH
    "The folder of cpp-httplib's header, httplib.h (scripts/fetch-httplib.sh)")
if(NOT EXISTS "${VELDMARK_HTTPLIB_DIR}/httplib.h")
    message(FATAL_ERROR "cpp-httplib's header is not in ${VELDMARK_HTTPLIB_DIR}: "
        "scripts/install-deps.sh (or scripts/fetch-httplib.sh) takes it from Debian's source "
        "package; -DVELDMARK_HTTPLIB_DIR names another folder")
endif()
find_package(Threads REQUIRED)
add_library(veldmark::httplib INTERFACE IMPORTED GLOBAL)
set_target_properties(veldmark::httplib PROPERTIES
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${VELDMARK_HTTPLIB_DIR}"
    INTERFACE_INCLUDE_DIRECTORIES "${VELDMARK_HTTPLIB_DIR}"
    INTERFACE_LINK_LIBRARIES Threads::Threads)
if(WIN32)
    set_property(TARGET veldmark::httplib APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS
        _WIN32_WINNT=0x0A00)
    set_property(TARGET veldmark::httplib APPEND PROPERTY INTERFACE_LINK_LIBRARIES ws2_32)
endif()
