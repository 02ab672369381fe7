// The station's web server under clients that break the rules of HTTP, or come in numbers: what
// no request may make it read or hold, and that the operator's page answers all the while.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/cli/StationFixture.h"
#include "tests/support/RawConnection.h"
#include "web/ControlToken.h"

namespace veldmark::test {
namespace {

// The server's own limits; the store plays no part.
class StationServer : public Station {
  protected:
    void SetUp() override {
        Station::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        fs::create_directories(dir / "station");
    }

    // The station, serving at the address (and with the options) given.
    void Start(const std::string& options = "--http 127.0.0.1:0",
               const std::string& host = "127.0.0.1") {
        station = std::make_unique<StartedProgram>(
            Environment() + VELDMARK_CLI_PATH + " --json --store " + stores.url() +
                " station --recipe krv-main --heads 1 " + options,
            dir / "station");
        ASSERT_TRUE(station->process().started()) << station->process().startError();
        port = static_cast<std::uint16_t>(WebPortOf(*station, host));
        ASSERT_NE(port, 0);
    }

    void TearDown() override {
        if (station) {
            station->process().Kill();
            station->Finish();
        }
    }

    // The operator's page, the heads' API and the start button, as a browser asks for them,
    // answered in full (the start refused: this station has no control token).
    void ExpectThePageAnswers(const char* when) {
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(10, 0);
        client.set_read_timeout(10, 0);
        const auto started = std::chrono::steady_clock::now();
        const auto page = client.Get("/");
        const auto heads = client.Get("/api/v1/heads");
        const auto start = client.Post("/api/v1/start", "{}", "application/json");
        const auto took = std::chrono::steady_clock::now() - started;
        ASSERT_TRUE(page && heads && start)
            << when << ": " << httplib::to_string(page.error()) << ", "
            << httplib::to_string(heads.error()) << ", " << httplib::to_string(start.error());
        EXPECT_EQ(page->status, 200) << when;
        EXPECT_EQ(heads->status, 200) << when << ": " << heads->body;
        EXPECT_EQ(start->status, 401) << when << ": " << start->body;
        EXPECT_LT(took, std::chrono::seconds(1)) << when;
    }

    std::unique_ptr<StartedProgram> station;
    std::uint16_t port = 0;
};

// Live views hold a thread each: so many are served at once, the next is told to come back, and
// the page's API still answers while they are all open.
TEST_P(StationServer, LiveViewsAreCappedAndThePagesAnswerWhileTheyAreAllOpen) {
    ASSERT_NO_FATAL_FAILURE(Start());
    constexpr int kMostStreams = 32;
    std::atomic<bool> done{false};
    std::atomic<int> streaming{0};
    std::vector<std::thread> viewers;
    for (int i = 0; i < kMostStreams; ++i) {
        viewers.emplace_back([&] {
            httplib::Client client("127.0.0.1", port);
            client.set_read_timeout(60, 0);
            bool counted = false;
            client.Get("/api/v1/events", [&](const char*, std::size_t) {
                if (!counted) {
                    counted = true;
                    ++streaming;
                }
                return !done;
            });
        });
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (streaming < kMostStreams && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(streaming, kMostStreams) << "views that got their stream";
    httplib::Client client("127.0.0.1", port);
    // Its answer's head alone: a stream given all the same would never end.
    int refused = 0;
    std::string retryAfter;
    client.Get(
        "/api/v1/events",
        [&](const httplib::Response& response) {
            refused = response.status;
            retryAfter = response.get_header_value("Retry-After");
            return false;
        },
        [](const char*, std::size_t) { return false; });
    EXPECT_EQ(refused, 503);
    EXPECT_EQ(retryAfter, "5");
    ExpectThePageAnswers("with every stream taken");
    // Each view ends at its stream's next word: their places are given back.
    done = true;
    for (std::thread& viewer : viewers) {
        viewer.join();
    }
    int status = 0;
    const auto again = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (status != 200 && std::chrono::steady_clock::now() < again) {
        client.Get(
            "/api/v1/events",
            [&status](const httplib::Response& response) {
                status = response.status;
                return response.status == 200;  // a stream's start is enough
            },
            [](const char*, std::size_t) { return false; });
        if (status != 200) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    EXPECT_EQ(status, 200) << "a view after the others ended got its stream";
}

// A body in chunks, a body longer than the limit, a header of endless fields and a line without
// end are refused on what their first bytes say: the station reads no more of them, its memory
// stays small, and the next request is served.
TEST_P(StationServer, RequestsTooLargeAreRefusedBeforeTheyAreReadWhole) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string start = "POST /api/v1/start HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const std::string mebibyte(1024 * 1024, 'x');
    struct Case {
        const char* what;
        std::string head;  // the request line and header, as far as it goes
        std::string more;  // then sent again and again, up to a gibibyte
        const char* answer;
    };
    std::string fields;
    for (int i = 0; i < 1000; ++i) {
        fields += "X-Field-" + std::to_string(i) + ": " + std::string(64, 'v') + "\r\n";
    }
    const std::vector<Case> cases = {
        {"a gibibyte's body in chunks",
         start + "Transfer-Encoding: chunked\r\nContent-Type: application/json\r\n\r\n",
         "100000\r\n" + mebibyte + "\r\n", "HTTP/1.1 411"},
        {"a gibibyte's body of a length beyond the limit",
         start + "Content-Length: 1073741824\r\nContent-Type: application/json\r\n\r\n", mebibyte,
         "HTTP/1.1 413"},
        {"a header of endless fields", start, fields, "HTTP/1.1 400"},
        {"a request line without end", "GET /", mebibyte, ""},
        {"a field without end", start + "X-Long: ", mebibyte, "HTTP/1.1 400"},
    };
    ExpectThePageAnswers("before");
    const std::uint64_t before = station->process().PeakBytesSoFar();
    for (const Case& each : cases) {
        RawConnection connection(port);
        ASSERT_TRUE(connection.connected()) << each.what;
        std::size_t sent = 0;
        bool accepted = connection.Send(each.head);
        while (accepted && sent < (std::size_t{1} << 30)) {
            accepted = connection.Send(each.more);
            sent += each.more.size();
        }
        EXPECT_FALSE(accepted) << each.what << ": the station read a whole gibibyte of it";
        EXPECT_TRUE(connection.ClosedWithin(std::chrono::seconds(30))) << each.what;
        EXPECT_FALSE(connection.stalled())
            << each.what << ": the station neither read nor closed it for a minute, after " << sent
            << " bytes; it answered: " << connection.received().substr(0, 200);

        EXPECT_EQ(connection.received().rfind(each.answer, 0), 0U)
            << each.what << ": " << connection.received().substr(0, 200);
        ExpectThePageAnswers(each.what);
    }
    // Within the limits, a body is read and answered by its route.
    httplib::Client client("127.0.0.1", port);
    const auto started = client.Post("/api/v1/start", "{}", "application/json");
    ASSERT_TRUE(started);
    EXPECT_NE(started->status, 411);
    EXPECT_NE(started->status, 413);
    station->process().Kill();
    station->Finish();
    const std::uint64_t peak = station->process().peakBytes();
    station.reset();
    // What the requests could have made it hold: a gibibyte each, had it read them.
    EXPECT_LT(peak, before + (std::uint64_t{32} << 20))
        << "the station's peak resident memory: " << (before >> 20) << " MiB before, "
        << (peak >> 20) << " MiB after";
}

// Clients that send their header a byte at a time, more of them than the server has threads,
// are cut off once their time for a header is up, and the page answers again.
TEST_P(StationServer, HeadersTrickledAByteAtATimeAreCutOff) {
    ASSERT_NO_FATAL_FAILURE(Start());
    constexpr int kTricklers = 160;
    std::vector<std::unique_ptr<RawConnection>> tricklers;
    for (int i = 0; i < kTricklers; ++i) {
        tricklers.push_back(std::make_unique<RawConnection>(port));
        ASSERT_TRUE(tricklers.back()->connected());
        tricklers.back()->Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
    }
    const auto began = std::chrono::steady_clock::now();
    int cut = 0;
    while (cut < kTricklers &&
           std::chrono::steady_clock::now() - began < std::chrono::seconds(90)) {
        cut = 0;
        for (auto& trickler : tricklers) {
            if (trickler->ClosedWithin(std::chrono::milliseconds(0)) || !trickler->Send("v")) {
                ++cut;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_EQ(cut, kTricklers) << "tricklers the server cut off";
    // A header's time is 5 s, and the server serves 64 connections at once: three rounds. (A
    // byte every half second keeps each read within its timeout.)
    EXPECT_LT(took, std::chrono::seconds(45))
        << std::chrono::duration_cast<std::chrono::seconds>(took).count() << " s";
    ExpectThePageAnswers("after the tricklers were cut off");
}

// On the line's network, the pages and the API are read with the viewer's token (or the
// control token): a browser gives it once in the page's address and keeps it as the page's
// cookie, which its live view sends too; wrong tries are slowed. Without a token the station
// does not start there, unless it is told that anyone on the network may read.
TEST_P(StationServer, OnTheLinesNetworkThePagesAreReadWithTheViewersToken) {
    const auto refused = RunProgram(Environment() + VELDMARK_CLI_PATH + " --store " + stores.url() +
                                        " station --recipe krv-main --heads 1 --http 0.0.0.0:0",
                                    dir / "station");
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    EXPECT_NE(refused.err.find("--view-token-file"), std::string::npos) << refused.err;

    const std::string viewToken = "viewer-token-of-the-line-1";
    const std::string controlToken = "control-token-of-the-line-1";
    for (const auto& [file, token] :
         {std::pair{"view-token", viewToken}, std::pair{"control-token", controlToken}}) {
        WriteText(dir / file, token + "\n");
        fs::permissions(dir / file, fs::perms::owner_read | fs::perms::owner_write);
    }
    ASSERT_NO_FATAL_FAILURE(Start("--http 0.0.0.0:0 --view-token-file " +
                                      (dir / "view-token").string() + " --token-file " +
                                      (dir / "control-token").string(),
                                  "0.0.0.0"));
    httplib::Client client("127.0.0.1", port);
    const auto status = [&client](const std::string& path, const httplib::Headers& headers) {
        const auto got = client.Get(path, headers);
        return got ? got->status : -1;
    };
    struct Case {
        const char* what;
        httplib::Headers headers;
        int status;
    };
    const std::vector<Case> cases = {
        {"no token", {}, 401},
        {"the viewer's token", {{"Authorization", "Bearer " + viewToken}}, 200},
        {"the control token", {{"Authorization", "Bearer " + controlToken}}, 200},
        {"the viewer's cookie", {{"Cookie", "other=1; veldmark_view=" + viewToken}}, 200},
    };
    for (const Case& each : cases) {
        for (const char* path : {"/", "/api/v1/heads", "/api/v1/recipes"}) {
            EXPECT_EQ(status(path, each.headers), each.status) << each.what << ": " << path;
        }
    }
    // The page's address with the token: sent on to itself without it, the cookie set.
    const auto opened = client.Get("/line/job?id=7&view=" + viewToken);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->status, 303);
    EXPECT_EQ(opened->get_header_value("Location"), "/line/job?id=7");
    const std::string cookie = opened->get_header_value("Set-Cookie");
    EXPECT_NE(cookie.find("veldmark_view=" + viewToken), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos) << cookie;
    // The live view with the cookie: its stream begins.
    int streamed = 0;
    client.Get(
        "/api/v1/events", {{"Cookie", "veldmark_view=" + viewToken}},
        [&streamed](const httplib::Response& response) {
            streamed = response.status;
            return false;
        },
        [](const char*, std::size_t) { return false; });
    EXPECT_EQ(streamed, 200);
    // Wrong tokens: a few go, then the address is made to wait, longer at each.
    int answered = 0;
    for (int i = 0; i < web::TokenTries::kFreeTries + 8 && answered != 429; ++i) {
        answered = status("/api/v1/heads", {{"Authorization", "Bearer wrong-token-wrong-token"}});
        EXPECT_TRUE(answered == 401 || (answered == 429 && i >= web::TokenTries::kFreeTries))
            << "try " << i << ": " << answered;
    }
    EXPECT_EQ(answered, 429) << "the wrong tries were never slowed";
}

// Told that anyone on its network may read, it serves them without a token.
TEST_P(StationServer, OpenToTheLinesNetworkItIsReadWithoutAToken) {
    ASSERT_NO_FATAL_FAILURE(Start("--http 0.0.0.0:0 --open-read", "0.0.0.0"));
    httplib::Client client("127.0.0.1", port);
    const auto heads = client.Get("/api/v1/heads");
    ASSERT_TRUE(heads);
    EXPECT_EQ(heads->status, 200) << heads->body;
}

// A port a station serves is taken: a second station, or serve, asked for it says so and does
// not start (the server's library would have shared the port with it).
TEST_P(StationServer, APortAStationServesIsTakenForASecondStationAndForServe) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string at = " --http 127.0.0.1:" + std::to_string(port);
    for (const std::string& second :
         {"--station line-b station --recipe krv-main --heads 2" + at, "serve" + at}) {
        SCOPED_TRACE(second);
        const auto run = RunProgram(
            Environment() + VELDMARK_CLI_PATH + " --store " + stores.url() + " " + second,
            dir / "station");
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find("the port is taken"), std::string::npos) << run.err;
    }
    ExpectThePageAnswers("after the others were refused");
}

INSTANTIATE_TEST_SUITE_P(Sqlite, StationServer, ::testing::Values(Engine::Sqlite),
                         [](const auto& info) { return EngineName(info.param); });

}  // namespace
}  // namespace veldmark::test
