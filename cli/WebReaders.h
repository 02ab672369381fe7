// Who may read a web server's pages and API, as the station and serve both take it: the viewer's
// token (a file, or the environment) or the server open to the line's network (ReadAccess.h).
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "platform/Result.h"
#include "web/ListenAddress.h"
#include "web/ReadAccess.h"

namespace veldmark::cli {

// A token from its file, which only its owner may read, or else from the environment variable:
// "" for neither. A refusal says which of them it came from.
Result<std::string> TokenFrom(const std::string& file, const char* option, const char* variable);

class WebReaders {
  public:
    void Define(CLI::App& command);
    // The access for a server at the address, whose control token reads too.
    Result<web::ReadAccess> For(const web::ListenAddress& address,
                                const std::string& controlToken) const;

  private:
    std::string viewTokenFile_;
    bool openRead_ = false;
};

}  // namespace veldmark::cli
