#include "web/StationRoutes.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "web/ControlToken.h"

namespace veldmark::web {

namespace {

using Json = nlohmann::ordered_json;

// How long a stream waits for an event before it sends a comment, which also finds a browser
// that has gone (and gives its thread back).
constexpr std::chrono::seconds kStreamHeartbeat{5};
// Each open stream holds one of the server's threads: so many at most, the others kept for the
// page, the API and the operator's start, whatever a flood of viewers does.
constexpr int kMostStreams = 32;

// A stream's place among kMostStreams, held while its provider lives.
class StreamPlace {
  public:
    explicit StreamPlace(std::shared_ptr<std::atomic<int>> open) : open_(std::move(open)) {
        taken_ = open_->fetch_add(1) < kMostStreams;
        if (!taken_) {
            open_->fetch_sub(1);
        }
    }
    ~StreamPlace() {
        if (taken_) {
            open_->fetch_sub(1);
        }
    }
    StreamPlace(const StreamPlace&) = delete;
    StreamPlace& operator=(const StreamPlace&) = delete;
    bool taken() const { return taken_; }

  private:
    std::shared_ptr<std::atomic<int>> open_;
    bool taken_ = false;
};

void Answer(httplib::Response& response, int status, const Json& json) {
    response.status = status;
    response.set_content(json.dump(), "application/json");
}

// Whether the request carries the control token; answered 401 when it does not, and 429 while
// its address must wait after its wrong tries.
bool Allowed(const httplib::Request& request, httplib::Response& response, const std::string& token,
             TokenTries& tries) {
    const std::string given = BearerToken(request);
    if (token.empty()) {
        AnswerError(response, 401, "this station was started without a control token");
        return false;
    }
    if (AnsweredWait(tries, request, response, "control tokens")) {
        return false;
    }
    if (!SameToken(given, token)) {
        const bool tried = request.has_header("Authorization");
        if (tried) {
            tries.Failed(request.remote_addr);  // a try; a request with none asked nothing
        }
        response.set_header("WWW-Authenticate", "Bearer");
        AnswerError(response, 401,
                    tried ? "the control token is wrong: it is not this station's"
                          : "the station's control token is needed (Authorization: Bearer)");
        return false;
    }
    tries.Succeeded(request.remote_addr);
    return true;
}

Json CountersJson(const station::StationCounters& counters) {
    return {{"passed", counters.passed},
            {"failed", counters.failed},
            {"yield", counters.yield()},
            {"boards_per_hour", counters.boardsPerHour()}};
}

}  // namespace

void AddStationRoutes(HttpServer& server, StationFeed& feed, StationInfo info,
                      StationControls controls, std::string token) {
    httplib::Server& routes = server.routes();
    const auto tries = std::make_shared<TokenTries>();
    const auto stationJson = [info, controls] {
        return Json{
            {"name", info.name},
            {"recipe",
             {{"name", info.recipe}, {"version", info.version > 0 ? Json(info.version) : Json()}}},
            {"start", info.start},
            {"heads", info.heads},
            {"pool", info.pool.empty() ? Json() : Json(info.pool)},
            {"counters", CountersJson(controls.counters())}};
    };
    routes.Get("/api/v1/station", [stationJson](const httplib::Request&, httplib::Response& r) {
        Answer(r, 200, stationJson());
    });
    routes.Get("/api/v1/heads", [&feed](const httplib::Request&, httplib::Response& response) {
        Json heads = Json::array();
        for (const station::HeadView& head : feed.heads()) {
            heads.push_back(station::HeadViewJson(head));
        }
        Answer(response, 200, heads);
    });
    // Server-sent events: every head's state first, then each change as it comes. A browser
    // that reconnects says the last one it saw (Last-Event-ID) and gets what followed.
    const auto streams = std::make_shared<std::atomic<int>>(0);
    routes.Get("/api/v1/events", [&feed, stationJson, streams](const httplib::Request& request,
                                                               httplib::Response& response) {
        auto place = std::make_shared<StreamPlace>(streams);
        if (!place->taken()) {
            response.set_header("Retry-After", "5");
            AnswerError(response, 503,
                        "the station serves " + std::to_string(kMostStreams) +
                            " live views at most, all open now: try again in a few seconds");
            return;
        }
        std::uint64_t seen = 0;
        if (const std::string last = request.get_header_value("Last-Event-ID"); !last.empty()) {
            seen = std::strtoull(last.c_str(), nullptr, 10);
        }
        auto next = std::make_shared<std::uint64_t>(seen);
        auto greeted = std::make_shared<bool>(false);
        response.set_header("Cache-Control", "no-store");
        response.set_chunked_content_provider(
            "text/event-stream",
            [&feed, next, greeted, stationJson, place](std::size_t, httplib::DataSink& sink) {
                if (!*greeted) {
                    *greeted = true;
                    std::string hello =
                        "retry: 1000\nevent: station\ndata: " + stationJson().dump() + "\n\n";
                    if (*next == 0 || *next > feed.latest()) {
                        const StationFeed::Batch now = feed.Now();
                        hello += now.text;
                        *next = now.last;
                    }
                    if (!sink.write(hello.data(), hello.size())) {
                        return false;
                    }
                }
                const StationFeed::Batch batch = feed.After(*next, kStreamHeartbeat);
                if (feed.closed() || !sink.is_writable()) {
                    sink.done();
                    return false;
                }
                std::string text = batch.text;
                *next = std::max(*next, batch.last);
                if (text.empty()) {
                    text = ": still here\n\n";
                } else if (batch.ended) {
                    text += "event: counters\ndata: " + stationJson()["counters"].dump() + "\n\n";
                }
                return sink.write(text.data(), text.size());
            });
    });
    routes.Post("/api/v1/start", [controls, token, tries](const httplib::Request& request,
                                                          httplib::Response& response) {
        if (!Allowed(request, response, token, *tries)) {
            return;
        }
        Answer(response, 200, {{"started", controls.startAttached()}});
    });
    routes.Post(
        R"(/api/v1/heads/(\d{1,3})/rerun)",
        [controls, token, tries](const httplib::Request& request, httplib::Response& response) {
            if (!Allowed(request, response, token, *tries)) {
                return;
            }
            const int board = std::stoi(request.matches[1].str());
            if (const auto rerun = controls.rerun(board); !rerun) {
                AnswerError(response, 409, rerun.reason());
                return;
            }
            Answer(response, 200, {{"board", board}, {"rerun", true}});
        });
}

}  // namespace veldmark::web
