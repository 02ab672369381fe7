// station: a fixture's heads given a recipe's job, each board once per attach, until Ctrl-C or
// SIGTERM.
#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>
#include <thread>

#include "cli/Command.h"
#include "cli/CommandList.h"
#include "cli/StationConsole.h"
#include "cli/WebReaders.h"
#include "device/DeviceLibraryLoader.h"
#include "platform/Paths.h"
#include "platform/StopRequests.h"
#include "res/StringIds.h"
#include "session/LineReader.h"
#include "station/RecipeCheck.h"
#include "station/RecipeFile.h"
#include "station/Station.h"
#include "store/StoreLocation.h"
#include "web/ControlToken.h"
#include "web/HttpServer.h"
#include "web/LineRoutes.h"
#include "web/ListenAddress.h"
#include "web/PageRoutes.h"
#include "web/StationRoutes.h"

namespace veldmark::cli {

namespace {

// How often the button's listener looks whether the station has stopped.
constexpr std::chrono::milliseconds kButtonPoll{200};

// Beside the job record, one file of each kind for each station's name: the rows the store could
// not take, and the store's server history the station last saw.
std::string StationFilePath(const std::string& kind, const std::string& station,
                            const std::string& extension) {
    std::string name;
    for (const char c : station) {
        name += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' ? c : '_';
    }
    return platform::Utf8FromPath(platform::PathFromUtf8(DefaultJobRecordPath()).parent_path() /
                                  (kind + "-" + name + extension));
}

class StationCommand final : public Command {
  public:
    const char* name() const override { return "station"; }
    // Its boards come and go: a probe finds them, not start-up, which needs one attached.
    bool needsBoards() const override { return false; }
    bool usesStore() const override { return true; }

    CLI::App* Define(CLI::App& program, const ProgramOptions&) override {
        auto* command = program.add_subcommand(
            name(),
            "run a recipe on every board attached to the fixture's heads, once per attach, "
            "until Ctrl-C or SIGTERM");
        auto* recipe =
            command
                ->add_option("--recipe", recipe_,
                             "the record store's recipe to run: NAME (its newest version) or "
                             "NAME@VERSION")
                ->type_name("NAME");
        auto* file = command
                         ->add_option("--recipe-file", recipeFile_,
                                      "a recipe file instead, for a single bench: its files' "
                                      "digests are taken at start, and its jobs' rows name no "
                                      "version")
                         ->type_name("FILE");
        recipe->excludes(file);
        command
            ->add_option("--heads", heads_,
                         "the fixture's board numbers, as 1-4 or 1,3: no other board is opened")
            ->required()
            ->type_name("LIST");
        command
            ->add_option("--start", start_,
                         "auto: an attached board starts by itself; button: all attached "
                         "boards start on Enter")
            ->check(CLI::IsMember({"auto", "button"}))
            ->default_str("auto");
        command
            ->add_option("--probe-every", probeEvery_,
                         "how often to look for attached boards (seconds)")
            ->default_str("1")
            ->check(CLI::Range(0.05, 60.0));
        command
            ->add_option("--board-timeout", boardTimeout_,
                         "a board whose process says nothing for this long fails (seconds; 0: "
                         "never)")
            ->type_name("SECONDS")
            ->default_str("120")
            ->check(CLI::NonNegativeNumber);
        command
            ->add_option("--http", http_,
                         "where the operator's page and the JSON API listen: ADDR:PORT "
                         "(0.0.0.0:PORT for the line's network, port 0: any free one), or off")
            ->type_name("ADDR:PORT|off")
            ->default_str(web::kDefaultListenAddress);
        command
            ->add_option("--token-file", tokenFile_,
                         "the control token a POST to the API must carry (a file only its "
                         "owner may read; else VELDMARK_TOKEN; without one, no POST is taken)")
            ->type_name("FILE");
        readers_.Define(*command);
        return command;
    }

    void Check() override {
        if (recipe_.empty() && recipeFile_.empty()) {
            throw CLI::ValidationError("station",
                                       "give the recipe: --recipe NAME or --recipe-file FILE");
        }
        // The list is parsed only to test it. Run parses the same text again and uses the result
        // without a test, so this check must stay.
        if (const auto heads = station::ParseHeadList(heads_); !heads) {
            throw CLI::ValidationError("--heads", heads.reason());
        }
        // Only a failed parse is refused. Unlike in serve, a result without an address is fine:
        // the station then runs with no web server.
        if (const auto listen = web::ParseListenAddress(http_); !listen) {
            throw CLI::ValidationError("--http", listen.reason());
        }
    }

    int Run(CommandContext& context) override {
        ConsoleDisplay& display = context.display;
        const auto refuse = [&display](const std::string& text) {
            display.Report({{"type", "error"}, {"text", text}}, "veldmark-cli: " + text);
            return kExitFailed;
        };
        device::DeviceLibraryLoadError error;
        const auto library = device::LoadDeviceLibrary(error);
        if (!library) {
            ShowLibraryLoadFailure(display, error);
            return kExitFailed;
        }
        const auto sdk = InstalledSdkFolder();
        if (!sdk) {
            ShowError(display, ids::kSdkNotInstalled);
            display.Complain(StartupFailureHint(ids::kSdkNotInstalled));
            return kExitFailed;
        }
        StationStore& stationStore = *context.store;
        store::RecordStore* db = stationStore.problem.empty() ? stationStore.store.get() : nullptr;
        station::StationSetup setup;
        if (!recipe_.empty()) {
            if (db == nullptr) {
                return refuse("the record store " + stationStore.settings.name + ": " +
                              stationStore.problem);
            }
            const auto name = station::ParseRecipeName(recipe_);
            if (!name) {
                return refuse(name.reason());
            }
            auto stored = db->FindRecipe(*name);
            if (!stored) {
                return refuse("the record store " + db->name() + ": " + stored.reason());
            }
            auto recipe = station::RecipeOfSettings(stored->name, stored->settings);
            if (!recipe) {
                return refuse("recipe " + store::RecipeNameText({stored->name, stored->version}) +
                              ": " + recipe.reason());
            }
            setup.recipe = std::move(*recipe);
            setup.stored = std::move(*stored);
        } else {
            const auto source = station::ReadRecipeFile(recipeFile_);
            if (!source) {
                return refuse(source.reason());
            }
            auto checked = station::CheckedRecipe(*source, *sdk);
            if (!checked) {
                return refuse("recipe " + source->recipe.name + " (" + source->path +
                              "): " + checked.reason());
            }
            setup.recipe = source->recipe;
            setup.stored = std::move(*checked);
        }
        if (!setup.recipe.provision.empty()) {
            const auto pool = db != nullptr
                                  ? db->FindPool(setup.recipe.provision)
                                  : Result<store::PoolSpec>(Failure{
                                        "no record store, so no pool: " + stationStore.problem});
            if (!pool) {
                return refuse("recipe " + setup.recipe.name + ": provision: " + pool.reason());
            }
        }
        setup.heads = *station::ParseHeadList(heads_);
        setup.start = start_ == "button" ? station::StartMode::Button : station::StartMode::Auto;
        setup.sdkFolder = *sdk;
        setup.record = context.record;
        setup.record.recipe = {setup.stored.name, setup.stored.version};
        setup.store = db;
        if (db != nullptr) {
            setup.storeUrl = stationStore.url;
            setup.unwrittenPath =
                StationFilePath("unwritten-rows", stationStore.settings.station, ".jsonl");
            setup.serverHistoryPath =
                StationFilePath("server-history", stationStore.settings.station, ".txt");
        }
        setup.probeEvery =
            std::chrono::milliseconds(static_cast<long long>(std::lround(probeEvery_ * 1000)));
        setup.silence = std::chrono::seconds(boardTimeout_);

        const std::string title =
            "station " + stationStore.settings.station + ", recipe " +
            (setup.stored.version > 0
                 ? store::RecipeNameText({setup.stored.name, setup.stored.version})
                 : setup.stored.name + " (" + setup.stored.sourcePath + ")") +
            ", heads " + heads_ + ", start " + start_ +
            (start_ == "button" ? " (press Enter to start the attached boards)" : "");
        const auto controlToken = TokenFrom(tokenFile_, "--token-file", "VELDMARK_TOKEN");
        if (!controlToken) {
            return refuse(controlToken.reason());
        }
        const std::string& token = *controlToken;
        if (!token.empty()) {
            if (const auto good = web::CheckControlToken(token); !good) {
                return refuse((tokenFile_.empty() ? "VELDMARK_TOKEN: " : "--token-file: ") +
                              good.reason());
            }
        }
        // Who may read the page is settled before any board or name is taken.
        const auto listen = *web::ParseListenAddress(http_);
        std::optional<web::ReadAccess> readers;
        if (listen) {
            auto access = readers_.For(*listen, token);
            if (!access) {
                return refuse("--http " + http_ + ": " + access.reason());
            }
            readers = std::move(*access);
        }
        const web::StationInfo info{
            stationStore.settings.station, setup.stored.name, setup.stored.version, start_, heads_,
            setup.recipe.provision};
        StationConsole console(display, display.mode() == OutputMode::Terminal ? stderr : nullptr,
                               title);
        // The web page sees every event the console does.
        web::StationFeed feed(console);
        station::Station station(*library, std::move(setup), feed);
        if (const auto prepared = station.Prepare(display); !prepared) {
            return refuse(prepared.reason());
        }
        if (const auto named = station.TakeName(); !named) {
            return refuse(named.reason());
        }
        console.CountFrom([&station] { return station.counters(); });
        if (display.mode() != OutputMode::Terminal) {
            display.Report({{"type", "station"}, {"text", title}}, "veldmark-cli: " + title);
        }
        for (const station::HeadView& head : station.heads()) {
            feed.HeadChanged(head);
        }
        std::unique_ptr<web::HttpServer> server;
        if (listen) {
            server = std::make_unique<web::HttpServer>();
            server->SetReadAccess(*readers);
            web::AddPageRoutes(*server, true);
            web::AddStationRoutes(*server, feed, info,
                                  {[&station] { return station.counters(); },
                                   [&station] { return station.StartAttached(); },
                                   [&station](std::int32_t board) { return station.Rerun(board); }},
                                  token);
            // The line's pages read the store on a connection of their own: a slow query there
            // holds up no board's row.
            if (const auto location = store::ParseStoreUrl(stationStore.url);
                location && db != nullptr) {
                web::AddLineRoutes(*server,
                                   store::MakeStore(*location, store::StoreAccess::Existing));
            }
            const auto bound = server->Start(*listen);
            if (!bound) {
                return refuse(bound.reason());
            }
            const std::string url = web::UrlOf(*bound);
            display.Report({{"type", "web"}, {"url", url}},
                           "veldmark-cli: the station's page: " + url);
        }
        platform::CatchStopRequests();
        const auto stop = [] { return platform::StopRequested() != platform::StopSignal::None; };
        // Button: each line (Enter) starts the attached boards, until the station stops.
        std::optional<std::jthread> button;
        if (start_ == "button") {
            button.emplace([&station, &console](std::stop_token stopping) {
                LineReader lines(
                    [](char* buffer, std::size_t size) -> std::size_t {
                        return std::fgets(buffer, static_cast<int>(size), stdin) != nullptr
                                   ? std::strlen(buffer)
                                   : 0;
                    },
                    LineReader::AtDestruction::LetGo);
                for (std::string line; !stopping.stop_requested();) {
                    const auto got = lines.Next(line, kButtonPoll);
                    if (got == LineReader::Got::End) {
                        return;
                    }
                    if (got == LineReader::Got::Line) {
                        const int started = station.StartAttached();
                        console.Said(std::to_string(started) + " attached board" +
                                     (started == 1 ? "" : "s") + " started");
                    }
                }
            });
        }
        platform::RunAwayFromStopRequests([&station, &stop] { station.Run(stop); });
        button.reset();
        // The pages' streams end first: they hold the server's threads while they wait.
        feed.Close();
        server.reset();
        const station::StationCounters counters = station.counters();
        context.result["passed"] = counters.passed;
        context.result["failed"] = counters.failed;
        display.Complain("station stopped: passed " + std::to_string(counters.passed) +
                         ", failed " + std::to_string(counters.failed));
        return platform::ExitStatusFor(platform::StopRequested());
    }

  private:
    std::string recipe_;
    std::string recipeFile_;
    std::string heads_;
    std::string start_ = "auto";
    double probeEvery_ = 1;
    std::int64_t boardTimeout_ = 120;
    std::string http_ = web::kDefaultListenAddress;
    std::string tokenFile_;
    WebReaders readers_;
};

}  // namespace

std::unique_ptr<Command> MakeStationCommand() {
    return std::make_unique<StationCommand>();
}

}  // namespace veldmark::cli
