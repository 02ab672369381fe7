/*
 * Reads a secret from a regular file closed to group and others, and returns it without its
 * trailing line breaks.
 */
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/PrivateFile.h"

namespace veldmark::platform {

Result<std::string> ReadPrivateFile(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return Failure{path + ": no such file"};
    }
    // One permission bit for group or others is enough to refuse: 0600 passes, 0640 does not.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        return Failure{path + ": others may read it (chmod 600 " + path + ")"};
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string secret = text.str();
    // With nothing but line breaks the search gives npos, and npos + 1 is 0, so the whole text
    // goes.
    secret.erase(secret.find_last_not_of("\r\n") + 1);
    if (!in || secret.empty()) {
        return Failure{path + ": empty or unreadable"};
    }
    return secret;
}

}  // namespace veldmark::platform
