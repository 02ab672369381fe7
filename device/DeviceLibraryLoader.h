// Loads the board access library at run time and resolves every function it must export.
#pragma once

#include <memory>
#include <string>

#include "device/DeviceLibrary.h"

namespace veldmark::device {

// The library's file name, found by the system's search for libraries: on Linux the program's
// own library folder (its RPATH) and the system's paths; on Windows the program's folder, the
// system folders and PATH. Neither search reaches the current folder.
#ifdef _WIN32
inline constexpr const char* kDeviceLibraryName = "TQ5LINK.dll";
#else
inline constexpr const char* kDeviceLibraryName = "libtq5link.so";
#endif

// Names the folder of the simulated library, to use it instead of the vendor's: a user's choice
// for a simulated bench, never a place the library is found by chance.
inline constexpr const char* kSimulatorFolderVariable = "VELDMARK_SIMULATOR_DIR";

struct DeviceLibraryLoadError {
    std::string library;          // the name or path that was asked for
    std::string missingFunction;  // empty when the library itself could not be loaded
    std::string detail;           // the system loader's own words
    std::string searched;         // where the library was looked for, said for a person
};

// The library the program loads: the simulated one in VELDMARK_SIMULATOR_DIR when that names a
// folder, else kDeviceLibraryName through the system's search.
std::string DeviceLibraryToLoad();

// Null with error filled when the library or one of its functions is missing.
std::unique_ptr<DeviceLibrary> LoadDeviceLibrary(
    DeviceLibraryLoadError& error, const std::string& nameOrPath = DeviceLibraryToLoad());

}  // namespace veldmark::device
