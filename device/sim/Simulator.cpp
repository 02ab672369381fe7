#include "device/sim/Simulator.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/FlashGeometry.h"
#include "device/sim/BenchFolder.h"
#include "device/sim/BoardFiles.h"
#include "device/sim/FaultPlan.h"
#include "device/sim/MissingFiles.h"
#include "device/sim/SimTiming.h"
#include "platform/File.h"
#include "platform/Paths.h"

namespace veldmark::sim {
namespace {

namespace fs = std::filesystem;
using device::BoardFlash;

constexpr std::int32_t kFail = -1;
constexpr std::int32_t kNoBoard = 0;

// A board held open. Its own lock keeps its calls one at a time, across their device time too;
// calls on other boards never wait for it. A board that went (unplugged by the fault plan, or its
// folder gone at a call) stays gone for this handle, as a real device's handle dies with it.
struct OpenBoard {
    OpenBoard(fs::path benchFolder, std::int32_t boardNumber, std::unique_ptr<BoardFiles> files,
              const SimTiming& boardTiming)
        : bench(std::move(benchFolder)),
          number(boardNumber),
          board(std::move(files)),
          timing(boardTiming),
          pacer(boardTiming) {}

    const fs::path bench;
    const std::int32_t number;
    std::mutex mutex;
    std::unique_ptr<BoardFiles> board;
    const SimTiming timing;
    CallPacer pacer;
    std::atomic<bool> unplugged = false;
};

// A call as its log line begins: "fmSectorErase h=1 addr=0x00200000".
std::string CallText(const char* operation, const std::string& arguments) {
    return std::string(operation) + (arguments.empty() ? "" : " ") + arguments;
}

// The library's own rule: one thread of a process inside it at a time. A call that enters while
// another thread is inside is refused (-1), changes nothing and is logged as such.
class OneThreadAtATime {
  public:
    class Entry {
      public:
        explicit Entry(std::atomic<int>& inside) : inside_(inside), alone_(inside++ == 0) {}
        ~Entry() { --inside_; }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        bool alone() const { return alone_; }

      private:
        std::atomic<int>& inside_;
        bool alone_;
    };

    Entry Enter() { return Entry(inside_); }

  private:
    std::atomic<int> inside_ = 0;
};

class Simulator {
  public:
    // Runs body on the open board of handle h; -1 for a handle that is not open. A call that
    // succeeds returns when its device time has passed since it began: the simulator's own work,
    // the call log included, is part of that time, as the device's is on a real board.
    template <typename Body>
    std::int32_t OnBoard(std::int32_t h, const char* operation, const std::string& arguments,
                         Body body) {
        const auto start = std::chrono::steady_clock::now();
        const OneCallsFolders oneCall;
        const std::string text = "h=" + std::to_string(h) + arguments;
        const auto entry = rule_.Enter();
        if (!entry.alone()) {
            return Refused(BenchFolder(), operation, text);
        }
        const std::shared_ptr<OpenBoard> open = Find(h);
        if (!open) {
            return Run(BenchFolder(), std::nullopt, operation, text,
                       [](bool) -> std::int32_t { return kFail; });
        }
        const std::lock_guard board(open->mutex);
        BoardCall call;
        bool gone = HasGone(*open);
        const std::int32_t result = Run(
            open->bench, open->number, operation, text,
            [&](bool corrupt) {
                call = body(open->board->flash(), open->timing, corrupt);
                return call.result;
            },
            &gone);
        open->unplugged = gone;
        if (result == 0 && !gone) {
            open->pacer.WaitFrom(start, call.deviceUs);
        }
        return result;
    }

    std::int32_t Enumerate(std::int32_t table[device::kMaxBoards]) {
        const fs::path bench = BenchFolder();
        const auto entry = rule_.Enter();
        if (!entry.alone()) {
            return Refused(bench, "EnumAttachIPDev", "");
        }
        return Run(bench, std::nullopt, "EnumAttachIPDev", "", [&](bool) -> std::int32_t {
            auto boards = ListBoards(bench);
            if (boards) {
                std::erase_if(*boards, [&](std::int32_t board) {
                    return Unplugged(bench, board) || Detached(bench, board);
                });
            }
            if (!boards || boards->empty()) {
                SayWhereBoardsWereLookedFor(bench, boards.has_value());
            }
            if (!boards || table == nullptr) {
                return kFail;
            }
            // The caller's table holds 256 entries; the count tells how many boards there are.
            const std::size_t shown = std::min<std::size_t>(boards->size(), device::kMaxBoards);
            for (std::size_t i = 0; i < shown; ++i) {
                table[i] = (*boards)[i];
            }
            return static_cast<std::int32_t>(boards->size());
        });
    }

    std::int32_t Open(std::int32_t number, std::int32_t reserved) {
        const fs::path bench = BenchFolder();
        const std::string arguments =
            "board=" + std::to_string(number) + " reserved=" + std::to_string(reserved);
        const auto entry = rule_.Enter();
        if (!entry.alone()) {
            return Refused(bench, "OpenIPDev", arguments);
        }
        // A board that went is not there until its dead handle is closed; a board that goes at
        // its open is simply not found.
        bool gone = Unplugged(bench, number) || Detached(bench, number);
        return Run(
            bench, number, "OpenIPDev", arguments,
            [&](bool) -> std::int32_t {
                const auto boards = ListBoards(bench);
                if (!boards || std::find(boards->begin(), boards->end(), number) == boards->end()) {
                    return kNoBoard;
                }
                std::string reason;
                // The board's files are locked while it is open: a second open is refused.
                auto board = BoardFiles::Open(BoardFolder(bench, number), reason);
                if (!board) {
                    std::fprintf(stderr, "tq5link: board %d: %s\n", number, reason.c_str());
                    return kFail;
                }
                auto open = std::make_shared<OpenBoard>(bench, number, std::move(board),
                                                        SimTiming::Load(bench / kConfigFileName));
                const std::lock_guard lock(boardsMutex_);
                const std::int32_t handle = nextHandle_++;
                boards_[handle] = std::move(open);
                return handle;
            },
            &gone, kNoBoard);
    }

    std::int32_t Close(std::int32_t h) {
        const std::string arguments = "h=" + std::to_string(h);
        const auto entry = rule_.Enter();
        if (!entry.alone()) {
            return Refused(BenchFolder(), "CloseIPDev", arguments);
        }
        const std::shared_ptr<OpenBoard> open = Find(h);
        if (!open) {
            return Run(BenchFolder(), std::nullopt, "CloseIPDev", arguments,
                       [](bool) -> std::int32_t { return kFail; });
        }
        // A call still running on the board ends first.
        const std::lock_guard board(open->mutex);
        bool gone = HasGone(*open);
        const std::int32_t result = Run(
            open->bench, open->number, "CloseIPDev", arguments,
            [&](bool) -> std::int32_t {
                const std::lock_guard lock(boardsMutex_);
                return boards_.erase(h) == 1 ? 0 : kFail;
            },
            &gone);
        // A failed close still frees the handle and the board, as a driver frees a device that
        // has gone: the caller forgets the handle whatever the result, so nothing else could.
        // A board that went is back once its dead handle is closed, as if plugged in again.
        const std::lock_guard lock(boardsMutex_);
        boards_.erase(h);
        return result;
    }

    std::int32_t TimeToFileTime(const std::uint16_t time[8], std::uint8_t out[8]) {
        char arguments[64] = "time=null";
        if (time != nullptr) {
            std::snprintf(arguments, sizeof arguments, "time=%04u-%02u-%02u %02u:%02u:%02u.%03u",
                          time[0], time[1], time[3], time[4], time[5], time[6], time[7]);
        }
        const auto entry = rule_.Enter();
        if (!entry.alone()) {
            return Refused(BenchFolder(), "IPTimeToFileTime", arguments);
        }
        return Run(BenchFolder(), std::nullopt, "IPTimeToFileTime", arguments,
                   [&](bool) -> std::int32_t {
                       if (time == nullptr || out == nullptr) {
                           return kFail;
                       }
                       return device::CalendarTimeToFileTime(time, out) ? 0 : kFail;
                   });
    }

  private:
    // A call refused by the library's rule: nothing done, nothing counted.
    std::int32_t Refused(const fs::path& bench, const char* operation,
                         const std::string& arguments) {
        Log(bench, CallText(operation, arguments) + " -> -1 (two threads at once)");
        return kFail;
    }

    // Once a process: a person who started the program by hand learns what to fix.
    void SayWhereBoardsWereLookedFor(const fs::path& bench, bool readable) {
        if (toldWhereBoardsAre_.exchange(true)) {
            return;
        }
        std::fprintf(stderr,
                     "tq5link: %s %s (%s names the bench folder; 'tq5bench create' makes "
                     "boards)\n",
                     readable ? "no boards in" : "cannot read the bench folder",
                     platform::Utf8FromPath(bench).c_str(), kBenchEnvironmentVariable);
    }

    // Whether the open board has gone: marked so, its folder not there now, or taken out of its
    // head.
    bool HasGone(const OpenBoard& open) {
        return open.unplugged || !OneCallsFolders::TimeOf(BoardFolder(open.bench, open.number)) ||
               Detached(open.bench, open.number);
    }

    // Whether the board is out of its head (tq5bench detach): not listed, not opened. Looked for
    // at every call: a folder's time, which could spare the look, does not change with the files
    // made in it on every system (not under Wine).
    static bool Detached(const fs::path& bench, std::int32_t number) {
        std::error_code error;
        return fs::exists(BoardFolder(bench, number) / kDetachedMarkName, error);
    }

    // Whether a handle of the bench's board is open on a board that went.
    bool Unplugged(const fs::path& bench, std::int32_t number) {
        const std::lock_guard lock(boardsMutex_);
        return std::any_of(boards_.begin(), boards_.end(), [&](const auto& entry) {
            const OpenBoard& open = *entry.second;
            return open.unplugged && open.number == number && open.bench == bench;
        });
    }

    std::shared_ptr<OpenBoard> Find(std::int32_t h) {
        const std::lock_guard lock(boardsMutex_);
        const auto found = boards_.find(h);
        return found != boards_.end() ? found->second : nullptr;
    }

    // Counts the call in the bench's fault plan and, for a call on a board, in the plan of the
    // board's own folder; either may fail, corrupt or unplug it. body(corrupt) does the call:
    // corrupt asks a program call to leave its middle byte unprogrammed. For a call on a board
    // that can go, gone says whether it has, and is set when the plan unplugs it at this call; a
    // call on a board that went gives goneResult and does nothing.
    template <typename Body>
    std::int32_t Run(const fs::path& bench, std::optional<std::int32_t> board,
                     const char* operation, const std::string& arguments, Body body,
                     bool* gone = nullptr, std::int32_t goneResult = kFail) {
        const OneCallsFolders oneCall;
        Fault fault = Fault::None;
        {
            const std::lock_guard lock(faultsMutex_);
            fault = benchFaults_.CountCall(bench / kFaultsFileName, operation);
            const Fault boardFault =
                board ? boardFaults_[*board].CountCall(BoardFolder(bench, *board) / kFaultsFileName,
                                                       operation)
                      : Fault::None;
            fault = std::max(fault, boardFault);
        }
        if (fault == Fault::Crash || fault == Fault::Hang) {
            // Inside the call, as a fault of the library itself: the process ends there, or
            // the call never returns.
            Log(bench, board,
                CallText(operation, arguments) + (fault == Fault::Crash ? " (crash)" : " (hang)"));
            if (fault == Fault::Crash) {
                std::abort();
            }
            for (;;) {
                std::this_thread::sleep_for(std::chrono::hours(1));
            }
        }
        if (gone != nullptr && fault == Fault::Unplug) {
            *gone = true;
        }
        const bool unplugged = gone != nullptr && *gone;
        const std::int32_t result = unplugged              ? goneResult
                                    : fault >= Fault::Fail ? kFail
                                                           : body(fault == Fault::Corrupt);
        const char* mark = unplugged                 ? " (unplugged)"
                           : fault >= Fault::Fail    ? " (injected)"
                           : fault == Fault::Corrupt ? " (corrupted)"
                                                     : "";
        Log(bench, board, CallText(operation, arguments) + " -> " + std::to_string(result) + mark);
        return result;
    }

    // To the bench's log, and for a call on a board to the board's own log too: handles are
    // numbered per process, so where boards work in processes of their own only the board's
    // log tells its calls apart.
    void Log(const fs::path& bench, std::optional<std::int32_t> board, const std::string& line) {
        Append(bench / kCallLogName, line);
        if (board) {
            Append(BoardFolder(bench, *board) / kCallLogName, line);
        }
    }

    void Log(const fs::path& bench, const std::string& line) { Append(bench / kCallLogName, line); }

    void Append(const fs::path& file, const std::string& line) {
        // Only a log the bench engineer has created is written to; one append per line keeps
        // the lines of several boards and processes whole.
        if (!missingLogs_.Exists(file)) {
            return;
        }
        auto log = platform::File::Open(platform::Utf8FromPath(file),
                                        platform::File::Access::AppendExisting);
        const std::string text = line + '\n';
        if (log.isOpen()) {
            log.Write(text.data(), text.size());
        }
    }

    std::mutex boardsMutex_;  // held for the table only, never across a call
    std::map<std::int32_t, std::shared_ptr<OpenBoard>> boards_;
    std::int32_t nextHandle_ = 1;
    MissingFiles missingLogs_;
    std::mutex faultsMutex_;  // held while a call is counted
    FaultPlan benchFaults_;
    std::map<std::int32_t, FaultPlan> boardFaults_;
    std::atomic<bool> toldWhereBoardsAre_ = false;
    OneThreadAtATime rule_;
};

Simulator& TheSimulator() {
    static Simulator simulator;
    return simulator;
}

}  // namespace

std::int32_t Enumerate(std::int32_t table[device::kMaxBoards]) {
    return TheSimulator().Enumerate(table);
}

std::int32_t Open(std::int32_t number, std::int32_t reserved) {
    return TheSimulator().Open(number, reserved);
}

std::int32_t Close(std::int32_t h) {
    return TheSimulator().Close(h);
}

std::int32_t TimeToFileTime(const std::uint16_t time[8], std::uint8_t out[8]) {
    return TheSimulator().TimeToFileTime(time, out);
}

std::int32_t OnBoard(std::int32_t h, const char* operation, const std::string& arguments,
                     const BoardWork& work) {
    return TheSimulator().OnBoard(h, operation, arguments, work);
}

}  // namespace veldmark::sim
