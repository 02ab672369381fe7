# nlohmann-json, CLI11, fmt and toml++ are used header-only. A native build takes them from their Debian packages'
# CMake files. A cross build for Windows takes the same headers, but through a folder of their
# own: their CMake files name /usr/include, which would put the build machine's C library
# headers in front of the target's.
if(NOT CMAKE_CROSSCOMPILING)
    find_package(nlohmann_json 3 REQUIRED)
    find_package(CLI11 REQUIRED)
    find_package(fmt REQUIRED)
    # Debian's toml++ comes with a compiled library too: its headers alone are used, as on
    # Windows, so that nothing more is loaded.
    if(NOT EXISTS "/usr/include/toml++/toml.h")
        message(FATAL_ERROR "/usr/include/toml++ is missing: install libtomlplusplus-dev")
    endif()
    add_library(tomlplusplus::header-only INTERFACE IMPORTED)
    set_target_properties(tomlplusplus::header-only PROPERTIES
        INTERFACE_COMPILE_DEFINITIONS TOML_HEADER_ONLY=1)
    return()
endif()

set(VELDMARK_HOST_INCLUDE "/usr/include" CACHE PATH "Where the header-only libraries are found")
set(staged "${CMAKE_BINARY_DIR}/header-only")
foreach(folder nlohmann CLI fmt toml++)
    if(NOT EXISTS "${VELDMARK_HOST_INCLUDE}/${folder}")
        message(FATAL_ERROR "${VELDMARK_HOST_INCLUDE}/${folder} is missing: install "
                            "nlohmann-json3-dev, libcli11-dev, libfmt-dev and libtomlplusplus-dev")
    endif()
    file(COPY "${VELDMARK_HOST_INCLUDE}/${folder}" DESTINATION "${staged}")
endforeach()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${staged}")
add_library(CLI11::CLI11 INTERFACE IMPORTED)
set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${staged}")
add_library(fmt::fmt-header-only INTERFACE IMPORTED)
set_target_properties(fmt::fmt-header-only PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${staged}"
    INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY=1)
add_library(tomlplusplus::header-only INTERFACE IMPORTED)
set_target_properties(tomlplusplus::header-only PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${staged}"
    INTERFACE_COMPILE_DEFINITIONS TOML_HEADER_ONLY=1)
