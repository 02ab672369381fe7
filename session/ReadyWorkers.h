// Board workers started ahead of their boards, one for each board number (a station's heads):
// a board put in finds its process started, where starting them as the boards of a fixture came
// in at once had each wait for the others' start-up. A worker serves one board's visit (its
// tasks from the one enumeration of boards its process makes, after the board came) and ends
// with it; the next is started ahead again. Start them from a thread that lives as long as they
// do: on Linux a worker ends with the thread that started it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Result.h"
#include "session/BoardWorker.h"

namespace veldmark {

class ReadyWorkers {
    struct Ready;

  public:
    // program: the workers' program (this one where none is named); shared: the handles each
    // inherits (those of the prepared job the boards will run).
    ReadyWorkers(std::string program, std::vector<std::string> shared);
    ~ReadyWorkers();
    ReadyWorkers(const ReadyWorkers&) = delete;
    ReadyWorkers& operator=(const ReadyWorkers&) = delete;

    // The board's worker started, unless one is running or a board's tasks hold it; why the
    // system gave none.
    Result<void> Start(std::int32_t board);

    // A board's running worker, held for its tasks until the lease goes (from any thread); a
    // lease that retires it ends its process then.
    class Lease {
      public:
        Lease() = default;
        Lease(ReadyWorkers* owner, Ready* ready, bool retires)
            : owner_(owner), ready_(ready), retires_(retires) {}
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&& other) noexcept;
        ~Lease();
        WorkerProcess* worker() const;

      private:
        void Release();
        ReadyWorkers* owner_ = nullptr;
        Ready* ready_ = nullptr;
        bool retires_ = false;
    };
    // For one board's visit: none when the board's worker is not running or is held already.
    Lease Take(std::int32_t board);

  private:
    struct Ready {
        Ready(const std::string& program, const std::vector<std::string>& shared)
            : worker(program, true, shared) {}
        bool held = false;
        WorkerProcess worker;
    };
    // The board's, held (under mutex_) where no other holds it.
    Ready* Hold(std::int32_t board);
    void Let(Ready& ready);

    std::string program_;
    std::vector<std::string> shared_;
    std::mutex mutex_;
    std::map<std::int32_t, std::unique_ptr<Ready>> byBoard_;
};

}  // namespace veldmark
