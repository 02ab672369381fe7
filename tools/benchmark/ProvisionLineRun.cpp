// The line run of provisioning, by hand (scripts/provision-line-run.sh gives it a PostgreSQL
// server of its own): station programs give blank boards their identities from one pool at
// once, while 5 % of the identity writes' device calls fail (the bench's per-board faults) and
// a station program is killed (SIGKILL) now and then; a station goes on with its boards without
// an identity, and at the end the failed boards are run again, faults gone. Then every board's
// SPI record is read back and compared with the ledger.
//   provision-line-run [--stations N] [--boards N] [--kills N] [--wine WINDOWS-BUILD] [--logins]
//                      [--carried-beyond] STORE-URL
// --wine runs the stations' programs as the Windows build's veldmark-cli.exe under Wine.
// --carried-beyond: the pool's identities that boards arrive with lie beyond what the line issues,
// for a run too small or too slow for every station to read its boards before the pool gets to
// theirs (the stations issue the pool in turn, and a station killed before it read a board
// starts again later).
// --logins (a PostgreSQL store, its URL the owner's): store setup first, then each station runs
// as a login of its own with the veldmark_station role, and the pool is added by an engineer's
// login; the logins are dropped at the end.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "store/StoreLocation.h"
#include "store/postgres/PostgresConnection.h"
#include "tests/support/Process.h"
#include "tests/support/StoreUrls.h"
#include "tools/benchmark/BenchmarkCommon.h"

namespace {

using namespace veldmark;
using namespace veldmark::benchmark;
namespace fs = std::filesystem;

struct Run {
    int stations = 4;
    int boards = 250;  // per station
    int kills = 6;
    std::string wine;  // the Windows build folder, when the stations run under Wine
    bool logins = false;
    bool carriedBeyond = false;
    std::string store;
};

// A path as the programs take it: Wine's Z: drive for a Windows program.
std::string Shown(const Run& run, const fs::path& path) {
    if (run.wine.empty()) {
        return path.string();
    }
    std::string windows = "Z:" + path.string();
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
}

std::vector<std::string> Program(const Run& run, const fs::path& binaries, const char* name) {
    if (run.wine.empty()) {
        return {(binaries / name).string()};
    }
    return {"wine", (fs::path(run.wine) / "bin" / (std::string(name) + ".exe")).string()};
}

// The board's identity record: its serial number's 8 bytes and its MAC, read from spi.bin.
std::pair<std::string, std::string> Identity(const fs::path& board) {
    std::ifstream spi(board / "spi.bin", std::ios::binary);
    spi.seekg(0xFC00);
    char record[38] = {};
    spi.read(record, sizeof record);
    char mac[20];
    std::snprintf(mac, sizeof mac, "%02x:%02x:%02x:%02x:%02x:%02x",
                  static_cast<unsigned char>(record[32]), static_cast<unsigned char>(record[33]),
                  static_cast<unsigned char>(record[34]), static_cast<unsigned char>(record[35]),
                  static_cast<unsigned char>(record[36]), static_cast<unsigned char>(record[37]));
    return {std::string(record, 8), mac};
}

bool Blank(const std::pair<std::string, std::string>& identity) {
    return identity.first == std::string(8, '\xff') || identity.second == "ff:ff:ff:ff:ff:ff";
}

}  // namespace

int main(int argc, char** argv) {
    veldmark::benchmark::AnswerHelp(
        argc, argv,
        "provision-line-run [--stations N] [--boards N] [--kills N] [--wine WINDOWS-BUILD] "
        "[--logins] [--carried-beyond] STORE-URL");
    Run run;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--stations" || arg == "--boards" || arg == "--kills") && i + 1 < argc) {
            (arg == "--stations" ? run.stations
             : arg == "--boards" ? run.boards
                                 : run.kills) = std::max(0, std::atoi(argv[++i]));
        } else if (arg == "--wine" && i + 1 < argc) {
            run.wine = fs::absolute(argv[++i]).string();
        } else if (arg == "--logins") {
            run.logins = true;
        } else if (arg == "--carried-beyond") {
            run.carriedBeyond = true;
        } else {
            run.store = arg;
        }
    }
    if (run.store.empty() || run.stations < 1 || run.boards < 1 ||
        (run.logins && !run.store.starts_with("postgres"))) {
        std::fprintf(stderr,
                     "usage: provision-line-run [--stations N] [--boards N] [--kills N] [--wine "
                     "WINDOWS-BUILD] [--logins] [--carried-beyond] STORE-URL (--logins: a "
                     "PostgreSQL store's, its owner's)\n");
        return 2;
    }
    const fs::path binaries = fs::canonical("/proc/self/exe").parent_path();
    const fs::path dir = fs::temp_directory_path() / ("line-run-" + std::to_string(::getpid()));
    const fs::path bench = dir / "bench";
    fs::create_directories(bench);
    const int total = run.stations * run.boards;
    std::mt19937 random(20261216);

    // Boards of the bench made by tq5bench create (SPI images only: provisioning never asks the
    // NOR flash).
    const auto create = [&](std::vector<std::string> which) {
        std::vector<std::string> command = {(binaries / "tq5bench").string(), "create", "--bench",
                                            bench.string(), "--spi-only"};
        command.insert(command.end(), which.begin(), which.end());
        if (test::RunningProcess({command, {}, "/dev/null", "/dev/null", "/dev/null"}).Wait() !=
            0) {
            std::fprintf(stderr, "provision-line-run: tq5bench create failed\n");
            return false;
        }
        return true;
    };
    // A tenth of the boards arrive carrying an identity (an earlier batch, rework), made first
    // (the blank boards made next leave them as they are): the pool's own
    // pair, its serial number with a MAC of no pool, its MAC with a serial number of no pool, or
    // an identity of no pool at all; those of the pool's ranges from the upper three quarters of
    // what the line issues, which every station has read before the pool gets there.
    std::vector<int> order;
    for (int k = total / 4 + 1; k <= total; ++k) {
        order.push_back(run.carriedBeyond ? k + total : k);
    }
    std::shuffle(order.begin(), order.end(), random);
    int carried = 0, outside = 0;
    std::set<int> arrivedWithIdentity;
    for (int board = 3; board <= total; board += 10, ++carried) {
        arrivedWithIdentity.insert(board);
        const int k = order[static_cast<std::size_t>(carried) % order.size()];
        char poolSerial[16], otherSerial[16], poolMac[20], otherMac[20];
        std::snprintf(poolSerial, sizeof poolSerial, "VL%06d", k);
        std::snprintf(otherSerial, sizeof otherSerial, "XB%06d", board);
        std::snprintf(poolMac, sizeof poolMac, "02:4c:00:%02x:%02x:%02x", (k - 1) >> 16 & 0xFF,
                      (k - 1) >> 8 & 0xFF, (k - 1) & 0xFF);
        std::snprintf(otherMac, sizeof otherMac, "02:4d:00:%02x:%02x:%02x", board >> 16 & 0xFF,
                      board >> 8 & 0xFF, board & 0xFF);
        const int kind = carried % 4;
        outside += kind == 3 ? 1 : 0;
        if (!create({"--numbers", std::to_string(board), "--serial",
                     kind == 0 || kind == 1 ? poolSerial : otherSerial, "--mac",
                     kind == 0 || kind == 2 ? poolMac : otherMac})) {
            return 1;
        }
    }
    // The others, new from assembly.
    for (int first = 1; first <= total; first += 256) {
        const int count = std::min(256, total - first + 1);
        if (!create(
                {"--first", std::to_string(first), "--boards", std::to_string(count), "--blank"})) {
            return 1;
        }
    }
    // 5 % of the identity write's calls fail: a board's own faults file names them by their
    // number among the board's calls (the capture's SPI open, read and close come first).
    const std::pair<const char*, int> writeCalls[] = {{"SPIFLASH_open", 2},
                                                      {"SPIFLASH_read_data", 2},
                                                      {"SPIFLASH_page_program", 1},
                                                      {"SPIFLASH_read_data", 3},
                                                      {"SPIFLASH_close", 2}};
    std::bernoulli_distribution fails(0.05);
    int faults = 0;
    for (int board = 1; board <= total; ++board) {
        std::string lines;
        for (const auto& [operation, number] : writeCalls) {
            if (fails(random)) {
                lines += std::string(operation) + " " + std::to_string(number) + "\n";
                ++faults;
            }
        }
        if (!lines.empty()) {
            std::ofstream(bench / std::to_string(board) / "faults") << lines;
        }
    }
    const std::vector<std::pair<std::string, std::optional<std::string>>> environment = {
        {"TQ5LINK_BENCH", Shown(run, bench)},
        {"VELDMARK_REGISTRY", (dir / "registry.reg").string()},
        {"XDG_STATE_HOME", (dir / "state").string()},
        {"LOCALAPPDATA", Shown(run, dir / "state")},
        {"VELDMARK_SIMULATOR_DIR",
         run.wine.empty() ? std::nullopt
                          : std::optional(Shown(run, fs::path(run.wine) / "simulator"))},
    };
    // The SDK made by the stations' own bench tool: under Wine, the Windows one enters it in
    // the prefix's registry, where the Windows program looks for it.
    std::vector<std::string> makeSdk = Program(run, binaries, "tq5bench");
    for (const std::string& word :
         {std::string("sdk"), std::string("--sdk"), Shown(run, dir / "sdk")}) {
        makeSdk.push_back(word);
    }
    if (run.wine.empty()) {
        makeSdk.push_back("--registry");
        makeSdk.push_back((dir / "registry.reg").string());
    }
    test::RunningProcess sdk({makeSdk, environment, "/dev/null", "/dev/null", "/dev/null"});
    if (sdk.Wait() != 0) {
        std::fprintf(stderr, "provision-line-run: tq5bench sdk failed\n");
        return 1;
    }
    // Each station's login, and the engineer's that adds the pool: this run's own.
    const std::string prefix = "line_run_" + std::to_string(::getpid());
    const auto login = [&](int s) { return prefix + "_station_" + std::to_string(s); };
    const auto storeOf = [&](int s) {
        return run.logins ? test::AsUser(run.store, login(s)) : run.store;
    };
    const auto cli = [&](const std::vector<std::string>& words) {
        auto command = Program(run, binaries, "veldmark-cli");
        command.insert(command.end(), words.begin(), words.end());
        return test::RunningProcess({command, environment, "/dev/null", "/dev/null", "/dev/null"})
                   .Wait() == 0;
    };
    if (run.logins) {
        bool made = cli({"--store", run.store, "store", "setup", "--user", prefix + "_engineer",
                         "--role", "engineer"});
        for (int s = 0; s < run.stations && made; ++s) {
            made = cli(
                {"--store", run.store, "store", "setup", "--user", login(s), "--role", "station"});
        }
        if (!made) {
            std::fprintf(stderr, "provision-line-run: store setup failed\n");
            return 1;
        }
    }
    const auto station = [&](int s, const std::vector<int>& boards) {
        std::string list;
        for (const int board : boards) {
            list += (list.empty() ? "" : ",") + std::to_string(board);
        }
        auto command = Program(run, binaries, "veldmark-cli");
        for (const std::string& word :
             {std::string("-q"), std::string("--store"), storeOf(s), std::string("--station"),
              "line-" + std::to_string(s), std::string("provision"), std::string("--board"), list,
              std::string("--pool"), std::string("line")}) {
            command.push_back(word);
        }
        return std::make_unique<test::RunningProcess>(
            test::ProcessRun{command, environment, "/dev/null",
                             (dir / ("station-" + std::to_string(s) + ".out")).string(),
                             (dir / ("station-" + std::to_string(s) + ".err")).string()});
    };
    // A station's boards still to do: those without an identity, and those that arrived with
    // one (read again: a station killed before it read them has not told the ledger of them).
    const auto withoutIdentity = [&](int s) {
        std::vector<int> boards;
        for (int board = s * run.boards + 1; board <= (s + 1) * run.boards; ++board) {
            if (arrivedWithIdentity.contains(board) ||
                Blank(Identity(bench / std::to_string(board)))) {
                boards.push_back(board);
            }
        }
        return boards;
    };
    if (!cli({"--store", run.logins ? test::AsUser(run.store, prefix + "_engineer") : run.store,
              "pool", "add", "line", "--serial-format", "VL{:06}", "--first", "1", "--last",
              "999999", "--mac-first", "02:4c:00:00:00:00", "--mac-last", "02:4c:00:0f:ff:ff"})) {
        std::fprintf(stderr, "provision-line-run: pool add failed\n");
        return 1;
    }

    // The line: every station at once; now and then one is killed and starts again with its
    // boards that have no identity yet (its next start voids what the killed one had reserved).
    const auto start = Clock::now();
    std::vector<std::unique_ptr<test::RunningProcess>> running(run.stations);
    std::vector<bool> done(run.stations, false);
    for (int s = 0; s < run.stations; ++s) {
        running[s] = station(s, withoutIdentity(s));
    }
    int killed = 0;
    std::uniform_int_distribution<int> pause(50, 400);
    std::uniform_int_distribution<int> whom(0, run.stations - 1);
    while (killed < run.kills) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        const int s = whom(random);
        running[s]->Kill();
        running[s]->Wait();
        ++killed;
        const auto left = withoutIdentity(s);
        if (!left.empty()) {
            running[s] = station(s, left);
        }
    }
    for (auto& process : running) {
        process->Wait();
    }
    const double lineSeconds = Seconds(start);
    // The failed boards again, their faults gone: every board of each station, as a failed
    // board may carry its identity unproven (its read-back failed), which this contact
    // reconciles; the others are kept.
    int blankBefore = 0;
    for (int board = 1; board <= total; ++board) {
        fs::remove(bench / std::to_string(board) / "faults");
        blankBefore += Blank(Identity(bench / std::to_string(board))) ? 1 : 0;
    }
    for (int s = 0; s < run.stations; ++s) {
        std::vector<int> all;
        for (int board = s * run.boards + 1; board <= (s + 1) * run.boards; ++board) {
            all.push_back(board);
        }
        station(s, all)->Wait();
    }

    // Each station's next start voids what its killed programs had reserved.
    for (int s = 0; s < run.stations; ++s) {
        (void)cli({"--store", storeOf(s), "--station", "line-" + std::to_string(s), "history",
                   "--limit", "1"});
    }

    // Every board's record, against the ledger.
    std::set<std::string> serials, macs;
    int duplicates = 0, blank = 0, unledgered = 0;
    auto ledger = store::MakeStore(*store::ParseStoreUrl(run.store));
    for (int board = 1; board <= total; ++board) {
        const auto identity = Identity(bench / std::to_string(board));
        if (Blank(identity)) {
            ++blank;
            continue;
        }
        duplicates += serials.insert(identity.first).second ? 0 : 1;
        duplicates += macs.insert(identity.second).second ? 0 : 1;
        if (identity.first.starts_with("XB") && identity.second.starts_with("02:4d")) {
            continue;  // of no pool: the ledger need not know it
        }
        // The ledger holds this very pair, committed, and nothing else of either.
        const auto entries = ledger->LedgerFor(
            store::Identity{"", 0, identity.first, 0}.serialHex(), identity.second);
        unledgered += entries && entries->size() == 1 &&
                              entries->front().state == store::LedgerState::Committed &&
                              entries->front().mac == identity.second
                          ? 0
                          : 1;
    }
    auto show = Program(run, binaries, "veldmark-cli");
    for (const char* word : {"--json", "--store", run.store.c_str(), "pool", "show", "line"}) {
        show.push_back(word);
    }
    test::RunningProcess shown(
        {show, environment, "/dev/null", (dir / "pool.json").string(), "/dev/null"});
    shown.Wait();
    std::ifstream json(dir / "pool.json");
    std::string line;
    std::getline(json, line);
    const auto number = [&line](const std::string& key) {
        const auto at = line.find("\"" + key + "\":");
        return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + key.size() + 3);
    };
    const int committed = number("committed"), voided = number("voided"),
              reserved = number("reserved");
    std::printf(
        "%s%d station%s x %d boards (%d arriving with an identity, %d of them of no pool), %d "
        "faults injected, %d kills, %.1f s; %d boards without an identity before the re-run\n",
        run.wine.empty() ? (run.logins ? "with station logins: " : "")
                         : (run.logins ? "under Wine, with station logins: " : "under Wine: "),
        run.stations, run.stations == 1 ? "" : "s", run.boards, carried, outside, faults, killed,
        lineSeconds, blankBefore);
    std::printf(
        "| boards | duplicate serials and MACs | without identity | not so in the ledger | "
        "committed | voided | reserved | in the ledger | boards of a pool + voided |\n"
        "|---|---|---|---|---|---|---|---|---|\n");
    std::printf("| %d | %d | %d | %d | %d | %d | %d | %d | %d |\n", total, duplicates, blank,
                unledgered, committed, voided, reserved, committed + voided + reserved,
                total - outside + voided);
    if (run.logins) {
        store::PostgresConnection owner(run.store);
        for (int s = 0; s < run.stations; ++s) {
            (void)owner.Run("DROP ROLE IF EXISTS " + login(s), {});
        }
        (void)owner.Run("DROP ROLE IF EXISTS " + prefix + "_engineer", {});
    }
    const bool sound = duplicates == 0 && blank == 0 && unledgered == 0 &&
                       committed == total - outside && voided <= faults + killed && reserved == 0;
    std::printf("%s\n",
                sound ? "sound: every board one identity, none twice" : "NOT SOUND: see the table");
    if (sound) {
        fs::remove_all(dir);
    } else {
        std::printf("the run's folder is kept: %s\n", dir.c_str());
    }
    return sound ? 0 : 1;
}
