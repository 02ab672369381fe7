// Loads the board access library at run time and resolves every function it must export.
#pragma once

#include <memory>
#include <string>

#include "device/DeviceLibrary.h"

namespace veldmark::device {

// Found by name through the program's own library folder (its RPATH) and the system's search
// path; a name without a slash never reaches the current directory.
inline constexpr const char* kDeviceLibraryName = "libtq5link.so";

struct DeviceLibraryLoadError {
    std::string library;          // the name or path that was asked for
    std::string missingFunction;  // empty when the library itself could not be loaded
    std::string detail;           // the dynamic loader's own words
};

// Null with error filled when the library or one of its functions is missing.
std::unique_ptr<DeviceLibrary> LoadDeviceLibrary(
    DeviceLibraryLoadError& error, const std::string& nameOrPath = kDeviceLibraryName);

}  // namespace veldmark::device
