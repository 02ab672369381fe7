# SQLite and libpq, the record store's two client libraries, as veldmark::sqlite3 and
# veldmark::libpq: Debian's own packages on Linux (libsqlite3-dev, libpq-dev); for Windows the
# builds scripts/build-windows-deps.sh makes from Debian's source packages, found through
# VELDMARK_WINDOWS_DEPS (SQLite linked in; libpq.dll, with the OpenSSL libraries it loads for
# TLS, installed beside the programs).
# libpq is never linked: veldmark::libpq gives its header alone, and the store loads the library
# when a PostgreSQL store is named (store/postgres/LibPq.h).
if(WIN32)
    if(NOT VELDMARK_WINDOWS_DEPS)
        message(FATAL_ERROR "VELDMARK_WINDOWS_DEPS names no folder of SQLite and libpq for "
            "Windows: scripts/build-windows.sh makes one and passes it")
    endif()
    add_library(veldmark::sqlite3 STATIC IMPORTED GLOBAL)
    set_target_properties(veldmark::sqlite3 PROPERTIES
        IMPORTED_LOCATION "${VELDMARK_WINDOWS_DEPS}/lib/libsqlite3.a"
        INTERFACE_INCLUDE_DIRECTORIES "${VELDMARK_WINDOWS_DEPS}/include")
    add_library(veldmark::libpq INTERFACE IMPORTED GLOBAL)
    set_target_properties(veldmark::libpq PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${VELDMARK_WINDOWS_DEPS}/include")
    # The programs find libpq.dll and OpenSSL's libraries beside them, in the build tree as
    # when installed.
    file(GLOB store_dlls "${VELDMARK_WINDOWS_DEPS}/bin/*.dll")
    if(NOT store_dlls MATCHES "libssl-3")
        message(FATAL_ERROR "${VELDMARK_WINDOWS_DEPS} holds a libpq without TLS: "
            "scripts/build-windows-deps.sh builds it again with OpenSSL")
    endif()
    file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_BINDIR}")
    file(COPY ${store_dlls} DESTINATION "${CMAKE_BINARY_DIR}/${CMAKE_INSTALL_BINDIR}")
    install(FILES ${store_dlls} DESTINATION ${CMAKE_INSTALL_BINDIR})
    # Their licences go with them.
    install(DIRECTORY "${VELDMARK_WINDOWS_DEPS}/licenses/" DESTINATION licenses)
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
    pkg_check_modules(LIBPQ REQUIRED libpq)
    add_library(veldmark::sqlite3 ALIAS PkgConfig::SQLITE3)
    add_library(veldmark::libpq INTERFACE IMPORTED GLOBAL)
    set_target_properties(veldmark::libpq PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${LIBPQ_INCLUDE_DIRS}")
endif()
