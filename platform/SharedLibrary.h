// A library loaded at run time, unloaded with the object unless it is to stay.
#pragma once

#include <memory>
#include <string>

#include "platform/Result.h"

namespace veldmark::platform {

class SharedLibrary {
  public:
    // How long a library stays: until the object goes, or until the process ends, for one
    // whose thread-local data and exit handlers (and those of the libraries it brings, such as
    // TLS and Kerberos) must outlive every object of this program.
    enum class Lifetime { Object, Process };
    // Loads path (a file name alone is searched for as the system searches, less the current
    // folder), or says the system's reason it cannot.
    static Result<std::unique_ptr<SharedLibrary>> Load(const std::string& path,
                                                       Lifetime lifetime = Lifetime::Object);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The exported symbol's address, or the system's reason it is not exported.
    Result<void*> Find(const char* name) const;

  private:
    explicit SharedLibrary(void* handle) : handle_(handle) {}
    void* handle_;
};

// A library's file name as this system spells it, from its name and its interface version:
// libNAME.so.VERSION here, libNAME.dll on Windows (as the MinGW builds name it).
std::string SharedLibraryFileName(const std::string& name, int version);

}  // namespace veldmark::platform
