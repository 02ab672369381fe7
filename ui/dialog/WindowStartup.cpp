/*
 * Loads the board access library, then runs the installation and board check through it, and
 * returns the library, findings, failure text and exit status as one value; the first step that
 * fails decides the text.
 */
#include "ui/dialog/WindowStartup.h"

#include <cstdio>

#include "device/DeviceLibraryLoader.h"
#include "res/StringTable.h"

namespace veldmark::ui {

WindowStartup StartWindow() {
    WindowStartup started;
    device::DeviceLibraryLoadError error;
    started.library = device::LoadDeviceLibrary(error);
    if (!started.library) {
        std::fprintf(stderr, "veldmark: %s\n", error.searched.c_str());
        started.failureText = LibraryLoadFailureText(error);
        started.exitStatus = 1;
        return started;
    }
    if (const int message = CheckInstallationAndEnumerate(*started.library, started.findings);
        message != 0) {
        if (const std::string hint = StartupFailureHint(message); !hint.empty()) {
            std::fprintf(stderr, "veldmark: %s\n", hint.c_str());
        }
        // The exit status stays 0 here, unlike after a failed load, and the library stays loaded
        // in the returned value.
        started.failureText = std::string(res::LoadString(message));
    }
    return started;
}

}  // namespace veldmark::ui
