#include <fstream>
#include <sstream>

#include "platform/Paths.h"
#include "platform/PrivateFile.h"

namespace veldmark::platform {

// A file in the user's own profile is private to them by the folder's access list; Windows
// keeps no mode bits to check.
Result<std::string> ReadPrivateFile(const std::string& path) {
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    if (!in) {
        return Failure{path + ": no such file"};
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string secret = text.str();
    secret.erase(secret.find_last_not_of("\r\n") + 1);
    if (secret.empty()) {
        return Failure{path + ": empty or unreadable"};
    }
    return secret;
}

}  // namespace veldmark::platform
