// station-benchmark: "veldmark-cli station" on a temporary bench with a store of its own
// (SQLite), boards put into its heads and taken out by tq5bench attach and detach, as an
// operator would. Each part prints a table:
// - start: a board attached → its job started (the station's "running"), the probe once a
//   second, as the station's default;
// - line: a station of 4 heads runs N boards in a row (default 1,000; no delays), each taken out
//   once it passed and a new blank board put in: the rows in the store, duplicate identities,
//   the station's memory, open files and other processes on the bench after a tenth of the boards
//   and at the end, and processes left once it stopped;
// - round: 4 boards at once against one alone, each attach → passed, the bench paced by the
//   datasheet figures divided by --scale (default 10), the station probing as it does by
//   default (once a second), with the processor time the round took per board;
// - new: a board new from assembly (its NOR flash erased) given a 64 MiB image by the station
//   (which reads before it erases) and by the plain image job "veldmark-cli write", the bench
//   paced by the datasheet figures divided by --new-scale (default 1, as the hardware: about
//   6 minutes);
// - warm: the same 64 MiB image job on a new board, no delays, the station holding the image
//   from its last job, beside flashrom writing it to an erased emulated chip (apt-get install
//   flashrom), alternating, --runs times;
// - streams: 8 heads at the datasheet figures divided by --stream-scale (default 2), new blank
//   boards put in at once while 50 event streams are open (as 50 browsers): each head event's
//   delay from the station's own output line to the last stream that got it, and the station's
//   processor time against the same round with no stream open.
//   station-benchmark [--runs N] [--boards N] [--scale S] [--new-scale S] [--stream-scale S]
//                     [PART...]
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device/sim/BenchFolder.h"
#include "tools/benchmark/BenchmarkCommon.h"
#include "tools/benchmark/LocalHttp.h"
#include "tools/benchmark/TimedProgram.h"

namespace {

namespace fs = std::filesystem;
using veldmark::benchmark::Clock;
using veldmark::benchmark::CommandBench;
using veldmark::benchmark::Median;
using veldmark::benchmark::PacedConfig;
using veldmark::benchmark::RunTimed;
using veldmark::benchmark::Seconds;
using veldmark::benchmark::Timed;

constexpr const char* kUsage =
    "station-benchmark [--runs N] [--boards N] [--scale S] [--new-scale S] [--stream-scale S] "
    "[start|line|round|new|warm|streams ...]";

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "station-benchmark: %s\n", why.c_str());
    std::exit(1);
}

// A head's event as the station wrote it (--json), with the time this program read it.
struct HeadEvent {
    int board = 0;
    std::string state;
    nlohmann::json json;
    Clock::time_point seen;
};

// A station running in the background; its head events read from its output as it writes them.
class RunningStation {
  public:
    RunningStation(const CommandBench& made, const std::string& store, const std::string& recipe,
                   const std::string& heads, const std::string& probeEvery, const fs::path& out)
        : out_(out),
          name_(out.stem().string()),
          process_(
              {{made.cli, "--json", "--store", store, "--station", name_, "station", "--recipe",
                recipe, "--heads", heads, "--probe-every", probeEvery, "--http", "off"},
               {},
               "/dev/null",
               out.string(),
               (out.string() + ".err")}) {
        if (!process_.started()) {
            Fail("the station did not start: " + process_.startError());
        }
    }

    long long id() const { return process_.id(); }
    // Its name in the store: each station of the benchmark has its own.
    const std::string& name() const { return name_; }

    // Waits (at most timeout) for the board's next event of that state after the ones already
    // taken: it is taken, with every event before it.
    HeadEvent Next(int board, const std::string& state, double timeout = 600) {
        const auto start = Clock::now();
        while (true) {
            Read();
            auto& taken = taken_[board];
            for (; taken < events_.size(); ++taken) {
                if (events_[taken].board == board && events_[taken].state == state) {
                    return events_[taken++];
                }
            }
            if (Seconds(start) > timeout) {
                Fail("board " + std::to_string(board) + " never became " + state + " (see " +
                     out_.string() + ")");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // The board's latest event so far, and its state.
    std::string Latest(int board) {
        Read();
        for (auto event = events_.rbegin(); event != events_.rend(); ++event) {
            if (event->board == board) {
                return event->state;
            }
        }
        return "";
    }

    // Asks it to stop (SIGTERM) and waits for it: its exit status.
    int Stop() {
        process_.RequestStop(veldmark::platform::StopSignal::Terminate);
        return process_.Wait();
    }

  private:
    void Read() {
        std::ifstream in(out_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(offset_));
        std::string line;
        while (std::getline(in, line) && !in.eof()) {
            offset_ += line.size() + 1;
            const auto json = nlohmann::json::parse(line, nullptr, false);
            if (json.is_object() && json.value("type", "") == "head") {
                events_.push_back({json["board"].get<int>(), json["state"].get<std::string>(), json,
                                   Clock::now()});
            }
        }
    }

    fs::path out_;
    std::string name_;
    veldmark::test::RunningProcess process_;
    std::size_t offset_ = 0;
    std::vector<HeadEvent> events_;
    std::map<int, std::size_t> taken_;
};

// What /proc tells of a process: its resident memory, its open files, the processes on the bench.
long ResidentKiB(long long pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

// The processor time a process used, and that of its children it has waited for, in seconds.
struct CpuTime {
    double own = 0;
    double children = 0;
};

// The fields of /proc/PID/stat from its third (the state) on; none once it has gone.
std::vector<std::string> StatOf(long long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command's name (field 2) may hold spaces: the fields are counted after its ")".
    const auto close = text.rfind(')');
    if (close == std::string::npos) {
        return {};
    }
    std::istringstream fields(text.substr(close + 2));
    std::vector<std::string> field{std::istream_iterator<std::string>(fields), {}};
    return field.size() < 15 ? std::vector<std::string>{} : field;
}

// A process's own processor time, and its children's: those it has waited for and those still
// running (a station's workers are kept for the next board, and waited for only at its end).
CpuTime CpuOf(long long pid) {
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    // utime, stime, cutime and cstime are fields 14-17, here 11-14 counted from field 3; the
    // parent's id is field 4, here 1.
    const auto seconds = [tick](const std::vector<std::string>& field, std::size_t at) {
        return (std::stod(field[at]) + std::stod(field[at + 1])) / tick;
    };
    const auto own = StatOf(pid);
    if (own.empty()) {
        return {};
    }
    CpuTime time{seconds(own, 11), seconds(own, 13)};
    const std::string parent = std::to_string(pid);
    std::error_code error;
    for (auto it = fs::directory_iterator("/proc", error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const auto child = StatOf(std::stoll(name));
        if (!child.empty() && child[1] == parent) {
            time.children += seconds(child, 11) + seconds(child, 13);
        }
    }
    return time;
}

int OpenFiles(long long pid) {
    std::error_code error;
    int count = 0;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
         !error && it != fs::directory_iterator(); it.increment(error)) {
        ++count;
    }
    return count;
}

// The processes other than except that run on this bench (their environment names it), with
// their command lines: a station's probes and workers, and any it left behind, orphans included.
std::vector<std::string> ProcessesOfBench(const fs::path& bench, long long except) {
    const std::string mark = "TQ5LINK_BENCH=" + bench.string();
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos ||
            std::atoll(name.c_str()) == except || std::atoll(name.c_str()) == ::getpid()) {
            continue;
        }
        std::ifstream environ(entry.path() / "environ", std::ios::binary);
        bool ours = false;
        for (std::string variable; std::getline(environ, variable, '\0');) {
            ours = ours || variable == mark;
        }
        if (ours) {
            std::ifstream cmdline(entry.path() / "cmdline");
            std::string command;
            std::getline(cmdline, command);
            std::replace(command.begin(), command.end(), '\0', ' ');
            found.push_back(name + " " + command);
        }
    }
    return found;
}

class StationBenchmark {
  public:
    StationBenchmark() : made_(veldmark::benchmark::MakeCommandBench("veldmark-station")) {
        store_ = "sqlite:" + (made_.dir / "store.db").string();
        Cli({"pool", "add", "line", "--serial-format", "VS{:06}", "--first", "1", "--last",
             "999999", "--mac-first", "02:56:53:00:00:00", "--mac-last", "02:56:53:0f:ff:ff"});
        // A kernel of 3 MiB for the line's recipe, the whole NOR flash for the 64 MiB one.
        const fs::path images = made_.dir / "images";
        fs::create_directories(images);
        {
            std::ofstream out(images / "uImage", std::ios::binary);
            for (std::size_t i = 0; i < (std::size_t{3} << 20); ++i) {
                out.put(static_cast<char>(i * 29 + i / 4093));
            }
        }
        veldmark::benchmark::WriteImage(images / "whole.bin");
        Recipe("line",
               "uimage = \"images/uImage\"\nsystem-data = true\nverify = true\n"
               "provision = \"line\"\n");
        Recipe("whole", "u-boot = \"images/whole.bin\"\nsystem-data = true\nyes = true\n");
    }
    ~StationBenchmark() { fs::remove_all(made_.dir); }

    const CommandBench& made() const { return made_; }
    const std::string& store() const { return store_; }

    void Cli(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {made_.cli, "--store", store_});
        if (RunTimed(arguments).exitCode != 0) {
            Fail("veldmark-cli " + arguments[3] + " " + arguments[4] + " failed");
        }
    }

    // A new board: its identity record erased, as from assembly, or one of its own that no
    // earlier board had (a recipe with no pool needs one).
    enum class Board { Blank, Identified };

    void Bench(const std::string& command, int board) {
        Tool({made_.tool, command, std::to_string(board), "--bench", made_.bench.string()});
    }

    void Attach(int board, Board kind = Board::Blank) {
        std::vector<std::string> arguments = {
            made_.tool, "attach", std::to_string(board), "--bench", made_.bench.string(), "--new"};
        if (kind == Board::Blank) {
            arguments.push_back("--blank");
        } else {
            const int n = ++identified_;
            char serial[16], mac[24];
            std::snprintf(serial, sizeof serial, "VW%06d", n);
            std::snprintf(mac, sizeof mac, "02:57:00:%02x:%02x:%02x", n >> 16 & 0xFF, n >> 8 & 0xFF,
                          n & 0xFF);
            arguments.insert(arguments.end(), {"--serial", serial, "--mac", mac});
        }
        Tool(arguments);
    }

    void Tool(const std::vector<std::string>& arguments) {
        if (RunTimed(arguments).exitCode != 0) {
            Fail("tq5bench " + arguments[1] + " " + arguments[2] + " failed");
        }
    }

  public:
    void Pace(int scale) {
        fs::create_directories(made_.bench);
        if (scale == 0) {
            fs::remove(made_.bench / "config");
        } else {
            std::ofstream(made_.bench / "config") << PacedConfig(scale);
        }
    }

    RunningStation Start(const std::string& recipe, const std::string& heads,
                         const std::string& probeEvery) {
        return RunningStation(made_, store_, recipe, heads, probeEvery,
                              made_.dir / ("station-" + std::to_string(++stations_) + ".out"));
    }

  private:
    void Recipe(const std::string& name, const std::string& body) {
        const fs::path file = made_.dir / (name + ".toml");
        std::ofstream(file) << "name = \"" << name << "\"\n" << body;
        Cli({"recipe", "add", file.string()});
    }

    CommandBench made_;
    std::string store_;
    int stations_ = 0;
    int identified_ = 0;
};

// The heads' boards out, and the station told so.
void Empty(StationBenchmark& bench, RunningStation& station, const std::vector<int>& heads) {
    for (const int board : heads) {
        if (fs::exists(bench.made().bench / std::to_string(board) / "spi.bin")) {
            bench.Bench("detach", board);  // a board taken out already stays out
        }
    }
    for (const int board : heads) {
        if (station.Latest(board) != "empty") {
            station.Next(board, "empty");
        }
    }
}

void StartLatency(StationBenchmark& bench, int runs) {
    bench.Pace(0);
    RunningStation station = bench.Start("line", "1", "1");
    station.Next(1, "empty");
    std::vector<double> waits;
    for (int run = 0; run < std::max(runs, 20); ++run) {
        bench.Attach(1);
        const auto attached = Clock::now();
        const HeadEvent running = station.Next(1, "running");
        waits.push_back(std::chrono::duration<double>(running.seen - attached).count());
        station.Next(1, "passed");
        Empty(bench, station, {1});
        // Boards come in at any moment of the probe's second.
        std::this_thread::sleep_for(std::chrono::milliseconds(137 * run % 1000));
    }
    station.Stop();
    std::sort(waits.begin(), waits.end());
    std::printf("\n## A board attached → its job started (probe every 1 s, %zu boards)\n\n",
                waits.size());
    std::printf("| median | fastest | slowest | target |\n|---|---|---|---|\n");
    std::printf("| %.2f s | %.2f s | %.2f s | ≤ 1.5 s median |\n", Median(waits), waits.front(),
                waits.back());
}

void Line(StationBenchmark& bench, int boards) {
    bench.Pace(0);
    const std::vector<int> heads = {1, 2, 3, 4};
    RunningStation station = bench.Start("line", "1-4", "0.2");
    for (const int board : heads) {
        station.Next(board, "empty");
    }
    struct Sample {
        int boards;
        long residentKiB;
        int openFiles;
        std::size_t processes;  // others on the bench: its probe or workers under way
    };
    std::vector<Sample> samples;
    const auto start = Clock::now();
    int attached = 0, passed = 0, failed = 0;
    std::map<int, bool> busy;
    for (const int board : heads) {
        if (attached < boards) {
            bench.Attach(board);
            ++attached;
            busy[board] = true;
        }
    }
    while (passed + failed < boards) {
        for (const int board : heads) {
            if (!busy[board]) {
                continue;
            }
            const std::string state = station.Latest(board);
            if (state != "passed" && state != "failed") {
                continue;
            }
            (state == "passed" ? passed : failed) += 1;
            busy[board] = false;
            if (passed + failed == boards / 10 || passed + failed == boards) {
                samples.push_back({passed + failed, ResidentKiB(station.id()),
                                   OpenFiles(station.id()),
                                   ProcessesOfBench(bench.made().bench, station.id()).size()});
            }
            bench.Bench("detach", board);
            station.Next(board, "empty");
            if (attached < boards) {
                bench.Attach(board);
                ++attached;
                busy[board] = true;
                station.Next(board, "attached");
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double seconds = Seconds(start);
    // Idle again: what it holds once every board is out.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const Sample idle{boards, ResidentKiB(station.id()), OpenFiles(station.id()),
                      ProcessesOfBench(bench.made().bench, station.id()).size()};
    const long long pid = station.id();
    const std::string name = station.name();
    const int exitCode = station.Stop();
    const auto left = ProcessesOfBench(bench.made().bench, pid);

    // The store's rows: one image job per board, each with its own identity.
    const fs::path history = bench.made().dir / "history.json";
    veldmark::test::RunningProcess listed(
        {{bench.made().cli, "--json", "--store", bench.store(), "history", "--limit", "0"},
         {},
         "/dev/null",
         history.string(),
         "/dev/null"});
    listed.Wait();
    std::ifstream in(history);
    int rows = 0, ok = 0, duplicates = 0;
    std::set<std::string> serials, macs;
    for (std::string line; std::getline(in, line);) {
        const auto json = nlohmann::json::parse(line, nullptr, false);
        if (!json.is_object() || json.value("type", "") != "job" ||
            json.value("job", "") != "image" || json.value("station", "") != name) {
            continue;
        }
        ++rows;
        if (json.value("result", "") != "ok" || !json["identity_at_end"].is_object()) {
            continue;
        }
        ++ok;
        const auto& identity = json["identity_at_end"];
        duplicates += serials.insert(identity.value("serial", "")).second ? 0 : 1;
        duplicates += macs.insert(identity.value("mac", "")).second ? 0 : 1;
    }
    std::printf("\n## %d boards in a row, 4 heads, no delays (%.0f s, %.1f boards a second)\n\n",
                boards, seconds, boards / seconds);
    std::printf(
        "| passed | failed | image rows | rows ok | duplicate serials and MACs | lost |\n"
        "|---|---|---|---|---|---|\n| %d | %d | %d | %d | %d | %d |\n\n",
        passed, failed, rows, ok, duplicates, boards - rows);
    std::printf(
        "| after | station's resident memory | open files | other processes on its bench |\n"
        "|---|---|---|---|\n");
    for (const Sample& sample : samples) {
        std::printf("| %d boards | %.1f MiB | %d | %zu |\n", sample.boards,
                    sample.residentKiB / 1024.0, sample.openFiles, sample.processes);
    }
    std::printf("| %d boards, idle 2 s later | %.1f MiB | %d | %zu |\n\n", idle.boards,
                idle.residentKiB / 1024.0, idle.openFiles, idle.processes);
    std::printf("stopped by SIGTERM: exit %d; processes left behind: %zu\n", exitCode, left.size());
    for (const auto& child : left) {
        std::printf("  left: %s\n", child.c_str());
    }
    if (samples.size() == 2) {
        std::printf("memory after %d boards - after %d: %+.1f MiB (target within 10 MiB)\n",
                    samples[1].boards, samples[0].boards,
                    (samples[1].residentKiB - samples[0].residentKiB) / 1024.0);
    }
}

void Round(StationBenchmark& bench, int runs, int scale) {
    bench.Pace(scale);
    const std::vector<int> heads = {1, 2, 3, 4};
    RunningStation station = bench.Start("line", "1-4", "1");
    for (const int board : heads) {
        station.Next(board, "empty");
    }
    // New blank boards made while out of their heads, then all put in at the same moment, as a
    // fixture's lid clamps them: the first board's "running" to the last one's "passed".
    const auto timeBoards = [&](const std::vector<int>& boards) {
        Empty(bench, station, heads);
        for (const int board : boards) {
            const fs::path folder = bench.made().bench / std::to_string(board);
            fs::remove(folder / veldmark::sim::kNorImageName);
            fs::remove(folder / veldmark::sim::kSpiImageName);
            bench.Tool({bench.made().tool, "create", "--bench", bench.made().bench.string(),
                        "--numbers", std::to_string(board), "--blank"});
        }
        for (const int board : boards) {
            fs::remove(bench.made().bench / std::to_string(board) /
                       veldmark::sim::kDetachedMarkName);
        }
        Clock::time_point first = Clock::time_point::max(), last = Clock::time_point::min();
        for (const int board : boards) {
            first = std::min(first, station.Next(board, "running").seen);
        }
        for (const int board : boards) {
            last = std::max(last, station.Next(board, "passed").seen);
        }
        return std::chrono::duration<double>(last - first).count();
    };
    std::vector<double> one, four;
    CpuTime used;
    for (int run = 0; run < runs; ++run) {
        one.push_back(timeBoards({1}));
        const CpuTime before = CpuOf(station.id());
        four.push_back(timeBoards(heads));
        const CpuTime after = CpuOf(station.id());
        used.own += after.own - before.own;
        used.children += after.children - before.children;
    }
    station.Stop();
    std::printf(
        "\n## 4 heads against one, datasheet figures / %d (the first board's running → the "
        "last one's passed, medians of %d runs; new blank boards, a 3 MiB kernel, system "
        "data, verify, provisioning)\n\n",
        scale, runs);
    std::printf("| one board | a round of 4 | round / one | target |\n|---|---|---|---|\n");
    std::printf("| %.2f s | %.2f s | %.3f | ≤ 1.05 |\n", Median(one), Median(four),
                Median(four) / Median(one));
    const double boards = static_cast<double>(runs) * static_cast<double>(heads.size());
    std::printf(
        "\nprocessor time per board in the rounds of 4: the station %.3f s, its probes and "
        "workers %.3f s\n",
        used.own / boards, used.children / boards);
}

// The station's job on a new board: from "running" to "passed", as seen from outside.
double StationJob(StationBenchmark& bench, RunningStation& station) {
    Empty(bench, station, {1});
    bench.Attach(1, StationBenchmark::Board::Identified);
    const HeadEvent running = station.Next(1, "running");
    const HeadEvent passed = station.Next(1, "passed");
    return std::chrono::duration<double>(passed.seen - running.seen).count();
}

// The plain image job on a new board: the whole process, as "veldmark-cli write" runs it.
double PlainJob(StationBenchmark& bench, const fs::path& image) {
    fs::remove_all(bench.made().bench / "1");
    RunTimed(
        {bench.made().tool, "create", "--bench", bench.made().bench.string(), "--numbers", "1"});
    const Timed plain = RunTimed({bench.made().cli, "write", "--board", "1", "--yes",
                                  "--system-data", "--u-boot", image.string()});
    if (plain.exitCode != 0) {
        Fail("veldmark-cli write failed with " + std::to_string(plain.exitCode));
    }
    return plain.seconds;
}

void NewBoard(StationBenchmark& bench, int scale) {
    const fs::path image = bench.made().dir / "images" / "whole.bin";
    bench.Pace(scale);
    const double plain = PlainJob(bench, image);
    RunningStation station = bench.Start("whole", "1", "0.2");
    station.Next(1, "empty");
    const double ours = StationJob(bench, station);
    station.Stop();
    std::printf("\n## A board new from assembly, 64 MiB image, datasheet figures / %d\n\n", scale);
    std::printf(
        "| plain image job (erase, program) | station (reads before it erases) | "
        "station / plain | target |\n|---|---|---|---|\n");
    std::printf("| %.1f s | %.1f s | %.3f | ≤ 0.2 |\n", plain, ours, ours / plain);
}

void Warm(StationBenchmark& bench, int runs) {
    const fs::path image = bench.made().dir / "images" / "whole.bin";
    const fs::path chip = bench.made().dir / "chip.bin";
    const bool flashrom = veldmark::benchmark::FlashromInstalled();
    bench.Pace(0);
    RunningStation station = bench.Start("whole", "1", "0.2");
    station.Next(1, "empty");
    StationJob(bench, station);  // the first job after the start, not timed
    std::vector<double> ours, theirs, plain;
    for (int run = 0; run < runs; ++run) {
        ::sync();
        ours.push_back(StationJob(bench, station));
        if (flashrom) {
            theirs.push_back(veldmark::benchmark::FlashromWrite(image, chip).seconds);
        }
    }
    const long long pid = station.id();
    const long resident = ResidentKiB(pid);
    station.Stop();
    for (int run = 0; run < runs; ++run) {
        plain.push_back(PlainJob(bench, image));
    }
    std::printf("\n## The 64 MiB image job on a new board, no delays, medians of %d runs\n\n",
                runs);
    std::printf(
        "| warm station (running → passed) | flashrom dummy -w -n (whole process) | "
        "flashrom / station | veldmark-cli write (whole process) |\n|---|---|---|---|\n");
    std::printf("| %.3f s | %s | %s | %.3f s |\n", Median(ours),
                flashrom ? (std::to_string(Median(theirs)).substr(0, 5) + " s").c_str() : "-",
                flashrom ? std::to_string(Median(theirs) / Median(ours)).substr(0, 4).c_str() : "-",
                Median(plain));
    std::printf("the station's resident memory holding the image: %.1f MiB\n", resident / 1024.0);
}

// A station serving its page, its output read on a thread of this program as it comes: each
// head line timed when it arrived (the moment the job's event was said).
class ServingStation {
  public:
    ServingStation(const StationBenchmark& bench, const std::string& heads) {
        const std::string command = "exec '" + bench.made().cli + "' --json --store '" +
                                    bench.store() + "' --station web station --recipe line " +
                                    "--heads " + heads +
                                    " --probe-every 0.2 --http 127.0.0.1:0 2>/dev/null";
        pipe_ = ::popen(command.c_str(), "r");
        if (pipe_ == nullptr) {
            Fail("the station did not start");
        }
        reader_ = std::thread([this] {
            char line[65536];
            while (std::fgets(line, sizeof line, pipe_) != nullptr) {
                const auto now = Clock::now();
                std::string text(line);
                while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
                    text.pop_back();
                }
                const std::lock_guard lock(mutex_);
                lines_.push_back({now, text});
                said_.notify_all();
            }
        });
        // Its address, from its "web" line.
        std::unique_lock lock(mutex_);
        if (!said_.wait_for(lock, std::chrono::seconds(30), [this] { return !Url().empty(); })) {
            Fail("the station served no page");
        }
        const std::string url = Url();
        port_ = std::atoi(url.substr(url.rfind(':') + 1).c_str());
    }
    ~ServingStation() {
        Stop();
        reader_.join();
        ::pclose(pipe_);
    }

    int port() const { return port_; }
    long long pid() const { return pid_; }

    void Stop() {
        if (pid_ > 0) {
            ::kill(static_cast<pid_t>(pid_), SIGTERM);
            pid_ = 0;
        }
    }

    // The head lines said so far, each with when it came.
    std::vector<std::pair<Clock::time_point, std::string>> Heads() {
        const std::lock_guard lock(mutex_);
        std::vector<std::pair<Clock::time_point, std::string>> heads;
        for (const auto& [when, text] : lines_) {
            if (text.rfind("{\"type\":\"head\"", 0) == 0) {
                heads.emplace_back(when, text);
            }
        }
        return heads;
    }

    // Waits until every board given has shown state (its last head line), at most timeout.
    void WaitFor(const std::vector<int>& boards, const std::string& state, double timeout = 120) {
        const auto until = Clock::now() + std::chrono::duration<double>(timeout);
        while (Clock::now() < until) {
            std::map<int, std::string> last;
            for (const auto& [when, text] : Heads()) {
                const auto json = nlohmann::json::parse(text, nullptr, false);
                last[json.value("board", 0)] = json.value("state", "");
            }
            if (std::all_of(boards.begin(), boards.end(),
                            [&](int board) { return last[board] == state; })) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Fail("the boards never all showed " + state);
    }

  private:
    // The "web" line's address; its process id from /proc (popen's child is the station, as
    // exec replaced the shell).
    std::string Url() {
        for (const auto& [when, text] : lines_) {
            if (text.rfind("{\"type\":\"web\"", 0) == 0) {
                if (pid_ == 0) {
                    pid_ = ChildNamed("veldmark-cli");
                }
                return nlohmann::json::parse(text).value("url", "");
            }
        }
        return "";
    }

    static long long ChildNamed(const std::string& name) {
        const std::string self = std::to_string(::getpid());
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string id = entry.path().filename().string();
            if (id.find_first_not_of("0123456789") != std::string::npos) {
                continue;  // not a process
            }
            std::ifstream stat(entry.path() / "stat");
            std::string text((std::istreambuf_iterator<char>(stat)), {});
            const auto close = text.rfind(')');
            if (close == std::string::npos || text.find("(" + name + ")") == std::string::npos) {
                continue;
            }
            std::istringstream fields(text.substr(close + 2));
            std::string state, parent;
            fields >> state >> parent;
            if (parent == self) {
                return std::atoll(entry.path().filename().c_str());
            }
        }
        return 0;
    }

    std::FILE* pipe_ = nullptr;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable said_;
    std::vector<std::pair<Clock::time_point, std::string>> lines_;
    int port_ = 0;
    long long pid_ = 0;
};

// A browser's event stream, read on a thread of its own: each head event's data timed as it
// came.
class EventStream {
  public:
    explicit EventStream(int port) {
        socket_ = veldmark::benchmark::AskLocal(
            port,
            "GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n");
        if (socket_ < 0) {
            Fail("an event stream could not connect");
        }
        reader_ = std::thread([this] {
            std::string buffer;
            char chunk[16384];
            bool head = false;
            for (ssize_t got; (got = ::recv(socket_, chunk, sizeof chunk, 0)) > 0;) {
                const auto now = Clock::now();
                buffer.append(chunk, static_cast<std::size_t>(got));
                for (auto end = buffer.find('\n'); end != std::string::npos;
                     end = buffer.find('\n')) {
                    std::string line = buffer.substr(0, end);
                    buffer.erase(0, end + 1);
                    if (!line.empty() && line.back() == '\r') {
                        line.pop_back();
                    }
                    if (line == "event: head") {
                        head = true;
                    } else if (head && line.rfind("data: ", 0) == 0) {
                        const std::lock_guard lock(mutex_);
                        seen_.emplace(line.substr(6), now);
                        head = false;
                    } else if (line.rfind("event: ", 0) == 0) {
                        head = false;
                    }
                }
            }
        });
    }
    ~EventStream() {
        ::shutdown(socket_, SHUT_RDWR);
        reader_.join();
        ::close(socket_);
    }

    // When this stream first saw the event's data.
    std::optional<Clock::time_point> Seen(const std::string& data) {
        const std::lock_guard lock(mutex_);
        const auto found = seen_.find(data);
        return found == seen_.end() ? std::nullopt : std::optional(found->second);
    }

  private:
    int socket_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::map<std::string, Clock::time_point> seen_;
};

double Percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// 8 heads at datasheet pacing / scale, new blank boards in all at once, with streams open:
// each head event's delay from the station's own line to the last stream that got it, and the
// station's processor time (its own, not its workers').
void Streams(StationBenchmark& bench, int runs, int scale) {
    bench.Pace(scale);
    const std::vector<int> heads = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Run {
        std::vector<double> delays;  // ms
        double cpu = 0;
        double seconds = 0;
        std::size_t events = 0;
        std::size_t missed = 0;
    };
    const auto round = [&](int streams) {
        for (const int board : heads) {
            const fs::path folder = bench.made().bench / std::to_string(board);
            fs::remove_all(folder);
            bench.Tool({bench.made().tool, "create", "--bench", bench.made().bench.string(),
                        "--numbers", std::to_string(board), "--blank"});
            bench.Bench("detach", board);
        }
        ServingStation station(bench, "1-8");
        station.WaitFor(heads, "empty");
        std::vector<std::unique_ptr<EventStream>> open;
        for (int i = 0; i < streams; ++i) {
            open.push_back(std::make_unique<EventStream>(station.port()));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::size_t before = station.Heads().size();
        const CpuTime cpuBefore = CpuOf(station.pid());
        const auto start = Clock::now();
        for (const int board : heads) {
            fs::remove(bench.made().bench / std::to_string(board) /
                       veldmark::sim::kDetachedMarkName);
        }
        station.WaitFor(heads, "passed");
        Run run;
        run.seconds = Seconds(start);
        run.cpu = CpuOf(station.pid()).own - cpuBefore.own;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the last ones' way out
        const auto lines = station.Heads();
        for (std::size_t i = before; i < lines.size(); ++i) {
            const auto& [said, line] = lines[i];
            // The console adds the session's counts to a head's line; the stream's data is the
            // head alone.
            auto head = nlohmann::ordered_json::parse(line, nullptr, false);
            head.erase("passed");
            head.erase("failed");
            const std::string data = head.dump();
            ++run.events;
            std::optional<Clock::time_point> last;
            for (const auto& stream : open) {
                const auto seen = stream->Seen(data);
                if (!seen) {
                    ++run.missed;
                    continue;
                }
                last = last ? std::max(*last, *seen) : *seen;
            }
            if (last) {
                run.delays.push_back(
                    std::chrono::duration<double, std::milli>(*last - said).count());
            }
        }
        station.Stop();
        return run;
    };
    std::printf(
        "\n## 8 heads at datasheet figures / %d, new blank boards, with event streams open "
        "(%d runs each)\n\n",
        scale, runs);
    std::printf(
        "| streams | head events | missed by a stream | delay to the last stream, median | p95 | "
        "max | station's processor time | per second of the round |\n"
        "|---|---|---|---|---|---|---|---|\n");
    double idle = 0;
    for (const int streams : {0, 50}) {
        std::vector<double> delays;
        double cpu = 0, seconds = 0;
        std::size_t events = 0, missed = 0;
        for (int i = 0; i < runs; ++i) {
            const Run run = round(streams);
            delays.insert(delays.end(), run.delays.begin(), run.delays.end());
            cpu += run.cpu;
            seconds += run.seconds;
            events += run.events;
            missed += run.missed;
        }
        const double share = cpu / seconds;
        if (streams == 0) {
            idle = share;
            std::printf("| 0 | %zu | - | - | - | - | %.2f s | %.1f %% |\n", events, cpu,
                        share * 100);
        } else {
            std::printf("| %d | %zu | %zu | %.1f ms | %.1f ms | %.1f ms | %.2f s | %.1f %% |\n",
                        streams, events, missed, Percentile(delays, 0.5), Percentile(delays, 0.95),
                        Percentile(delays, 1.0), cpu, share * 100);
            std::printf(
                "\nthe web's share of a core (with streams - without): %.1f %% (target ≤ 5 %%); "
                "p95 delay %.1f ms (target ≤ 250 ms)\n",
                (share - idle) * 100, Percentile(delays, 0.95));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    veldmark::benchmark::AnswerHelp(argc, argv, kUsage);
    int runs = 5, boards = 1000, scale = 10, newScale = 1, streamScale = 2;
    std::set<std::string> parts;
    const std::set<std::string> known = {"start", "line", "round", "new", "warm", "streams"};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        int* number = arg == "--runs"           ? &runs
                      : arg == "--boards"       ? &boards
                      : arg == "--scale"        ? &scale
                      : arg == "--new-scale"    ? &newScale
                      : arg == "--stream-scale" ? &streamScale
                                                : nullptr;
        if (number != nullptr && i + 1 < argc) {
            *number = std::max(1, std::atoi(argv[++i]));
        } else if (known.contains(arg)) {
            parts.insert(arg);
        } else {
            std::fprintf(stderr, "usage: %s\n", kUsage);
            return 2;
        }
    }
    if (parts.empty()) {
        parts = known;
    }
    ::signal(SIGPIPE, SIG_IGN);
    StationBenchmark bench;
    if (parts.contains("start")) {
        StartLatency(bench, runs);
    }
    if (parts.contains("line")) {
        Line(bench, boards);
    }
    if (parts.contains("round")) {
        Round(bench, runs, scale);
    }
    if (parts.contains("warm")) {
        Warm(bench, runs);
    }
    if (parts.contains("new")) {
        NewBoard(bench, newScale);
    }
    if (parts.contains("streams")) {
        Streams(bench, runs, streamScale);
    }
    return 0;
}
