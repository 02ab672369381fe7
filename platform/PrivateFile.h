// A secret kept in a file of its owner's, such as a control token: read whole, and refused when
// others may read it, since then it is no secret.
#pragma once

#include <string>

#include "platform/Result.h"

namespace veldmark::platform {

// The file's text, its line end removed. Refused when it cannot be read, is empty, or (where the
// system keeps such modes) its group or others may read or write it: "chmod 600" is the fix.
Result<std::string> ReadPrivateFile(const std::string& path);

}  // namespace veldmark::platform
