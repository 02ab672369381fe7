// The record store's costs, run by hand (scripts/store-benchmark.sh gives it a PostgreSQL server
// of its own, fsync on, on 127.0.0.1):
//   - a job's rows (begun, then completed with its files and identities): the median per job on
//     SQLite (WAL) and on PostgreSQL, beside the floor, the JSON-lines record's one fsync'd line;
//   - history --serial in a store of 1,000,000 jobs, as a query and as the whole command;
//   - 8 station programs of 500 jobs each at once against one PostgreSQL: every row there once.
//   store-benchmark [--jobs N] [--rows N] POSTGRESQL-URL
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "platform/TextUtil.h"
#include "session/JobRecord.h"
#include "store/StoreLocation.h"
#include "store/postgres/PostgresConnection.h"
#include "store/sqlite/SqliteConnection.h"
#include "tests/support/Process.h"
#include "tools/benchmark/BenchmarkCommon.h"
#include "tools/benchmark/SqlFill.h"

namespace {

using namespace veldmark;
using namespace veldmark::benchmark;
namespace fs = std::filesystem;

// The row as it stands when a job begins; Ended adds the closing fields later. The serial is kept
// both as text and as the lower-case hex of its characters, and the two have to agree: serial 7
// gives "VB000007" and "5642303030303037".
store::JobRow Job(const std::string& id, const std::string& station, int serial) {
    char text[16];
    std::snprintf(text, sizeof text, "VB%06d", serial);  // apart from the filled VM serials
    const std::string hex = platform::LowerHex(text, std::strlen(text));
    store::JobRow row;
    row.jobId = id;
    row.station = station;
    row.host = "bench";
    row.program = "store-benchmark";
    row.version = "0";
    row.process = {1, "benchmark"};
    row.board = 1;
    row.kind = "image";
    row.options =
        R"({"chip_erase":false,"system_data":true,"verify":false,"skip_unchanged":false})";
    row.startedAt = store::NowUtc();
    row.identityAtStart = store::IdentitySeen{hex, text, true, "02:56:4d:00:00:01", true};
    return row;
}

// Takes its row by value, so the caller's begun row stays as it was and the job id carries over
// unchanged. The end identity is a copy of the start one, which gives a job two identities to
// write, and the loop adds its three files.
store::JobRow Ended(store::JobRow row) {
    row.endedAt = store::NowUtc();
    row.seconds = 1.5;
    row.result = "ok";
    row.status = "完了...";
    row.messages = "[]";
    row.identityAtEnd = row.identityAtStart;
    for (const char* role : {"spi-boot", "spi-boot2", "image"}) {
        // The first letter tells the roles apart: "image" gets 2, and both "spi-" roles get 0.
        row.files.push_back({role, role[0] == 'i' ? 2 : 0, std::string("/images/") + role,
                             "0x00200000", 4194304, std::string(64, 'e')});
    }
    return row;
}

// A job's two writes, each on the disk: the median in milliseconds.
double PerJob(store::RecordStore& db, int jobs, const std::string& station) {
    std::vector<double> times;
    for (int i = 0; i < jobs; ++i) {
        // Ids come from the station and the index alone ("sqlite-0", "sqlite-1"), so callers that
        // share a store need different station names. The row is built before the clock starts and
        // is not part of the time.
        const store::JobRow row = Job(station + "-" + std::to_string(i), station, i);
        const auto start = Clock::now();
        // The || keeps the order: the closing row is made and written only after BeginJob has
        // succeeded, so its end time is taken after the begin was stored. Building that row falls
        // inside the measured time.
        if (!db.BeginJob(row) || !db.EndJob(Ended(row))) {
            std::fprintf(stderr, "store-benchmark: a job's row could not be written\n");
            // Ends the whole process, not only this measurement. In a station program this exit
            // code is what the parent's Wait sees.
            std::exit(1);
        }
        times.push_back(Seconds(start) * 1000);
    }
    // There is at least one time to take the median of, since main raises the job count to 1 or
    // more.
    return Median(times);
}

// The floor: one fsync'd JSON line a job, as the JSON-lines record writes it.
double RecordLinePerJob(const fs::path& file, int jobs) {
    const std::string line(900, 'x');  // a job record line's usual length
    std::vector<double> times;
    for (int i = 0; i < jobs; ++i) {
        const auto start = Clock::now();
        if (!AppendJobRecord(platform::Utf8FromPath(file), line, false)) {
            std::fprintf(stderr, "store-benchmark: the record line could not be written\n");
            std::exit(1);
        }
        times.push_back(Seconds(start) * 1000);
    }
    return Median(times);
}

// rows jobs, each with its identity at its start, made by the engine itself in one statement.
void Fill(const std::string& url, bool postgres, int rows) {
    // The result is used unchecked: main has already parsed the PostgreSQL URL and builds the
    // SQLite one itself.
    const auto location = store::ParseStoreUrl(url);
    // The store is opened through its own class first, because the statements below create no
    // tables and need jobs and job_identities to be there.
    auto db = store::MakeStore(*location);
    if (!db->Open()) {
        std::fprintf(stderr, "store-benchmark: cannot open %s\n", url.c_str());
        std::exit(1);
    }
    // Serial VM000000 onwards; the hex and key as the store writes them.
    const SqlFill sql{postgres};
    // Both INSERTs select from this same series, so number n gives the job and its identity the
    // same id. For n = 42 they are 'fill-42' and serial 'VM000042', the form main builds when it
    // looks one up.
    const std::string series = sql.Series(rows);
    const std::string serial = "'VM' || " + sql.Padded("n", 6);
    const std::string hex = sql.Hex(serial);
    const std::string key = sql.Bytes(serial);
    // Used for station, host and status, which the INSERT writes as bytes. With the station
    // 'fill', these rows stay out of the per-station count at the end of main.
    const std::string blob = sql.Bytes("'fill'");
    std::unique_ptr<store::SqlConnection> connection;
    if (postgres) {
        connection = std::make_unique<store::PostgresConnection>(location->target);
    } else {
        connection = std::make_unique<store::SqliteConnection>(location->target, false);
    }
    // The jobs go in before the identities that name them. Each job gets a single 'start'
    // identity, so a filled serial belongs to exactly one job.
    const std::vector<std::string> statements = {
        "INSERT INTO jobs (job_id, station, host, program, version, process_id, process_start, "
        "board, kind, options, started_at, stored_at, ended_at, seconds, result, status, "
        "messages) SELECT 'fill-' || n, " +
            blob + ", " + blob +
            ", 'fill', '0', 0, '', 1, 'image', '{}', '2026-01-01T00:00:00.000Z', "
            "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:01.000Z', 1.0, 'ok', " +
            blob + ", '[]' FROM (" + series + ") AS numbers",
        "INSERT INTO job_identities (job_id, moment, serial_hex, serial_text, serial_key, "
        "serial_valid, mac, mac_valid) SELECT 'fill-' || n, 'start', " +
            hex + ", " + serial + ", " + key + ", 1, '02:56:4d:00:00:01', 1 FROM (" + series +
            ") AS numbers",
    };
    // As a line's store is after its own maintenance: its statistics gathered, its checkpoint
    // done.
    std::vector<std::string> all = statements;
    // Without fresh statistics after so large an insert, the planner could pick a poor plan and
    // the lookup times would show that instead.
    all.push_back("ANALYZE");
    if (postgres) {
        // Writes the fill's changed pages out now, so that this work doesn't land in the timed
        // queries.
        all.push_back("CHECKPOINT");
    }
    for (const std::string& statement : all) {
        if (const auto done = connection->Run(statement, {}); !done) {
            std::fprintf(stderr, "store-benchmark: filling: %s\n", done.reason().c_str());
            std::exit(1);
        }
    }
}

}  // namespace

constexpr const char* kUsage =
    "usage: store-benchmark [--jobs N] [--rows N] POSTGRESQL-URL\n"
    "A job's rows on SQLite and on the PostgreSQL server named, beside one fsync'd JSON-lines\n"
    "record line; history --serial in a store of --rows jobs; 8 station programs at once.\n";

int main(int argc, char** argv) {
    int jobs = 200;
    int rows = 1000000;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // An option that comes last, with no value after it, falls through to rest and ends in a
        // usage or URL error. A value that is not a number reads as 0 and becomes 1.
        if ((arg == "--jobs" || arg == "--rows") && i + 1 < argc) {
            (arg == "--jobs" ? jobs : rows) = std::max(1, std::atoi(argv[++i]));
        } else {
            rest.push_back(arg);
        }
    }
    // A station program of the line run: 500 jobs against the server, then its exit.
    if (rest.size() == 3 && rest[0] == "--station") {
        auto db = store::MakeStore(*store::ParseStoreUrl(rest[2]));
        PerJob(*db, jobs, rest[1]);
        return 0;
    }
    if (rest.size() != 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Covers two cases with one exit: a URL that doesn't parse prints its own reason, and one that
    // parses but names another engine is asked for PostgreSQL. Usage errors give 2, failed runs 1.
    if (const auto location = store::ParseStoreUrl(rest[0]);
        !location || location->engine != store::StoreLocation::Engine::Postgres) {
        std::fprintf(stderr, "store-benchmark: %s\n%s",
                     location ? "give a PostgreSQL URL" : location.reason().c_str(), kUsage);
        return 2;
    }
    const std::string postgres = rest[0];
    // The process id keeps two runs at the same time out of each other's folder.
    const fs::path dir =
        fs::temp_directory_path() / ("store-benchmark-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string sqlite = "sqlite:" + (dir / "store.db").string();

    std::printf("A job's rows (begun, then completed: 3 files, 2 identities), median of %d:\n",
                jobs);
    const double floor = RecordLinePerJob(dir / "jobs.jsonl", jobs);
    auto local = store::MakeStore(*store::ParseStoreUrl(sqlite));
    const double onSqlite = PerJob(*local, jobs, "sqlite");
    // Kept until the end, where it reads back what the station programs wrote.
    auto line = store::MakeStore(*store::ParseStoreUrl(postgres));
    const double onPostgres = PerJob(*line, jobs, "postgres");
    std::printf("| what | ms per job |\n|---|---|\n");
    std::printf("| floor: one fsync'd JSON-lines record line | %.2f |\n", floor);
    std::printf("| SQLite (WAL, synchronous=FULL) | %.2f |\n", onSqlite);
    std::printf("| PostgreSQL on 127.0.0.1 (fsync on) | %.2f |\n\n", onPostgres);

    std::printf("history --serial in a store of %d jobs, median of 11:\n", rows);
    std::printf("| engine | query | whole command |\n|---|---|---|\n");
    // The command has to lie in the same folder as this program, whatever the working directory.
    const std::string cli =
        (fs::canonical("/proc/self/exe").parent_path() / "veldmark-cli").string();
    for (const auto& [name, url] :
         {std::pair{"SQLite", sqlite}, std::pair{"PostgreSQL", postgres}}) {
        // The jobs timed above are still in both stores. Their serials begin with VB, so the VM
        // lookups below don't meet them.
        Fill(url, url == postgres, rows);
        auto db = store::MakeStore(*store::ParseStoreUrl(url));
        std::vector<double> query, command;
        for (int i = 0; i < 11; ++i) {
            char serial[16];
            // Steps through the store instead of asking for neighbours: with 1,000,000 rows the
            // serials run VM000000, VM090001 and on to VM900010. The remainder keeps them within
            // the filled range when --rows is small.
            std::snprintf(serial, sizeof serial, "VM%06d", (i * 90001) % rows);
            store::HistoryQuery wanted;
            wanted.serial = serial;
            auto start = Clock::now();
            const auto found = db->Find(wanted);
            query.push_back(Seconds(start) * 1000);
            // A time counts only for a right answer, which is exactly one job. The check comes
            // after the clock has been read.
            if (!found || found->size() != 1) {
                std::fprintf(stderr, "store-benchmark: %s found %zu jobs\n", serial,
                             found ? found->size() : 0);
                return 1;
            }
            // The clock starts again, so this time holds the command's whole life: process start,
            // opening the store, the query and the exit.
            start = Clock::now();
            test::RunningProcess history(
                {{cli, "--store", url, "--station", "bench", "history", "--serial", serial},
                 {},
                 "/dev/null",
                 "/dev/null",
                 "/dev/null"});
            if (history.Wait() != 0) {
                std::fprintf(stderr, "store-benchmark: history failed\n");
                return 1;
            }
            command.push_back(Seconds(start) * 1000);
        }
        std::printf("| %s | %.2f ms | %.2f ms |\n", name, Median(query), Median(command));
    }

    std::printf("\n8 station programs x 500 jobs at once against one PostgreSQL:\n");
    const auto start = Clock::now();
    {
        std::vector<std::unique_ptr<test::RunningProcess>> stations;
        for (int s = 0; s < 8; ++s) {
            // This same program in its --station form. The 500 is fixed here and doesn't follow
            // the user's --jobs; with 8 stations it makes the 4000 used in the last table.
            stations.push_back(std::make_unique<test::RunningProcess>(
                test::ProcessRun{{fs::canonical("/proc/self/exe").string(), "--jobs", "500",
                                  "--station", "line-" + std::to_string(s), postgres},
                                 {},
                                 "/dev/null",
                                 "/dev/null",
                                 "/dev/null"}));
        }
        // Waiting begins only once all eight are running; a Wait in the loop above would run them
        // one after another.
        for (auto& station : stations) {
            if (station->Wait() != 0) {
                std::fprintf(stderr, "store-benchmark: a station failed\n");
                return 1;
            }
        }
    }
    const double took = Seconds(start);
    std::set<std::string> ids;
    std::size_t rowsThere = 0;
    for (int s = 0; s < 8; ++s) {
        store::HistoryQuery station;
        station.station = "line-" + std::to_string(s);
        // The counts below need all of a station's rows, since any left out of the answer would
        // show as lost.
        station.limit = 0;
        const auto found = line->Find(station);
        if (!found) {
            std::fprintf(stderr, "store-benchmark: %s\n", found.reason().c_str());
            return 1;
        }
        for (const auto& job : *found) {
            ids.insert(job.jobId);
            ++rowsThere;
        }
    }
    std::printf("| rows | distinct jobs | lost | doubled | seconds |\n|---|---|---|---|---|\n");
    // With 4000 rows but 3998 distinct ids, this prints 2 lost and 2 doubled. The min stops the
    // unsigned subtraction from wrapping if there are more than 4000 ids; the other can't wrap, as
    // each id inserted also counted a row.
    std::printf("| %zu | %zu | %zu | %zu | %.1f |\n", rowsThere, ids.size(),
                4000 - std::min<std::size_t>(4000, ids.size()), rowsThere - ids.size(), took);
    // Takes away the SQLite store and the JSON-lines file. The rows written to PostgreSQL stay
    // there.
    fs::remove_all(dir);
    return 0;
}
