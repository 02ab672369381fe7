# cpp-httplib, the web server's library, as veldmark::httplib: its one header, from Debian's
# source package with Debian's patches (third_party/cpp-httplib), plain HTTP, on both systems;
# over Winsock on Windows.
find_package(Threads REQUIRED)
add_library(veldmark::httplib INTERFACE IMPORTED GLOBAL)
set_target_properties(veldmark::httplib PROPERTIES
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${CMAKE_SOURCE_DIR}/third_party/cpp-httplib"
    INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_SOURCE_DIR}/third_party/cpp-httplib"
    INTERFACE_LINK_LIBRARIES Threads::Threads)
if(WIN32)
    set_property(TARGET veldmark::httplib APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS
        _WIN32_WINNT=0x0A00)
    set_property(TARGET veldmark::httplib APPEND PROPERTY INTERFACE_LINK_LIBRARIES ws2_32)
endif()
