/*
 * Settles who may read a web server by joining the parsed options with a token from a file or the
 * environment. Define binds the options to the object's fields, so the object must stay in place
 * until parsing is done, and For is called after that.
 */
#include "cli/WebReaders.h"

#include "platform/Paths.h"
#include "platform/PrivateFile.h"

namespace veldmark::cli {

Result<std::string> TokenFrom(const std::string& file, const char* option, const char* variable) {
    // A file that is named decides alone: if it can't be read, the call fails and does not fall
    // back to the variable.
    if (!file.empty()) {
        const auto read = platform::ReadPrivateFile(file);
        if (!read) {
            return Failure{std::string(option) + ": " + read.reason()};
        }
        return *read;
    }
    return platform::GetEnv(variable).value_or("");
}

void WebReaders::Define(CLI::App& command) {
    command
        .add_option("--view-token-file", viewTokenFile_,
                    "the viewer's token that reading the pages and the API takes where they "
                    "listen beyond this machine (a file only its owner may read; else "
                    "VELDMARK_VIEW_TOKEN): a browser opens the page once as /?view=TOKEN")
        ->type_name("FILE");
    command.add_flag("--open-read", openRead_,
                     "where they listen beyond this machine, let anyone on its network read them "
                     "without a token");
}

Result<web::ReadAccess> WebReaders::For(const web::ListenAddress& address,
                                        const std::string& controlToken) const {
    const auto token = TokenFrom(viewTokenFile_, "--view-token-file", "VELDMARK_VIEW_TOKEN");
    if (!token) {
        // A token that can't be read ends here, before openRead_ is considered.
        return token.failure();
    }
    return web::ReadAccessFor(address, *token, controlToken, openRead_);
}

}  // namespace veldmark::cli
