// dashboard-benchmark: the line's dashboard and history routes of "veldmark-cli serve" over a
// record store of a million jobs (60 days of a line of 4 stations, half of them image jobs, one
// in 37 failed, each with its identity at its start and end, the image jobs with their file; a
// pool whose ledger holds every identity given), on SQLite and, given its URL, on PostgreSQL
// (a database of its own made on that server and dropped at the end; scripts/test-postgres.sh
// start DIR gives a server). Each route is asked --runs times; the table gives the server's own
// time (the answer's Server-Timing) and the whole request as a client on 127.0.0.1 sees it,
// medians and the worst. --keep leaves the stores filled (their names said) for a look at the
// queries' plans; --postgresql-only leaves SQLite out.
//   dashboard-benchmark [--rows N] [--runs N] [--keep] [--postgresql-only] [POSTGRESQL-URL]
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "store/StoreLocation.h"
#include "store/postgres/PostgresConnection.h"
#include "store/sqlite/SqliteConnection.h"
#include "tests/support/Process.h"
#include "tools/benchmark/BenchmarkCommon.h"
#include "tools/benchmark/LocalHttp.h"
#include "tools/benchmark/SqlFill.h"

namespace {

using namespace veldmark;
using namespace veldmark::benchmark;
namespace fs = std::filesystem;

constexpr const char* kUsage =
    "dashboard-benchmark [--rows N] [--runs N] [--keep] [--postgresql-only] [POSTGRESQL-URL]";
// The fill's last job started this long before now, its first 60 days before that.
constexpr long long kDays = 60;

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "dashboard-benchmark: %s\n", why.c_str());
    std::exit(1);
}

long long Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// rows jobs made by the engine itself; then its statistics gathered, as a line's store is after
// its own maintenance.
void Fill(const std::string& url, bool postgres, long long rows) {
    const auto location = store::ParseStoreUrl(url);
    auto db = store::MakeStore(*location);
    if (!db->Open()) {
        Fail("cannot open " + url);
    }
    if (!db->AddPool({"line1", "VL{:07}", 0, 9999999, 0x02564c000000, 0x02564cffffff})) {
        Fail("the pool could not be added");
    }
    for (int s = 0; s < 4; ++s) {
        store::StationBeat beat;
        beat.station = "station-" + std::to_string(s);
        beat.host = "line";
        beat.program = "veldmark-cli";
        beat.version = "0";
        beat.recipe = {"krv-main", 3};
        beat.start = "auto";
        beat.heads = "[]";
        beat.startedAt = store::NowUtc();
        if (!db->Beat(beat)) {
            Fail("a station's beat could not be written");
        }
    }
    const SqlFill sql{postgres};
    // Evenly over the days, the last one now.
    const std::string started =
        sql.StoreTime(std::to_string(Now() - kDays * 86400) + " + n * " +
                      std::to_string(kDays * 86400) + " / " + std::to_string(rows));
    // A board's provisioning (odd n) and its image job (the next n) share its identity.
    const std::string number = "((n + 1) / 2)";
    const std::string serial = "'VL' || " + sql.Padded(number, 7);
    const std::string mac = "'02:56:4c:' || " + sql.HexByte(number + " / 65536 % 256") +
                            " || ':' || " + sql.HexByte(number + " / 256 % 256") + " || ':' || " +
                            sql.HexByte(number + " % 256");
    const std::string numbers = " FROM (" + sql.Series(rows) + ") AS numbers";
    const std::string failedMessages =
        "'[{\"id\":3012,\"text\":\"BINﾌｧｲﾙ1 : FLASHﾗｲﾄに失敗しました。\",\"reason\":\"erase "
        "at 0x' || " +
        sql.HexByte("n % 3") + " || '00000\"}]'";
    std::unique_ptr<store::SqlConnection> connection;
    if (postgres) {
        connection = std::make_unique<store::PostgresConnection>(location->target);
    } else {
        connection = std::make_unique<store::SqliteConnection>(location->target, false);
    }
    std::vector<std::string> statements = {
        "INSERT INTO jobs (job_id, station, host, program, version, process_id, process_start, "
        "board, kind, options, started_at, stored_at, ended_at, seconds, result, status, messages, "
        "bytes_written, sectors_erased, sectors_skipped, verified, identity_action, "
        "identity_pool, recipe, recipe_version) "
        "SELECT 'job-' || " +
            sql.Padded("n", 8) + ", " + sql.Bytes("'station-' || (" + number + " % 4)") + ", " +
            sql.Bytes("'line'") + ", 'veldmark-cli', '0', 1, 'boot', 1 + n % 4, " +
            "CASE WHEN n % 2 = 0 THEN 'image' ELSE 'provision' END, '{}', " + started + ", " +
            started + ", " + started + ", 4.5, CASE WHEN n % 37 = 0 THEN 'failed' ELSE 'ok' END, " +
            sql.Bytes("'完了...'") + ", CASE WHEN n % 37 = 0 THEN " + failedMessages +
            " ELSE '[]' END, 3145728, 24, 0, 1, "
            "CASE WHEN n % 2 = 1 THEN 'provisioned' END, CASE WHEN n % 2 = 1 THEN 'line1' END, "
            "CASE WHEN n % 2 = 0 THEN 'krv-main' END, CASE WHEN n % 2 = 0 THEN 3 END" +
            numbers,
        "INSERT INTO job_identities (job_id, moment, serial_hex, serial_text, serial_key, "
        "serial_valid, mac, mac_valid) SELECT 'job-' || " +
            sql.Padded("n", 8) + ", moment, " + sql.Hex(serial) + ", " + serial + ", " +
            sql.Bytes(serial) + ", 1, " + mac + ", 1" + numbers +
            " CROSS JOIN (SELECT 'start' AS moment UNION ALL SELECT 'end') AS moments",
        "INSERT INTO job_files (job_id, position, role, slot, path, address, size, sha256) "
        "SELECT 'job-' || " +
            sql.Padded("n", 8) + ", 0, 'image', 2, " + sql.Bytes("'/line/images/uImage'") +
            ", '0x00200000', 3145728, "
            "'9f2c1a7e5b3d4c6a8e0f1b2d3c4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60'" +
            numbers + " WHERE n % 2 = 0",
        "INSERT INTO identities (serial_hex, mac, pool, pool_index, state, job_id, station, "
        "host, process_id, process_start, board, changed_at) SELECT " +
            sql.Hex(serial) + ", " + mac + ", 'line1', " + number + ", 'committed', 'job-' || " +
            sql.Padded("n", 8) + ", " + sql.Bytes("'station-' || (" + number + " % 4)") + ", " +
            sql.Bytes("'line'") + ", 1, 'boot', 1 + n % 4, " + started + numbers +
            " WHERE n % 2 = 1",
        "UPDATE pools SET next_index = " + std::to_string(rows / 2 + 1) + " WHERE name = 'line1'",
    };
    // As autovacuum leaves a server's tables (their visibility known, so that an index alone
    // answers), and SQLite's statistics.
    statements.push_back(postgres ? "VACUUM ANALYZE" : "ANALYZE");
    if (postgres) {
        statements.push_back("CHECKPOINT");
    }
    for (const std::string& statement : statements) {
        if (const auto done = connection->Run(statement, {}); !done) {
            Fail("filling: " + done.reason());
        }
    }
}

struct Answer {
    int status = 0;
    double serverMs = -1;  // from Server-Timing
    std::size_t bytes = 0;
};

// One GET on 127.0.0.1, its connection closed at the end.
Answer Get(int port, const std::string& path) {
    const int fd =
        AskLocal(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    if (fd < 0) {
        Fail("cannot ask the server for " + path);
    }
    std::string response;
    char buffer[65536];
    for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
        response.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    Answer answer;
    answer.status = std::atoi(response.c_str() + response.find(' ') + 1);
    if (const auto at = response.find("Server-Timing: app;dur="); at != std::string::npos) {
        answer.serverMs = std::atof(response.c_str() + at + 23);
    }
    const auto body = response.find("\r\n\r\n");
    answer.bytes = body == std::string::npos ? 0 : response.size() - body - 4;
    return answer;
}

// veldmark-cli serve on the store, its address read from its output.
class Server {
  public:
    explicit Server(const std::string& url, const fs::path& dir) : out_(dir / "serve.out") {
        const std::string cli =
            (fs::canonical("/proc/self/exe").parent_path() / "veldmark-cli").string();
        process_ = std::make_unique<test::RunningProcess>(
            test::ProcessRun{{cli, "--json", "--store", url, "serve", "--http", "127.0.0.1:0"},
                             {},
                             "/dev/null",
                             out_.string(),
                             "/dev/null"});
        const auto start = Clock::now();
        while (Seconds(start) < 30) {
            std::ifstream in(out_);
            std::string line;
            if (std::getline(in, line) && line.find("\"url\"") != std::string::npos) {
                const auto url = line.substr(line.find("http://"));
                port_ = std::atoi(url.c_str() + url.rfind(':') + 1);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Fail("serve did not start");
    }
    ~Server() { process_->Kill(); }
    int port() const { return port_; }

  private:
    fs::path out_;
    std::unique_ptr<test::RunningProcess> process_;
    int port_ = 0;
};

void Measure(const std::string& name, const std::string& url, const fs::path& dir, long long rows,
             int runs) {
    Server server(url, dir);
    const auto day = [](long long daysAgo) {
        const std::time_t when = static_cast<std::time_t>(Now() - daysAgo * 86400);
        char text[16];
        std::strftime(text, sizeof text, "%Y-%m-%d", std::gmtime(&when));
        return std::string(text);
    };
    const long long board = rows / 3;  // a board in the middle of the history
    char serial[32], mac[24];
    std::snprintf(serial, sizeof serial, "VL%07lld", board);
    std::snprintf(mac, sizeof mac, "02:56:4c:%02llx:%02llx:%02llx", board / 65536 % 256,
                  board / 256 % 256, board % 256);
    char jobId[32];
    std::snprintf(jobId, sizeof jobId, "job-%08lld", rows / 2 / 2 * 2);  // an image job's
    const std::vector<std::pair<std::string, std::string>> routes = {
        {"stations, with each one's last pass", "/api/v1/stations"},
        {"summary, last 24 hours", "/api/v1/summary"},
        {"summary, last 7 days", "/api/v1/summary?since=" + day(7)},
        {"summary, one station, last 24 hours", "/api/v1/summary?station=station-1"},
        {"pools, with their run-out", "/api/v1/pools"},
        {"recipes", "/api/v1/recipes"},
        {"jobs, newest page of 50", "/api/v1/jobs"},
        {"jobs, page 101 (offset 5,000)", "/api/v1/jobs?offset=5000"},
        {"jobs by serial number", std::string("/api/v1/jobs?serial=") + serial},
        {"jobs by MAC", std::string("/api/v1/jobs?mac=") + mac},
        {"jobs failed at one station", "/api/v1/jobs?station=station-2&result=failed"},
        {"jobs of one day", "/api/v1/jobs?since=" + day(30) + "&until=" + day(30)},
        {"one job, with its files", std::string("/api/v1/jobs/") + jobId},
        {"jobs as CSV, 1,000", "/api/v1/jobs?format=csv&limit=1000"},
    };
    std::printf("\n## %s, %lld jobs (medians and worst of %d)\n\n", name.c_str(), rows, runs);
    std::printf(
        "| route | answer | server time | worst | whole request | target |\n"
        "|---|---|---|---|---|---|\n");
    for (const auto& [what, path] : routes) {
        std::vector<double> serverTimes, whole;
        Answer last;
        Get(server.port(), path);  // its statements prepared, its pages read once
        for (int run = 0; run < runs; ++run) {
            const auto start = Clock::now();
            last = Get(server.port(), path);
            whole.push_back(Seconds(start) * 1000);
            serverTimes.push_back(last.serverMs);
            if (last.status != 200) {
                Fail(path + " answered " + std::to_string(last.status));
            }
        }
        std::printf("| %s (`%s`) | %zu bytes | %.1f ms | %.1f ms | %.1f ms | ≤ 100 ms |\n",
                    what.c_str(), path.c_str(), last.bytes, Median(serverTimes),
                    *std::max_element(serverTimes.begin(), serverTimes.end()), Median(whole));
    }
}

}  // namespace

int main(int argc, char** argv) {
    AnswerHelp(argc, argv, kUsage);
    int rows = 1000000, runs = 11;
    std::string postgres;
    bool keep = false, postgresOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--rows" || arg == "--runs") && i + 1 < argc) {
            (arg == "--rows" ? rows : runs) = std::max(2, std::atoi(argv[++i]));
        } else if (arg == "--keep" || arg == "--postgresql-only") {
            (arg == "--keep" ? keep : postgresOnly) = true;
        } else if (arg.rfind("postgres", 0) == 0 && postgres.empty()) {
            postgres = arg;
        } else {
            std::fprintf(stderr, "usage: %s\n", kUsage);
            return 2;
        }
    }
    const fs::path dir =
        fs::temp_directory_path() / ("dashboard-benchmark-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<std::pair<std::string, std::string>> stores;
    if (!postgresOnly) {
        stores.emplace_back("SQLite", "sqlite:" + (dir / "store.db").string());
    } else if (postgres.empty()) {
        std::fprintf(stderr, "dashboard-benchmark: --postgresql-only without a server's URL\n");
        return 2;
    }
    // On the server: a database of this run's own, dropped at the end.
    const std::string database = "dashboard_benchmark_" + std::to_string(::getpid());
    std::unique_ptr<store::PostgresConnection> server;
    if (!postgres.empty()) {
        server =
            std::make_unique<store::PostgresConnection>(store::ParseStoreUrl(postgres)->target);
        if (const auto made = server->Run("CREATE DATABASE " + database, {}); !made) {
            Fail("cannot make a database on the server: " + made.reason());
        }
        postgres = postgres.substr(0, postgres.rfind('/') + 1) + database;
        stores.emplace_back("PostgreSQL", postgres);
    }
    for (const auto& [name, url] : stores) {
        const auto start = Clock::now();
        Fill(url, url == postgres, rows);
        std::printf("\n(%s filled in %.0f s)\n", name.c_str(), Seconds(start));
        Measure(name, url, dir, rows, runs);
    }
    if (keep) {
        for (const auto& [name, url] : stores) {
            std::printf("%s store kept: %s\n", name.c_str(), url.c_str());
        }
        return 0;
    }
    fs::remove_all(dir);
    if (server) {
        if (const auto dropped = server->Run("DROP DATABASE " + database, {}); !dropped) {
            std::fprintf(stderr, "dashboard-benchmark: %s was left: %s\n", database.c_str(),
                         dropped.reason().c_str());
        }
    }
    return 0;
}
