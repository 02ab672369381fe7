// A library loaded at run time, unloaded with the object.
#pragma once

#include <memory>
#include <string>

namespace veldmark::platform {

class SharedLibrary {
  public:
    // Loads path (a file name alone is searched for as the system searches, less the current
    // folder); null with the system's reason otherwise.
    static std::unique_ptr<SharedLibrary> Load(const std::string& path, std::string& reason);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The exported symbol's address; null with the system's reason when it is not exported.
    void* Find(const char* name, std::string& reason) const;

  private:
    explicit SharedLibrary(void* handle) : handle_(handle) {}
    void* handle_;
};

// A library's file name as this system spells it, from its name and its interface version:
// libNAME.so.VERSION here, libNAME.dll on Windows (as the MinGW builds name it).
std::string SharedLibraryFileName(const std::string& name, int version);

}  // namespace veldmark::platform
