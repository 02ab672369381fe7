// serve: the line's dashboard and the record store's part of the JSON API, on a PC with no boards
// (a supervisor's): the store read, never written, until Ctrl-C or SIGTERM.
#include <chrono>
#include <thread>

#include "cli/Command.h"
#include "cli/CommandList.h"
#include "cli/WebReaders.h"
#include "platform/StopRequests.h"
#include "web/HttpServer.h"
#include "web/LineRoutes.h"
#include "web/ListenAddress.h"
#include "web/PageRoutes.h"

namespace veldmark::cli {

namespace {

class ServeCommand final : public Command {
  public:
    const char* name() const override { return "serve"; }
    bool needsBoards() const override { return false; }
    bool usesStore() const override { return true; }
    bool onlyReadsStore() const override { return true; }

    CLI::App* Define(CLI::App& program, const ProgramOptions&) override {
        CLI::App* command = program.add_subcommand(
            name(),
            "serve the line's dashboard (/line) and the record store's JSON API (/api/v1) from "
            "the store alone, until Ctrl-C");
        command
            ->add_option("--http", http_,
                         "where they listen: ADDR:PORT (0.0.0.0:PORT for the line's network, "
                         "port 0: any free one)")
            ->type_name("ADDR:PORT")
            ->default_str(web::kDefaultListenAddress);
        readers_.Define(*command);
        return command;
    }

    void Check() override {
        const auto listen = web::ParseListenAddress(http_);
        if (!listen) {
            throw CLI::ValidationError("--http", listen.reason());
        }
        // The parse can succeed and still hold no address, when listening is turned off; that
        // leaves this command nothing to do.
        if (!*listen) {
            throw CLI::ValidationError("--http", "serve has nothing to do without an address");
        }
    }

    int Run(CommandContext& context) override {
        const std::string& store = context.store->settings.name;
        if (context.store->store == nullptr || !context.store->problem.empty()) {
            return RefusedByStore(context, store,
                                  "the record store " + store + ": " + context.store->problem);
        }
        const web::ListenAddress listen = **web::ParseListenAddress(http_);
        const auto readers = readers_.For(listen, "");
        if (!readers) {
            const std::string text = "--http " + http_ + ": " + readers.reason();
            context.display.Report({{"type", "error"}, {"text", text}}, "veldmark-cli: " + text);
            return kExitFailed;
        }
        web::HttpServer server;
        server.SetReadAccess(*readers);
        web::AddPageRoutes(server, false);
        web::AddLineRoutes(server, std::move(context.store->store));
        platform::CatchStopRequests();
        const auto bound = server.Start(listen);
        if (!bound) {
            context.display.Report({{"type", "error"}, {"text", bound.reason()}},
                                   "veldmark-cli: " + bound.reason());
            return kExitFailed;
        }
        const std::string url = web::UrlOf(*bound);
        context.display.Report({{"type", "web"}, {"url", url}},
                               "veldmark-cli: the line's dashboard: " + url + "line");
        while (platform::StopRequested() == platform::StopSignal::None) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return platform::ExitStatusFor(platform::StopRequested());
    }

  private:
    std::string http_ = web::kDefaultListenAddress;
    WebReaders readers_;
};

}  // namespace

std::unique_ptr<Command> MakeServeCommand() {
    return std::make_unique<ServeCommand>();
}

}  // namespace veldmark::cli
