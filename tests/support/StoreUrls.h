// A PostgreSQL store's URL as another database user logs in to it, for the tests and the line
// run that act as a line's several logins.
#pragma once

#include <string>

namespace veldmark::test {

// postgresql://USER@host/db (or one without a user) with user in its place.
inline std::string AsUser(const std::string& url, const std::string& user) {
    const auto scheme = url.find("://") + 3;
    const auto at = url.find('@', scheme);
    return url.substr(0, scheme) + user +
           (at == std::string::npos ? "@" + url.substr(scheme) : url.substr(at));
}

}  // namespace veldmark::test
