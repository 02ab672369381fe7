// What either window does before its dialog runs: the board access library loaded, then the
// SDK's registry entries and the attached boards checked. When either fails, a person who
// started the program by hand learns on standard error what was looked at; the window shows
// the box's text with no owner (no window exists yet) and the program ends.
#pragma once

#include <memory>
#include <string>

#include "device/DeviceLibrary.h"
#include "session/Startup.h"

namespace veldmark::ui {

struct WindowStartup {
    std::unique_ptr<device::DeviceLibrary> library;
    StartupFindings findings;
    std::string failureText;  // the box to show and end after; empty when the dialog may run
    int exitStatus = 0;       // the program's, when it ends after the box
};

WindowStartup StartWindow();

}  // namespace veldmark::ui
